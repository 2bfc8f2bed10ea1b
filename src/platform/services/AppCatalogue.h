// The application catalogue: every installed application's identifier and display name, and icons.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/Image.h"

namespace ljp {

struct CatalogueEntry {
  std::u16string identifier;
  std::u16string displayName;
  friend bool operator==(const CatalogueEntry&, const CatalogueEntry&) = default;
};

// Where the catalogue's answers come from; the host installs one.
class CatalogueBackend {
 public:
  virtual ~CatalogueBackend() = default;
  // Every application, in the catalogue's own order, one entry per identifier.
  virtual std::vector<CatalogueEntry> applications() = 0;
  using Entries = std::shared_ptr<const std::vector<CatalogueEntry>>;
  // The same, shared rather than copied: a back-end that keeps its list hands it out as it is, so that an
  // activation over thousands of applications does not copy them all. Never null.
  virtual Entries sharedApplications() {
    return std::make_shared<const std::vector<CatalogueEntry>>(applications());
  }
  // The icon of that application at `size` points, or nullptr.
  virtual std::shared_ptr<const Image> icon(int size, const std::u16string& identifier) = 0;
};

class ApplicationList {
 public:
  static ApplicationList& sharedApplicationList();

  // The map of every application with no filter applied, in the catalogue's order.
  // Never null.
  CatalogueBackend::Entries applicationsFilteredUsingPredicate(std::nullptr_t predicate = nullptr);
  std::shared_ptr<const Image> iconOfSize(int size, const std::u16string& identifier);

  // Installs the back-end; nullptr leaves an empty catalogue.
  void setBackend(std::shared_ptr<CatalogueBackend> backend) { backend_ = std::move(backend); }
  const std::shared_ptr<CatalogueBackend>& backend() const { return backend_; }

 private:
  std::shared_ptr<CatalogueBackend> backend_;
};

}  // namespace ljp
