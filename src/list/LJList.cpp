#include "list/LJList.h"

// Placeholder bodies until the list lands.
std::shared_ptr<LJList> LJList::create(ljp::Rect frame) {
  auto list = std::make_shared<LJList>(frame);
  list->initialize();
  return list;
}
void LJList::initialize() {}
void LJList::setupColors() {}
void LJList::addAppForTitle(const LJAppPtr&, const std::u16string&) {}
void LJList::addTitle(const std::u16string&) {}
void LJList::addApp(const LJAppPtr&) {}
void LJList::sort() {}
void LJList::replaceLabelsWith(const std::vector<LJAppPtr>&) {}
void LJList::setTitle(const std::u16string&) {}
void LJList::clear() {}
void LJList::setMode(std::int32_t mode) { mode_ = mode; }
void LJList::setMaxElementCount(std::int32_t count) { maxElementCount_ = count; }
void LJList::describe(ljp::Description& out) const { View::describe(out); }
