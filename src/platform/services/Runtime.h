// Classes found by name at run time, as code in the home-screen process finds the host's classes (and the
// host finds the launcher's) without linking to them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace ljp {

class RuntimeClass {
 public:
  virtual ~RuntimeClass() = default;
  // The class's shared instance (sharedApplication, sharedUserAgent, sharedInstance, …), or nullptr.
  virtual std::shared_ptr<Object> sharedInstance() = 0;
  // Class-level state for the host's dump.
  virtual void describeClass(Description& /*out*/) const {}
};

class Runtime {
 public:
  // The class of that name: one registered in this process, else one a loaded module exports as the C symbol
  // `ljp_class_<name>` (a function returning `RuntimeClass*`). nullptr when there is none.
  static RuntimeClass* classNamed(const std::string& name);
  // Makes a class known by name; nullptr removes it.
  static void registerClass(const std::string& name, std::shared_ptr<RuntimeClass> cls);
  static void resetForTesting();  // for tests
};

// A class whose shared instance comes from a function.
class FunctionRuntimeClass : public RuntimeClass {
 public:
  explicit FunctionRuntimeClass(std::function<std::shared_ptr<Object>()> shared)
      : shared_(std::move(shared)) {}
  std::shared_ptr<Object> sharedInstance() override { return shared_ ? shared_() : nullptr; }

 private:
  std::function<std::shared_ptr<Object>()> shared_;
};

}  // namespace ljp
