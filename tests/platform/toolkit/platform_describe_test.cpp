// The members each toolkit class writes into the host's dump, in order.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/base/MainQueue.h"
#include "platform/toolkit/EffectView.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/Label.h"
#include "platform/toolkit/ViewController.h"
#include "platform/toolkit/Window.h"

using namespace ljp;

namespace {

// Keeps the order of the members, so comparing the result checks sequence as well as presence. A
// description that isn't an object throws from std::get and fails the test.
std::vector<std::string> keys(const Description& d) {
  std::vector<std::string> names;
  for (const auto& [k, v] : std::get<Description::Object>(d.value())) names.push_back(k);
  return names;
}

// A missing member gives an empty list, so the comparison at the call fails instead of a null
// pointer being followed. A member that is present but not an array of doubles throws.
std::vector<double> numbers(const Description* d) {
  std::vector<double> out;
  if (!d) return out;
  for (const auto& item : std::get<Description::Array>(d->value()))
    out.push_back(std::get<double>(item.value()));
  return out;
}

// Reports a missing key and carries on with a default value, so one absent member doesn't hide the
// checks after it. The type must match the stored one exactly: a float isn't found by asking for a
// double.
template <class T>
T member(const Description& d, const std::string& key) {
  const Description* m = d.find(key);
  EXPECT_NE(m, nullptr) << key;
  return m ? std::get<T>(m->value()) : T{};
}

// What a plain view writes, in order. The other expectations are built on this list, so a new View
// member has to be added here at its own position.
const std::vector<std::string> kViewMembers = {
    "class", "name",       "frame",      "bounds",       "center",      "transform",   "hidden",
    "alpha", "shownAlpha", "background", "cornerRadius", "borderWidth", "borderColor", "clips"};

// Takes the base by value, so appending leaves the shared list unchanged.
std::vector<std::string> with(std::vector<std::string> base, std::initializer_list<std::string> more) {
  base.insert(base.end(), more);
  return base;
}

}  // namespace

TEST(DescribeTest, ViewWritesGeometryAndAppearance) {
  MainQueue::main().resetForTesting();
  auto view = View::create(makeRect(10, 20, 30, 40));
  Description plain;
  view->describe(plain);
  EXPECT_EQ(keys(plain), kViewMembers);
  EXPECT_EQ(member<std::string>(plain, "class"), "View");
  // Unset values are written as null and not left out, which keeps the member list the same for
  // each plain view.
  EXPECT_TRUE(plain.find("name")->isNull());
  EXPECT_TRUE(plain.find("background")->isNull());
  EXPECT_EQ(numbers(plain.find("borderColor")), (std::vector<double>{0, 0, 0, 1}));

  view->setName("cursor");
  // A half turn leaves the surrounding box where it was, but the sine of pi isn't exactly zero in
  // floating point. The frame is therefore compared with a tolerance below, while bounds and
  // centre are compared exactly.
  view->setTransform(AffineTransform::rotation(std::numbers::pi));
  view->setHidden(true);
  view->setBackgroundColor(Color::white().withAlphaComponent(0.25));
  view->layer().cornerRadius = 7.5;
  view->layer().borderWidth = 1;
  // Clearing the colour must write null, which differs from the untouched default of opaque black
  // checked above.
  view->layer().borderColor = std::nullopt;
  view->setClipsToBounds(true);
  auto blur = Filter::filterWithType("gaussianBlur");
  blur->setValue("inputRadius", 10.0f);
  blur->setValue("inputHardEdges", true);
  view->layer().filters = std::make_shared<FilterArray>(FilterArray{blur});
  // Sets up a difference between the two alphas: the assigned one becomes 1 at once, while the
  // shown one is still at the starting 0 when the view is described.
  view->setAlpha(0);
  View::animateWithDuration(1.0, [&] { view->setAlpha(1); });

  Description d;
  view->describe(d);
  // The filters member follows the common ones and appears just when filters are set; the plain
  // view above has none.
  EXPECT_EQ(keys(d), with(kViewMembers, {"filters"}));
  EXPECT_EQ(member<std::string>(d, "name"), "cursor");
  auto frame = numbers(d.find("frame"));
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_NEAR(frame[0], 10, 1e-9);
  EXPECT_NEAR(frame[3], 40, 1e-9);
  EXPECT_EQ(numbers(d.find("bounds")), (std::vector<double>{0, 0, 30, 40}));
  // The centre comes from the original frame: 10 + 30/2 = 25 and 20 + 40/2 = 40. The turn goes
  // around it and doesn't move it.
  EXPECT_EQ(numbers(d.find("center")), (std::vector<double>{25, 40}));
  // Repeats the same computation, so the four coefficients can be compared exactly despite
  // rounding.
  auto t = AffineTransform::rotation(std::numbers::pi);
  EXPECT_EQ(numbers(d.find("transform")), (std::vector<double>{t.a, t.b, t.c, t.d, 0, 0}));
  EXPECT_TRUE(member<bool>(d, "hidden"));
  EXPECT_EQ(member<double>(d, "alpha"), 1.0);
  EXPECT_EQ(member<double>(d, "shownAlpha"), 0.0);
  EXPECT_EQ(numbers(d.find("background")), (std::vector<double>{1, 1, 1, 0.25}));
  EXPECT_EQ(member<double>(d, "cornerRadius"), 7.5);
  EXPECT_EQ(member<double>(d, "borderWidth"), 1.0);
  EXPECT_TRUE(d.find("borderColor")->isNull());
  EXPECT_TRUE(member<bool>(d, "clips"));
  const auto& filters = std::get<Description::Array>(d.find("filters")->value());
  ASSERT_EQ(filters.size(), 1u);
  // The type comes first, then the inputs in the order they were set above.
  EXPECT_EQ(keys(filters[0]), (std::vector<std::string>{"type", "inputRadius", "inputHardEdges"}));
  EXPECT_EQ(member<std::string>(filters[0], "type"), "gaussianBlur");
  // The radius was set as a float and must be read as one, unlike the view's own numbers, which
  // are doubles.
  EXPECT_EQ(member<float>(filters[0], "inputRadius"), 10.0f);
  EXPECT_TRUE(member<bool>(filters[0], "inputHardEdges"));
  EXPECT_EQ(d.find("subviews"), nullptr);  // the host walks subviews itself
}

TEST(DescribeTest, SubclassesAddTheirOwnMembers) {
  auto label = Label::create(makeRect(0, 0, 10, 10));
  label->setText(u"Caf\u00e9");
  label->setTextColor(Color::darkGray().withAlphaComponent(0.5));
  label->setTextAlignment(kTextAlignmentRight);
  Description l;
  label->describe(l);
  EXPECT_EQ(keys(l), with(kViewMembers, {"text", "textColor", "alignment"}));
  EXPECT_EQ(member<std::string>(l, "class"), "Label");
  // The text is held as UTF-16 and written as UTF-8, so the accented letter U+00E9 becomes the two
  // bytes C3 A9.
  EXPECT_EQ(member<std::string>(l, "text"), "Caf\xC3\xA9");
  EXPECT_EQ(numbers(l.find("textColor")), (std::vector<double>{1.0 / 3, 1.0 / 3, 1.0 / 3, 0.5}));
  // Alignment is written as a number and not as a name; right is 2.
  EXPECT_EQ(member<std::int64_t>(l, "alignment"), 2);

  // 118 pixels at a scale of 2 make 59 points, the size used for both the view's frame and the
  // described image. No pixel data is needed for that.
  auto image = std::make_shared<Image>(118, 118, std::vector<std::uint8_t>{}, 2.0);
  auto imageView = ImageView::create(image);
  EXPECT_EQ(imageView->frame(), makeRect(0, 0, 59, 59));
  Description iv;
  imageView->describe(iv);
  EXPECT_EQ(keys(iv), with(kViewMembers, {"image"}));
  EXPECT_EQ(numbers(iv.find("image")), (std::vector<double>{59, 59}));
  // Without an image the member stays in place with a null value, and a view created from null has
  // a zero frame.
  imageView->setImage(nullptr);
  Description empty;
  imageView->describe(empty);
  EXPECT_TRUE(empty.find("image")->isNull());
  EXPECT_EQ(ImageView::create(nullptr)->frame(), kZeroRect);

  struct Case {
    int style;
    const char* effect;
  };
  for (auto c : {Case{kBlurStyleLight, "light"}, Case{kBlurStyleDark, "dark"},
                 Case{kBlurStyleExtraLight, "extraLight"}}) {
    Description e;
    EffectView::createWithBlurStyle(c.style)->describe(e);
    EXPECT_EQ(keys(e), with(kViewMembers, {"effect"}));
    EXPECT_EQ(member<std::string>(e, "effect"), c.effect);
  }

  auto window = Window::create(makeRect(0, 0, 375, 667));
  window->setWindowLevel(kWindowLevelStatusBar + 60000000.0);
  Description w;
  window->describe(w);
  EXPECT_EQ(keys(w), with(kViewMembers, {"level", "rootViewController"}));
  // The sum shows the status bar level to be 1000, and the large offset must come through without
  // losing it.
  EXPECT_EQ(member<double>(w, "level"), 60001000.0);
  EXPECT_TRUE(w.find("rootViewController")->isNull());
  // The controller is described by its class name alone. A fresh description is used so that the
  // null written earlier can't be picked up.
  window->setRootViewController(std::make_shared<ViewController>());
  Description w2;
  window->describe(w2);
  EXPECT_EQ(member<std::string>(w2, "rootViewController"), "ViewController");
}
