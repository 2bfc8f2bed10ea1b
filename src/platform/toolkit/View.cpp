/*
 * Carries the view tree: geometry, autoresizing, hit testing, touch forwarding, the first
 * responder and alpha animation. A view's place is kept as centre, bounds and transform, from
 * which the frame is computed, and points convert one level at a time along the chain of
 * superviews. A parent owns its subviews while a child holds a weak link back, so adding subviews
 * and finding the window rely on views owned by shared pointers. An alpha change inside an
 * animation block is recorded, becomes an animation when the block ends, and is then evaluated
 * against the main queue's clock.
 */
#include "platform/toolkit/View.h"

#include <algorithm>
#include <cmath>

#include "platform/base/MainQueue.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"

namespace ljp {

namespace {

Description rectDescription(const Rect& r) {
  return Description::Array{r.origin.x, r.origin.y, r.size.width, r.size.height};
}

Description colorDescription(const std::optional<Color>& c) {
  if (!c) return nullptr;
  return Description::Array{c->r, c->g, c->b, c->a};
}

// The toolkit's default timing curve, the cubic Bézier through (0.42, 0) and (0.58, 1): the progress drawn at
// `t`, the fraction of the duration that has passed.
double easeInEaseOut(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  auto bezier = [](double s, double p1, double p2) {
    double u = 1 - s;
    // The curve's ends are fixed at 0 and 1, so the term for the start vanishes and the one for
    // the end is s cubed.
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  // x(s) rises monotonically on [0, 1], so bisection always finds the parameter.
  double lo = 0, hi = 1, s = t;
  // Sixty halvings narrow the interval to 2^-60, below what a double can tell apart near 1.
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    if (bezier(s, 0.42, 0.58) < t)
      lo = s;
    else
      hi = s;
  }
  // The same parameter in the y curve gives the progress. At t = 0.5 the search ends at s = 0.5,
  // and 0.375 + 0.125 gives 0.5.
  return bezier(s, 0.0, 1.0);
}

std::int64_t secondsToNanoseconds(double seconds) {
  // Written as a negation so that NaN gives 0 too.
  if (!(seconds > 0)) return 0;
  double ns = seconds * static_cast<double>(kNanosecondsPerSecond);
  // A 64-bit integer ends near 9.22e18, so longer times are held at 9.0e18 instead of overflowing
  // in the conversion.
  if (ns >= 9.0e18) return static_cast<std::int64_t>(9.0e18);
  return std::llround(ns);
}

}  // namespace

// The alpha changes made while an animation block runs. Blocks nest; a change belongs to the innermost one.
class AnimationCapture {
 public:
  struct Change {
    std::weak_ptr<View> view;
    // Used only to compare identity; the view itself is reached through the weak pointer, as it
    // may be gone when the block ends.
    const View* raw;
    double from;
  };

  static std::vector<std::vector<Change>>& stack() {
    // Per thread, so a block does not capture changes made on another thread.
    thread_local std::vector<std::vector<Change>> contexts;
    return contexts;
  }

  static bool active() { return !stack().empty(); }

  static void record(View& view) {
    auto weak = view.weak_from_this();
    // A view that no shared pointer owns cannot be reached when the block ends, so it simply jumps.
    if (weak.expired()) return;
    auto& changes = stack().back();
    // The first change in a block fixes the start and later ones move only the target: 1 set to
    // 0.5 and then to 0 animates from 1 to 0.
    for (auto& c : changes)
      if (c.raw == &view) return;
    // The alpha shown now, not the one last set, so that an animation begun during another
    // continues from where the view stands.
    changes.push_back({std::static_pointer_cast<View>(weak.lock()), &view, view.presentationAlpha()});
  }

  // Must run after the block's own entry has left the stack, so that stack() holds only the
  // enclosing blocks.
  static void finish(std::vector<Change> changes, double duration) {
    std::int64_t durationNs = secondsToNanoseconds(duration);
    auto& queue = MainQueue::main();
    std::int64_t start = queue.now();
    bool scheduled = false;
    for (auto& change : changes) {
      auto view = change.view.lock();
      if (!view) continue;
      // An enclosing block must not replace the animation this one gives the view.
      for (auto& outer : stack()) std::erase_if(outer, [&](const Change& c) { return c.raw == change.raw; });
      // Without a duration the animation is dropped, and alpha_ shows at once.
      if (durationNs <= 0) {
        view->alphaAnimation_.reset();
        continue;
      }
      if (change.from == view->alpha_) continue;
      // The target is the alpha the view has at the end of the block. All changes of a block share
      // one start, so they run in step.
      view->alphaAnimation_ = View::AlphaAnimation{change.from, view->alpha_, start, durationNs};
      scheduled = true;
    }
    // The host advances its clock to the next pending block; an empty block at the end of the animation lets
    // it stop exactly where the animation ends.
    if (scheduled) queue.dispatchAfter(MainQueue::dispatchTime(start, durationNs), [] {});
  }
};

std::shared_ptr<View> View::create(Rect frame) {
  return std::make_shared<View>(frame);
}

View::View(Rect frame) : center_{frame.midX(), frame.midY()}, bounds_{{0, 0}, frame.size} {}

View::~View() = default;

Rect View::frame() const {
  double hw = bounds_.size.width / 2, hh = bounds_.size.height / 2;
  // Without a transform the frame follows directly from centre and size, with no rounding from the
  // corners' way through it.
  if (transform_.isIdentity()) return {{center_.x - hw, center_.y - hh}, bounds_.size};
  // Corners are taken relative to the centre, as the transform acts about it. A view of 100 by 40
  // given a quarter turn has a frame of 40 by 100 about the same centre.
  const Point corners[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (auto corner : corners) {
    Point q = transform_.apply(corner);
    minX = std::fmin(minX, q.x);
    maxX = std::fmax(maxX, q.x);
    minY = std::fmin(minY, q.y);
    maxY = std::fmax(maxY, q.y);
  }
  return {{center_.x + minX, center_.y + minY}, {maxX - minX, maxY - minY}};
}

// Takes the size as that of the bounds without undoing a transform, so frame() gives this
// rectangle back only while the transform leaves the box as it is. The bounds' origin is kept.
void View::setFrame(Rect frame) {
  center_ = {frame.midX(), frame.midY()};
  setBounds({bounds_.origin, frame.size});
}

void View::setBounds(Rect bounds) {
  Size old = bounds_.size;
  bounds_ = bounds;
  // A change of the origin alone resizes nothing. On a new size the subviews are adjusted before
  // boundsSizeChanged is called.
  if (old != bounds.size) {
    resizeSubviews(old);
    boundsSizeChanged(old);
  }
}

namespace {

// Shares `delta` among the flexible parts of one axis in proportion to their sizes (equally when they are all
// zero), and returns the new origin and length of the child along that axis.
std::pair<double, double> resizeAxis(double origin, double length, double parentOld, double delta,
                                     bool flexLow, bool flexLength, bool flexHigh) {
  double low = origin, high = parentOld - origin - length;
  int count = int(flexLow) + int(flexLength) + int(flexHigh);
  if (count == 0 || delta == 0) return {origin, length};
  // With origin 20, length 40, an old parent of 100 and both the low margin and the length
  // flexible, total is 60. A delta of 30 then adds 10 to the origin and 20 to the length, and the
  // high margin stays 40.
  double total = (flexLow ? low : 0) + (flexLength ? length : 0) + (flexHigh ? high : 0);
  auto share = [&](bool flexible, double part) {
    if (!flexible) return 0.0;
    return total != 0 ? delta * part / total : delta / count;
  };
  double lowShare = share(flexLow, low);
  double lengthShare = share(flexLength, length);
  // The high margin's share is not returned: it is what the parent's new length leaves over.
  return {origin + lowShare, length + lengthShare};
}

}  // namespace

void View::resizeSubviews(Size oldSize) {
  double dw = bounds_.size.width - oldSize.width;
  double dh = bounds_.size.height - oldSize.height;
  // A copy, so that the loop survives a change to the subviews while a child is being resized.
  auto children = subviews_;
  for (auto& child : children) {
    int mask = child->autoresizingMask_;
    if (mask == kAutoresizingNone) continue;
    Rect f = child->frame();
    auto [x, w] =
        resizeAxis(f.origin.x, f.size.width, oldSize.width, dw, mask & kAutoresizingFlexibleLeftMargin,
                   mask & kAutoresizingFlexibleWidth, mask & kAutoresizingFlexibleRightMargin);
    auto [y, h] =
        resizeAxis(f.origin.y, f.size.height, oldSize.height, dh, mask & kAutoresizingFlexibleTopMargin,
                   mask & kAutoresizingFlexibleHeight, mask & kAutoresizingFlexibleBottomMargin);
    if (child->transform_.isIdentity()) {
      // Goes on through setBounds, so a child whose size changes adjusts its own subviews in turn.
      child->setFrame(makeRect(x, y, w, h));
      continue;
    }
    // A turned child keeps its transform: its centre follows the new box, and its bounds grow by the box's
    // growth carried back through the transform.
    double gw = w - f.size.width, gh = h - f.size.height;
    AffineTransform inv = child->transform_.inverted();
    // Absolute values, as a size grows whichever way an axis points. In a quarter turn a and d are
    // 0 and b and c are 1 or -1, so a box 20 wider makes the bounds 20 taller.
    double bw = std::fabs(inv.a) * gw + std::fabs(inv.c) * gh;
    double bh = std::fabs(inv.b) * gw + std::fabs(inv.d) * gh;
    child->center_ = {x + w / 2, y + h / 2};
    Rect b = child->bounds_;
    child->setBounds({b.origin, {b.size.width + bw, b.size.height + bh}});
  }
}

void View::setAlpha(double alpha) {
  if (AnimationCapture::active()) {
    // Must come before alpha_ is assigned, since record reads the alpha shown until now as the
    // start.
    AnimationCapture::record(*this);
  } else {
    // Outside a block a running animation ends here, or it would go on hiding the new value.
    alphaAnimation_.reset();
  }
  alpha_ = alpha;
}

double View::presentationAlpha() const {
  if (!alphaAnimation_) return alpha_;
  const auto& anim = *alphaAnimation_;
  std::int64_t elapsed = MainQueue::main().now() - anim.start;
  // From the end on the set value counts. This method is const and leaves the finished animation
  // in place.
  if (elapsed >= anim.duration || anim.duration <= 0) return alpha_;
  if (elapsed <= 0) return anim.from;
  double progress = easeInEaseOut(static_cast<double>(elapsed) / static_cast<double>(anim.duration));
  // From 1 to 0 with half the duration gone, progress is 0.5 and so is the alpha shown.
  return anim.from + (anim.to - anim.from) * progress;
}

void View::animateWithDuration(double duration, const std::function<void()>& animations) {
  auto& stack = AnimationCapture::stack();
  stack.emplace_back();
  // A destructor ends the block, so the stack is popped even when `animations` throws.
  struct Pop {
    ~Pop() {
      auto& s = AnimationCapture::stack();
      auto changes = std::move(s.back());
      s.pop_back();
      // The switch is read when the block ends; a duration of 0 makes finish drop the animations.
      AnimationCapture::finish(std::move(changes), isReduceMotionEnabled() ? 0.0 : duration);
    }
    double duration;
  } pop{duration};
  if (animations) animations();
}

void View::detachFromSuperview() {
  auto parent = superview_.lock();
  superview_.reset();
  if (!parent) return;
  // A first responder that leaves its window's tree, itself or with an ancestor, stops being one.
  if (auto window = parent->window()) {
    if (auto responder = window->firstResponder()) {
      // This view's own link is already cut, which is why the window is asked of the parent. The
      // links below are whole, so the walk from a responder in this subtree still arrives here.
      for (auto v = responder; v; v = v->superview()) {
        if (v.get() == this) {
          window->firstResponder_.reset();
          break;
        }
      }
    }
  }
  auto& siblings = parent->subviews_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
  // This may drop the last owner of the view, so callers hold a reference of their own across the
  // call.
  if (it != siblings.end()) siblings.erase(it);
}

void View::addSubview(const std::shared_ptr<View>& view) {
  // The largest index is cut to the number of subviews, which puts the view last and so in front
  // for hitTest.
  insertSubviewAtIndex(view, static_cast<std::size_t>(-1));
}

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index) {
  // The back link needs a shared owner of this view.
  auto self = std::static_pointer_cast<View>(weak_from_this().lock());
  if (!view || !self || view.get() == this) return;
  // A view cannot become a subview of its own descendant.
  for (auto v = superview(); v; v = v->superview())
    if (v == view) return;
  // The argument may refer to an entry of the old parent's list, which detaching erases; the copy
  // keeps the view alive until it is inserted.
  auto keep = view;
  keep->detachFromSuperview();
  // Cut only after detaching, as a move within one parent shortens the list first: with A, B, C,
  // moving A to index 3 inserts it at 2, the end.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superview_ = self;
}

void View::removeFromSuperview() {
  // The superview may hold the last strong reference to this view.
  auto protector = weak_from_this().lock();
  detachFromSuperview();
}

std::shared_ptr<Window> View::window() const {
  // The root decides: a tree whose top is not a Window gives nullptr, and a window without a
  // superview gives itself.
  auto root = std::const_pointer_cast<View>(std::static_pointer_cast<const View>(weak_from_this().lock()));
  for (auto parent = superview(); parent; parent = parent->superview()) root = parent;
  return std::dynamic_pointer_cast<Window>(root);
}

Point View::pointToSuperview(Point p) const {
  // Points are measured from the middle of the bounds, where the transform acts. With centre (100,
  // 50), bounds of 40 by 20 at the origin and no transform, (0, 0) becomes (-20, -10) and then
  // (80, 40).
  Point d{p.x - (bounds_.origin.x + bounds_.size.width / 2),
          p.y - (bounds_.origin.y + bounds_.size.height / 2)};
  Point t = transform_.apply(d);
  return {center_.x + t.x, center_.y + t.y};
}

Point View::pointFromSuperview(Point p) const {
  // The steps of pointToSuperview undone in reverse order, so (80, 40) there comes back as (0, 0).
  Point t = transform_.inverted().apply({p.x - center_.x, p.y - center_.y});
  return {t.x + bounds_.origin.x + bounds_.size.width / 2, t.y + bounds_.origin.y + bounds_.size.height / 2};
}

namespace {

// The chain from `view` up to its root, `view` first.
std::vector<const View*> ancestry(const View* view) {
  std::vector<const View*> chain;
  std::shared_ptr<View> keep;
  for (const View* v = view; v;) {
    // Plain pointers that keep no view alive: the chain is for use at once, while the tree stands
    // unchanged.
    chain.push_back(v);
    keep = v->superview();
    v = keep.get();
  }
  return chain;
}

Point toRoot(const std::vector<const View*>& chain, Point p) {
  // Stops short of the root, whose own step would lead out of its space: a chain of three takes
  // steps 0 and 1.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) p = chain[i]->pointToSuperview(p);
  return p;
}

Point fromRoot(const std::vector<const View*>& chain, Point p) {
  // Starts at the root's child and goes down, with i as 1 and 0 for a chain of three. A root alone
  // leaves the point unchanged.
  for (std::size_t i = chain.size() - 1; i-- > 0;) p = chain[i]->pointFromSuperview(p);
  return p;
}

// From the space of one root to another's, through the screen in which the roots' frames lie.
Point betweenRoots(const View* from, const View* to, Point p) {
  if (from == to) return p;
  return to->pointFromSuperview(from->pointToSuperview(p));
}

}  // namespace

Point View::convertPointToView(Point p, const View* other) const {
  auto mine = ancestry(this);
  Point inRoot = toRoot(mine, p);
  // Without another view the result stays in the root's space, the window's when the root is one.
  if (!other) return inRoot;
  auto theirs = ancestry(other);
  return fromRoot(theirs, betweenRoots(mine.back(), theirs.back(), inRoot));
}

Point View::convertPointFromView(Point p, const View* other) const {
  auto mine = ancestry(this);
  if (!other) return fromRoot(mine, p);
  auto theirs = ancestry(other);
  return fromRoot(mine, betweenRoots(theirs.back(), mine.back(), toRoot(theirs, p)));
}

bool View::pointInside(Point p) const {
  return rectContainsPoint(bounds_, p);
}

std::shared_ptr<View> View::hitTest(Point p) {
  // A point outside the bounds ends the search for the whole subtree, so the part of a child that
  // sticks out is not hit.
  if (hidden_ || !pointInside(p)) return nullptr;
  auto children = subviews_;
  // Backwards, as later subviews lie in front of earlier ones.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto& child = *it;
    if (auto hit = child->hitTest(child->pointFromSuperview(p))) return hit;
  }
  return std::static_pointer_cast<View>(weak_from_this().lock());
}

void View::touchesBegan(const TouchSet& touches, const Event& event) {
  // Passed up until a superview handles it; at the root it is dropped. The other phases go the
  // same way.
  if (auto parent = superview()) parent->touchesBegan(touches, event);
}

void View::touchesMoved(const TouchSet& touches, const Event& event) {
  if (auto parent = superview()) parent->touchesMoved(touches, event);
}

void View::touchesEnded(const TouchSet& touches, const Event& event) {
  if (auto parent = superview()) parent->touchesEnded(touches, event);
}

void View::touchesCancelled(const TouchSet& touches, const Event& event) {
  if (auto parent = superview()) parent->touchesCancelled(touches, event);
}

bool View::becomeFirstResponder() {
  auto self = std::static_pointer_cast<View>(weak_from_this().lock());
  if (!self || !canBecomeFirstResponder()) return false;
  auto window = this->window();
  if (!window) return false;
  // Takes the place of the previous responder directly, without calling its resignFirstResponder.
  window->firstResponder_ = self;
  return true;
}

void View::resignFirstResponder() {
  // Checked first, so that a view cannot clear another's place.
  if (auto window = this->window(); window && window->firstResponder().get() == this)
    window->firstResponder_.reset();
}

bool View::isFirstResponder() const {
  auto window = this->window();
  return window && window->firstResponder().get() == this;
}

void View::describe(Description& out) const {
  out.set("class", className());
  out.set("name", name_.empty() ? Description(nullptr) : Description(name_));
  out.set("frame", rectDescription(frame()));
  out.set("bounds", rectDescription(bounds_));
  out.set("center", Description::Array{center_.x, center_.y});
  const auto& t = transform_;
  out.set("transform", Description::Array{t.a, t.b, t.c, t.d, t.tx, t.ty});
  out.set("hidden", hidden_);
  out.set("alpha", alpha_);
  // While an animation runs this differs from "alpha", which is already the target.
  out.set("shownAlpha", presentationAlpha());
  out.set("background", colorDescription(backgroundColor_));
  out.set("cornerRadius", layer_.cornerRadius);
  out.set("borderWidth", layer_.borderWidth);
  out.set("borderColor", colorDescription(layer_.borderColor));
  out.set("clips", clipsToBounds_);
  // The key is left out when there are no filters; null entries in the list are skipped.
  if (layer_.filters && !layer_.filters->empty()) {
    Description filters = Description::array();
    for (const auto& filter : *layer_.filters) {
      if (!filter) continue;
      Description f = Description::object();
      f.set("type", filter->type());
      for (const auto& parameter : filter->parameters())
        std::visit([&](auto v) { f.set(parameter.first, Description(v)); }, parameter.second);
      filters.push(std::move(f));
    }
    out.set("filters", std::move(filters));
  }
}

}  // namespace ljp
