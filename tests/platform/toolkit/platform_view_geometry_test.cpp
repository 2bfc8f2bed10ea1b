// Frames of turned views, autoresizing, point conversion and hit-testing.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/toolkit/Touch.h"
#include "platform/toolkit/View.h"
#include "platform/toolkit/Window.h"

using namespace ljp;

namespace {

constexpr double kPi = std::numbers::pi;

// Turning by pi/2 leaves tiny remainders because the cosine isn't exactly zero, so exact equality
// would fail on correct results.
void expectRectNear(const Rect& r, const Rect& expected) {
  EXPECT_NEAR(r.x(), expected.x(), 1e-9);
  EXPECT_NEAR(r.y(), expected.y(), 1e-9);
  EXPECT_NEAR(r.width(), expected.width(), 1e-9);
  EXPECT_NEAR(r.height(), expected.height(), 1e-9);
}

void expectPointNear(Point p, Point expected) {
  EXPECT_NEAR(p.x, expected.x, 1e-9);
  EXPECT_NEAR(p.y, expected.y, 1e-9);
}

// Keeps the old size passed to each boundsSizeChanged call, so a test can check how often the hook
// ran as well as what it was given.
class SizeRecordingView : public View {
 public:
  using View::View;
  std::vector<Size> oldSizes;

 protected:
  void boundsSizeChanged(Size old) override { oldSizes.push_back(old); }
};

}  // namespace

// The box keeps the centre {187.5, 333.5} and a quarter turn exchanges the sides: x = 187.5 -
// 667/2 = -146 and y = 333.5 - 375/2 = 146, with a size of 667 x 375. The direction of the turn
// makes no difference to the box.
TEST(ViewGeometryTest, FrameOfTurnedViewIsTheBoxAroundItsTurnedBounds) {
  struct Case {
    double angle;
    Rect frame;
  };
  const Case cases[] = {
      {kPi / 2, makeRect(-146, 146, 667, 375)},
      {-kPi / 2, makeRect(-146, 146, 667, 375)},
      {kPi, makeRect(0, 0, 375, 667)},
      {0, makeRect(0, 0, 375, 667)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    auto view = View::create(makeRect(0, 0, 375, 667));
    view->setTransform(AffineTransform::rotation(c.angle));
    expectRectNear(view->frame(), c.frame);
    // Bounds and centre are compared exactly because a transform must not touch them; the frame is
    // the value derived from all three.
    EXPECT_EQ(view->bounds(), makeRect(0, 0, 375, 667));
    EXPECT_EQ(view->center(), (Point{187.5, 333.5}));
  }
  // A 45-degree square's box is its diagonal wide.
  auto square = View::create(makeRect(0, 0, 10, 10));
  // Half the diagonal is 5 * sqrt(2), about 7.07, so the box runs from about -2.07 to 12.07 around
  // the centre at 5.
  square->setTransform(AffineTransform::rotation(kPi / 4));
  expectRectNear(square->frame(), makeRect(5 - 5 * std::sqrt(2.0), 5 - 5 * std::sqrt(2.0),
                                           10 * std::sqrt(2.0), 10 * std::sqrt(2.0)));
}

TEST(ViewGeometryTest, TurnedLandscapeViewCoversAPortraitWindow) {
  // The overlay's landscape placement: a frame with the sides exchanged, then the window's centre, then a
  // quarter turn.
  auto view = View::create(makeRect(10, 10, 300, 300));
  // Assigned while the view is still unturned, so the bounds become exactly 667 x 375. The
  // position given here doesn't matter, since the centre is replaced next.
  view->setFrame(makeRect(10, 10, 667, 375));
  view->setCenter({187.5, 333.5});
  // The turn swaps the sides around the window's centre: 187.5 - 375/2 = 0 and 333.5 - 667/2 = 0,
  // which covers the window from its corner.
  view->setTransform(AffineTransform::rotation(kPi / 2));
  expectRectNear(view->frame(), makeRect(0, 0, 375, 667));
  EXPECT_EQ(view->bounds(), makeRect(0, 0, 667, 375));
}

TEST(ViewGeometryTest, SetFrameSetsCentreAndBoundsSizeButKeepsBoundsOrigin) {
  auto view = View::create(makeRect(0, 0, 10, 10));
  // Gives the bounds an origin other than zero, so that a setFrame which reset it would be
  // noticed.
  view->setBounds(makeRect(5, 6, 10, 10));
  view->setFrame(makeRect(10, 20, 100, 50));
  // The centre is 10 + 100/2 = 60 and 20 + 50/2 = 45. The bounds origin plays no part in it, nor
  // in the frame read back.
  EXPECT_EQ(view->center(), (Point{60, 45}));
  EXPECT_EQ(view->bounds(), makeRect(5, 6, 100, 50));
  EXPECT_EQ(view->frame(), makeRect(10, 20, 100, 50));
}

TEST(ViewGeometryTest, AutoresizingMask18MakesChildrenFollowTheParentsSize) {
  auto parent = std::make_shared<SizeRecordingView>(makeRect(0, 0, 100, 100));
  auto child = std::make_shared<SizeRecordingView>(makeRect(10, 10, 80, 80));
  auto grandchild = View::create(makeRect(0, 0, 80, 80));
  child->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  // The raw number must act like the two named flags given to the child, so that the resize
  // carries on down to the grandchild.
  grandchild->setAutoresizingMask(18);
  parent->addSubview(child);
  child->addSubview(grandchild);

  // The parent grows by 100 x 200. With fixed margins the child takes the whole change, 80 + 100 =
  // 180 and 80 + 200 = 280, and passes the same change on to the grandchild.
  parent->setFrame(makeRect(0, 0, 200, 300));
  EXPECT_EQ(child->frame(), makeRect(10, 10, 180, 280));
  EXPECT_EQ(grandchild->frame(), makeRect(0, 0, 180, 280));
  // One resize must call the hook once per view, with the size from before the change.
  ASSERT_EQ(parent->oldSizes.size(), 1u);
  EXPECT_EQ(parent->oldSizes[0], (Size{100, 100}));
  ASSERT_EQ(child->oldSizes.size(), 1u);
  EXPECT_EQ(child->oldSizes[0], (Size{80, 80}));

  // Moving without resizing is not a size change.
  parent->setFrame(makeRect(50, 50, 200, 300));
  EXPECT_EQ(parent->oldSizes.size(), 1u);
  EXPECT_EQ(child->frame(), makeRect(10, 10, 180, 280));
}

// Each flexible part takes a share of the change in proportion to its old length. With margins 10
// and 70 flexible and 100 added, the left one gains 100 * 10/80 = 12.5 and ends at 22.5. Shrinking
// works the same way: top 20 and height 40 losing 50 give up 50/3 and 100/3.
TEST(ViewGeometryTest, AutoresizingFlexiblePartsShareTheChangeInProportion) {
  struct Case {
    int mask;
    Rect child;
    Size newParent;
    Rect expected;
  };
  // The parent starts 100 x 100.
  const Case cases[] = {
      {kAutoresizingNone, makeRect(10, 10, 20, 20), {200, 200}, makeRect(10, 10, 20, 20)},
      {kAutoresizingFlexibleLeftMargin, makeRect(10, 0, 20, 10), {200, 100}, makeRect(110, 0, 20, 10)},
      {kAutoresizingFlexibleRightMargin, makeRect(10, 0, 20, 10), {200, 100}, makeRect(10, 0, 20, 10)},
      {kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin,
       makeRect(10, 0, 20, 10),
       {200, 100},
       makeRect(22.5, 0, 20, 10)},
      {kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleWidth | kAutoresizingFlexibleRightMargin,
       makeRect(10, 0, 20, 10),
       {200, 100},
       makeRect(20, 0, 40, 10)},
      // Flexible parts that are all zero share equally.
      {kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin,
       makeRect(0, 0, 100, 10),
       {200, 100},
       makeRect(50, 0, 100, 10)},
      {kAutoresizingFlexibleTopMargin | kAutoresizingFlexibleHeight,
       makeRect(0, 20, 10, 40),
       {100, 50},
       makeRect(0, 20 - 50.0 / 3, 10, 40 - 100.0 / 3)},
      {kAutoresizingFlexibleBottomMargin, makeRect(0, 20, 10, 40), {100, 50}, makeRect(0, 20, 10, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    auto parent = View::create(makeRect(0, 0, 100, 100));
    auto child = View::create(c.child);
    child->setAutoresizingMask(c.mask);
    // The child joins while the parent is still 100 x 100, which fixes the margins that the change
    // is measured against.
    parent->addSubview(child);
    // Resizes through the bounds and not the frame, so autoresizing has to follow either route.
    parent->setBounds({{0, 0}, c.newParent});
    expectRectNear(child->frame(), c.expected);
  }
}

TEST(ViewGeometryTest, ConversionPointsPassThroughARotatedAncestor) {
  auto window = Window::create(makeRect(0, 0, 375, 667));
  auto root = View::create(makeRect(10, 10, 667, 375));
  root->setCenter({187.5, 333.5});
  // From here a root point {x, y} lies at {375 - y, x} in the window. Window point {300, 100} is
  // therefore {100, 75} in the root, and {80, 45} in the child, whose origin is {20, 30}.
  root->setTransform(AffineTransform::rotation(kPi / 2));
  auto child = View::create(makeRect(20, 30, 100, 50));
  window->addSubview(root);
  root->addSubview(child);

  // A quarter turn puts the root's origin at the window's top right corner, its x axis pointing down.
  expectPointNear(root->convertPointToView({0, 0}, window.get()), {375, 0});
  expectPointNear(root->convertPointFromView({300, 100}, window.get()), {100, 75});
  // A null view stands for the window's own space, so both directions must agree with the root's
  // conversion above.
  expectPointNear(child->convertPointFromView({300, 100}, nullptr), {80, 45});
  expectPointNear(child->convertPointToView({80, 45}, nullptr), {300, 100});

  // The touch is created with a window point, and each query converts it for the view asked about.
  Touch touch(window, child, {300, 100});
  expectPointNear(touch.locationInView(child.get()), {80, 45});
  expectPointNear(touch.locationInView(root.get()), {100, 75});
  expectPointNear(touch.locationInView(nullptr), {300, 100});

  // Between siblings and between windows (through the screen).
  auto sibling = View::create(makeRect(200, 0, 50, 50));
  root->addSubview(sibling);
  // The child's origin is {20, 30} in the root, and the sibling starts at x = 200, which gives 20
  // - 200 = -180 and 30 - 0 = 30.
  expectPointNear(child->convertPointToView({0, 0}, sibling.get()), {-180, 30});
  auto other = Window::create(makeRect(100, 200, 100, 100));
  // The first window sits at the screen's origin, so the point is {300, 100} on screen; taking
  // away the other window's origin {100, 200} leaves {200, -100}.
  expectPointNear(other->convertPointFromView({300, 100}, window.get()), {200, -100});
  expectPointNear(child->convertPointFromView({200, -100}, other.get()), {80, 45});
}

TEST(ViewGeometryTest, ConversionBoundsOriginShiftsTheSubviewsSpace) {
  auto parent = View::create(makeRect(0, 0, 100, 100));
  parent->setBounds(makeRect(0, 40, 100, 100));  // scrolled down by 40
  auto child = View::create(makeRect(0, 50, 10, 10));
  parent->addSubview(child);
  // Within the parent's own space the scroll has no effect. It comes in when a point leaves the
  // parent: 50 - 40 = 10, as the next checks show.
  expectPointNear(child->convertPointToView({0, 0}, parent.get()), {0, 50});
  expectPointNear(parent->pointToSuperview({0, 50}), {0, 10});
  auto grandparent = View::create(makeRect(0, 0, 200, 200));
  grandparent->addSubview(parent);
  expectPointNear(child->convertPointToView({0, 0}, grandparent.get()), {0, 10});
}

TEST(ViewGeometryTest, HitTestFindsTheFrontmostVisibleViewAndSkipsHiddenTrees) {
  auto root = View::create(makeRect(0, 0, 100, 100));
  auto back = View::create(makeRect(0, 0, 50, 50));
  auto front = View::create(makeRect(25, 25, 50, 50));
  auto hiddenCover = View::create(makeRect(0, 0, 100, 100));
  auto insideHidden = View::create(makeRect(0, 0, 100, 100));
  auto overhang = View::create(makeRect(90, 90, 50, 50));
  // Later subviews lie in front. The hidden cover is added last and spans the whole root, so it
  // would win at each point if hiding didn't take it and its subview out of the search.
  root->addSubview(back);
  root->addSubview(front);
  root->addSubview(overhang);
  root->addSubview(hiddenCover);
  hiddenCover->addSubview(insideHidden);
  hiddenCover->setHidden(true);

  struct Case {
    Point p;
    std::shared_ptr<View> expected;
  };
  // Points on the left and top edges count as inside and those on the right edge don't: {0, 0}
  // hits the back view, while {100, 50} misses the root. {30, 30} lies in two views and goes to
  // the one in front.
  const Case cases[] = {
      {{30, 30}, front},     {{10, 10}, back},         {{0, 0}, back},       {{60, 60}, front},
      {{80, 10}, root},      {{99.9, 99.9}, overhang}, {{100, 50}, nullptr}, {{-1, 50}, nullptr},
      {{120, 120}, nullptr},  // in the overhanging child, but outside its parent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(root->hitTest(c.p), c.expected);
  }
  // Hiding applies to the view asked as well, not just to its subviews.
  root->setHidden(true);
  EXPECT_EQ(root->hitTest({10, 10}), nullptr);
}

TEST(ViewGeometryTest, HitTestTurnedChildIsHitOnlyInsideItsTurnedBounds) {
  auto root = View::create(makeRect(0, 0, 100, 100));
  auto diamond = View::create(makeRect(30, 30, 40, 40));
  // The corners now lie 20 * sqrt(2), about 28.3, from the centre {50, 50}, so the top one is near
  // y = 21.7. {50, 25} falls inside, whereas {31, 31} is 19 + 19 = 38 away along the axes and
  // falls outside.
  diamond->setTransform(AffineTransform::rotation(kPi / 4));
  root->addSubview(diamond);
  EXPECT_EQ(root->hitTest({50, 50}), diamond);
  EXPECT_EQ(root->hitTest({50, 25}), diamond);  // in the turned corner, outside the untransformed square
  EXPECT_EQ(root->hitTest({31, 31}), root);     // inside the untransformed square, outside the diamond
}

TEST(ViewGeometryTest, TreeAddInsertMoveAndRemoveKeepOrderAndOwnership) {
  auto parent = View::create(makeRect(0, 0, 100, 100));
  auto other = View::create(makeRect(0, 0, 100, 100));
  auto a = View::create(), b = View::create(), c = View::create();
  parent->addSubview(a);
  parent->addSubview(b);
  // Index 0 is the back of the stack, so c comes before the two views added earlier.
  parent->insertSubviewAtIndex(c, 0);
  EXPECT_EQ(parent->subviews(), (std::vector{c, a, b}));
  EXPECT_EQ(a->superview(), parent);

  // The view is already a child here, so it must be moved and not listed twice.
  parent->addSubview(c);  // re-adding brings it to the front
  EXPECT_EQ(parent->subviews(), (std::vector{a, b, c}));
  parent->insertSubviewAtIndex(a, 99);  // clamped to the end
  EXPECT_EQ(parent->subviews(), (std::vector{b, c, a}));

  // Adding to a new superview also takes the view out of the old one's list; it can't be in both.
  other->addSubview(b);  // moved from its old superview
  EXPECT_EQ(parent->subviews(), (std::vector{c, a}));
  EXPECT_EQ(b->superview(), other);

  // Parent already holds a, so accepting this would make the two own each other and neither would
  // be freed. The call must leave both sides unchanged.
  a->addSubview(parent);  // a view cannot go inside its own subtree
  EXPECT_EQ(parent->superview(), nullptr);
  EXPECT_EQ(a->subviews().size(), 0u);

  c->removeFromSuperview();
  EXPECT_EQ(parent->subviews(), (std::vector{a}));
  EXPECT_EQ(c->superview(), nullptr);
  c->removeFromSuperview();  // harmless without a superview

  // Superviews own their subviews, while the link back up doesn't own. The test still holds a, yet
  // the parent goes with its last reference and the link then reads as null.
  std::weak_ptr<View> weakParent = parent;
  parent.reset();
  EXPECT_TRUE(weakParent.expired());  // subviews do not keep their superview alive
  EXPECT_EQ(a->superview(), nullptr);
}

TEST(ViewGeometryTest, TreeWindowIsTheWindowAtTheRoot) {
  auto window = Window::create(makeRect(0, 0, 100, 100));
  auto mid = View::create();
  auto leaf = View::create();
  // Links the leaf before any window is involved, so the lookup has to climb through mid and
  // changes its answer once mid is attached.
  mid->addSubview(leaf);
  EXPECT_EQ(leaf->window(), nullptr);
  window->addSubview(mid);
  EXPECT_EQ(leaf->window(), window);
  // The climb starts at the view itself, so a window is its own window.
  EXPECT_EQ(window->window(), window);
}
