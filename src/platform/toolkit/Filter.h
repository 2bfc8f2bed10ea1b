// A layer filter (for example a Gaussian blur) with its named parameters.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ljp {

class Filter {
 public:
  using Parameter = std::variant<bool, float, double>;

  static std::shared_ptr<Filter> filterWithType(std::string type) {
    auto f = std::make_shared<Filter>();
    f->type_ = std::move(type);
    return f;
  }
  const std::string& type() const { return type_; }
  // Replaces the value of a key already present, in its old place, and appends a new one. So a key
  // occurs once, and the order is that of first setting: setting a, b and then a again leaves a
  // before b.
  void setValue(const std::string& key, Parameter value) {
    for (auto& [k, v] : parameters_)
      if (k == key) {
        v = value;
        return;
      }
    parameters_.emplace_back(key, value);
  }
  const std::vector<std::pair<std::string, Parameter>>& parameters() const { return parameters_; }

 private:
  std::string type_;
  std::vector<std::pair<std::string, Parameter>> parameters_;
};

using FilterArray = std::vector<std::shared_ptr<Filter>>;

}  // namespace ljp
