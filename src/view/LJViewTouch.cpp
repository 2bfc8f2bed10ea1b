#include "view/LJView.h"

// Placeholder bodies until the gesture lands.
void LJView::touchesBegan(const ljp::TouchSet& touches, const ljp::Event& event) { touchesMoved(touches, event); }
void LJView::touchesMoved(const ljp::TouchSet&, const ljp::Event&) {}
void LJView::touchesEnded(const ljp::TouchSet& touches, const ljp::Event& event) {
  touchesCancelled(touches, event);
}
void LJView::touchesCancelled(const ljp::TouchSet&, const ljp::Event&) {}
void LJView::touchesMovedAtPoint(ljp::Point, const std::shared_ptr<ljp::Touch>&) {}
void LJView::collapse() {}
