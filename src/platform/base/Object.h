// The root of every toolkit and host object: shared ownership, a class name, and messages by name for the
// few places where code finds an object at run time instead of linking to it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Description.h"

namespace ljp {

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual const char* className() const { return "Object"; }

  // Messages sent by name. An object that does not answer one yields nothing, zero or false, as a message to
  // an absent object does.
  virtual std::shared_ptr<Object> objectFor(std::string_view /*selector*/) { return nullptr; }
  virtual long integerFor(std::string_view /*selector*/) { return 0; }
  // Runs the operation of that name; false when the object has no such operation.
  virtual bool perform(std::string_view /*selector*/, const std::vector<std::u16string>& /*args*/) {
    return false;
  }

  // Adds this object's state to `out` (an object description).
  virtual void describe(Description& /*out*/) const {}

 protected:
  template <class T>
  std::shared_ptr<T> sharedAs() {
    return std::static_pointer_cast<T>(shared_from_this());
  }
  template <class T>
  std::shared_ptr<const T> sharedAs() const {
    return std::static_pointer_cast<const T>(shared_from_this());
  }
};

}  // namespace ljp
