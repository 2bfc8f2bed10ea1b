#include "view/LJView.h"

// Placeholder bodies until the view assembly lands.
std::shared_ptr<LJView> LJView::create(ljp::Rect frame) {
  auto view = std::make_shared<LJView>(frame);
  if (!view->initialize()) return nullptr;
  return view;
}
bool LJView::initialize() {
  alphabetPanel_ = LJList::create(ljp::makeRect(0, 0, 50, bounds().height()));
  alphabetPanelSublist_ = LJList::create(ljp::makeRect(55, 0, 150, 0));
  favouritesPanel_ = LJList::create(ljp::kZeroRect);
  recentPanel_ = LJList::create(ljp::kZeroRect);
  cursor_ = ljp::View::create(ljp::makeRect(0, 0, 40, 40));
  closeButton_ = ljp::Label::create(ljp::makeRect(5, bounds().height() - 50, 45, 45));
  return true;
}
void LJView::setupColors() {}
void LJView::setupBackground() {}
bool LJView::perform(std::string_view selector, const std::vector<std::u16string>&) {
  if (selector == "ADD_RANDOM_APPS") {
    ADD_RANDOM_APPS();
    return true;
  }
  return false;
}
void LJView::describe(ljp::Description& out) const { View::describe(out); }
