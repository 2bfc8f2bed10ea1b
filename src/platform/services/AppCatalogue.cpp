/*
 * Forwards catalogue queries to the installed back-end, answering with an empty list or a null
 * icon when there is none.
 */
#include "platform/services/AppCatalogue.h"

namespace ljp {

ApplicationList& ApplicationList::sharedApplicationList() {
  static auto* list = new ApplicationList;
  return *list;
}

CatalogueBackend::Entries ApplicationList::applicationsFilteredUsingPredicate(std::nullptr_t) {
  // This copy keeps the back-end alive if it is replaced during the call.
  auto backend = backend_;
  if (!backend) return std::make_shared<const std::vector<CatalogueEntry>>();
  auto entries = backend->sharedApplications();
  return entries ? entries : std::make_shared<const std::vector<CatalogueEntry>>();
}

std::shared_ptr<const Image> ApplicationList::iconOfSize(int size, const std::u16string& identifier) {
  auto backend = backend_;
  if (!backend) return nullptr;
  return backend->icon(size, identifier);
}

}  // namespace ljp
