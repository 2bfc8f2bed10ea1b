// One launchable application: the name shown, the identifier it is launched by, and its icon (shared).
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/Image.h"

enum class ComparisonResult : int { Ascending = -1, Same = 0, Descending = 1 };

// Compares by UTF-16 code unit value, as the platform's plain string comparison does.
inline ComparisonResult compareStrings(const std::u16string& a, const std::u16string& b) {
  int c = a.compare(b);
  return c < 0 ? ComparisonResult::Ascending : c > 0 ? ComparisonResult::Descending : ComparisonResult::Same;
}

class LJApp {
 public:
  LJApp() = default;
  LJApp(std::u16string displayName, std::u16string displayIdentifier, std::shared_ptr<const ljp::Image> image)
      : displayName_(std::move(displayName)),
        displayIdentifier_(std::move(displayIdentifier)),
        image_(std::move(image)) {}

  const std::u16string& displayName() const { return displayName_; }
  void setDisplayName(std::u16string name) { displayName_ = std::move(name); }
  const std::u16string& displayIdentifier() const { return displayIdentifier_; }
  void setDisplayIdentifier(std::u16string identifier) { displayIdentifier_ = std::move(identifier); }
  const std::shared_ptr<const ljp::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const ljp::Image> image) { image_ = std::move(image); }
  // The name's Latin spelling, which typed Latin letters also match; never shown. Worked out by the fill
  // while filing by an alphabet is on; empty otherwise, and for a name that is ASCII already.
  const std::u16string& latinName() const { return latinName_; }
  void setLatinName(std::u16string name) { latinName_ = std::move(name); }

  // Orders by lower-cased display name, by code unit value; identifiers play no part.
  ComparisonResult compare(const LJApp& other) const;

 private:
  std::u16string displayName_;
  std::u16string displayIdentifier_;
  std::shared_ptr<const ljp::Image> image_;
  std::u16string latinName_;
};

using LJAppPtr = std::shared_ptr<LJApp>;
