// A shared library opened when it is first needed rather than when the program starts: a headless host then
// never maps the window system's or the SVG renderer's libraries, which cost more of its start than all its
// own work.
#pragma once

#include <dlfcn.h>

#include <string>

namespace host {

class LazyLibrary {
 public:
  // Opens the library by its shared-object name; see ok().
  explicit LazyLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) fail();
  }
  ~LazyLibrary() = default;  // left open: what it handed out may be called until the process ends
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Whether the library and every symbol asked for so far were found; error() says what was not.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Sets `function` to the library's symbol of that name (nullptr, and not ok(), when it has none).
  template <class Function>
  void bind(Function*& function, const char* name) {
    function = handle_ ? reinterpret_cast<Function*>(::dlsym(handle_, name)) : nullptr;
    if (!function && ok()) fail();
  }

 private:
  void fail() {
    const char* why = ::dlerror();
    error_ = why ? why : "cannot be loaded";
  }

  void* handle_;
  std::string error_;
};

}  // namespace host
