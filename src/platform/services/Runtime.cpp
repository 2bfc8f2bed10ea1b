/*
 * Looks classes up by name, first in a process-wide registry and then among the symbols of loaded
 * modules, so a registered class hides an exported one of the same name.
 */
#include "platform/services/Runtime.h"

#include <dlfcn.h>

#include <map>

namespace ljp {

namespace {

std::map<std::string, std::shared_ptr<RuntimeClass>>& classes() {
  // Allocated once and never freed, so a lookup made while static objects are being destroyed
  // still finds a live map.
  static auto* registered = new std::map<std::string, std::shared_ptr<RuntimeClass>>;
  return *registered;
}

// Class names become symbol names, so only identifier characters may take part.
bool isClassName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

RuntimeClass* Runtime::classNamed(const std::string& name) {
  auto it = classes().find(name);
  // The registry keeps ownership: replacing or erasing the entry may destroy the class behind this
  // pointer.
  if (it != classes().end()) return it->second.get();
  if (!isClassName(name)) return nullptr;
  using Accessor = RuntimeClass* (*)();
  void* symbol = dlsym(RTLD_DEFAULT, ("ljp_class_" + name).c_str());
  if (!symbol) return nullptr;
  auto accessor = reinterpret_cast<Accessor>(symbol);
  return accessor();
}

void Runtime::registerClass(const std::string& name, std::shared_ptr<RuntimeClass> cls) {
  if (!cls) {
    classes().erase(name);
    return;
  }
  classes()[name] = std::move(cls);
}

void Runtime::resetForTesting() {
  classes().clear();
}

}  // namespace ljp
