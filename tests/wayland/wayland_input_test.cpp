// The Wayland back-end's parts that need no compositor: touches and keys as the compositor reports them,
// turned into the overlay's events, and the output `--output` names.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>
#include <vector>

#include "display/wayland/KeyTranslator.h"
#include "display/wayland/OutputChoice.h"
#include "display/wayland/TouchTranslator.h"

namespace host {
namespace {

using Kind = DisplayEvent::Kind;

// One wl_touch event as a compositor sends it.
struct Touch {
  enum { Down, Motion, Up, Cancel } what;
  int id{0};
  double x{0}, y{0};
};

// What the gesture hears: the kind, the finger and where.
struct Heard {
  Kind kind;
  std::int64_t finger;
  double x, y;
  bool operator==(const Heard&) const = default;
};

std::vector<Heard> replay(const std::vector<Touch>& recorded) {
  TouchTranslator touches(7);
  std::vector<Heard> heard;
  for (const auto& t : recorded) {
    std::optional<DisplayEvent> e;
    switch (t.what) {
      case Touch::Down:
        e = touches.down(t.id, t.x, t.y);
        break;
      case Touch::Motion:
        e = touches.motion(t.id, t.x, t.y);
        break;
      case Touch::Up:
        e = touches.up(t.id);
        break;
      case Touch::Cancel:
        e = touches.cancel();
        break;
    }
    if (e) {
      EXPECT_EQ(e->device, 7);
      heard.push_back({e->kind, e->finger, e->x, e->y});
    }
  }
  return heard;
}

struct TouchCase {
  const char* name;
  std::vector<Touch> recorded;
  std::vector<Heard> expected;
};

class TouchTranslation : public testing::TestWithParam<TouchCase> {};

TEST_P(TouchTranslation, DrivesTheGestureWithTheFirstFingerAlone) {
  EXPECT_EQ(replay(GetParam().recorded), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    RecordedSequences, TouchTranslation,
    testing::Values(
        // A slide from a letter into its list, as sway reports a finger: down, moves, up without a place.
        TouchCase{"Slide",
                  {{Touch::Down, 3, 20, 700},
                   {Touch::Motion, 3, 20, 650},
                   {Touch::Motion, 3, 120, 400},
                   {Touch::Up, 3}},
                  {{Kind::PointerDown, 3, 20, 700},
                   {Kind::PointerMove, 3, 20, 650},
                   {Kind::PointerMove, 3, 120, 400},
                   {Kind::PointerUp, 3, 120, 400}}},
        // A second finger down, moved and lifted while the first is down changes nothing.
        TouchCase{
            "SecondFingerIgnored",
            {{Touch::Down, 0, 10, 10},
             {Touch::Down, 1, 300, 300},
             {Touch::Motion, 1, 310, 300},
             {Touch::Motion, 0, 12, 40},
             {Touch::Up, 1},
             {Touch::Up, 0}},
            {{Kind::PointerDown, 0, 10, 10}, {Kind::PointerMove, 0, 12, 40}, {Kind::PointerUp, 0, 12, 40}}},
        // The first finger lifted before the second: the second, already down, never takes over; a finger
        // put down afterwards does.
        TouchCase{"FirstLiftedBeforeSecond",
                  {{Touch::Down, 0, 10, 10},
                   {Touch::Down, 1, 50, 50},
                   {Touch::Up, 0},
                   {Touch::Motion, 1, 60, 60},
                   {Touch::Up, 1},
                   {Touch::Down, 2, 5, 5},
                   {Touch::Up, 2}},
                  {{Kind::PointerDown, 0, 10, 10},
                   {Kind::PointerUp, 0, 10, 10},
                   {Kind::PointerDown, 2, 5, 5},
                   {Kind::PointerUp, 2, 5, 5}}},
        // The compositor takes the touches for a gesture of its own: the slide is cancelled, once.
        TouchCase{
            "Cancelled",
            {{Touch::Down, 4, 1, 2},
             {Touch::Motion, 4, 3, 4},
             {Touch::Cancel},
             {Touch::Cancel},
             {Touch::Up, 4}},
            {{Kind::PointerDown, 4, 1, 2}, {Kind::PointerMove, 4, 3, 4}, {Kind::PointerCancel, 4, 3, 4}}},
        // A place said again within a frame is no move; a finger never put down is nothing.
        TouchCase{"RepeatsAndStrangers",
                  {{Touch::Motion, 9, 1, 1},
                   {Touch::Up, 9},
                   {Touch::Down, 5, 8, 8},
                   {Touch::Motion, 5, 8, 8},
                   {Touch::Up, 5}},
                  {{Kind::PointerDown, 5, 8, 8}, {Kind::PointerUp, 5, 8, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys, through a keymap compiled from a layout's name as the compositor would send it.
class KeyTranslation : public testing::Test {
 protected:
  void use(const std::string& layout) {
    std::string error;
    ASSERT_TRUE(keys_.setKeymapFromNames(layout, "", &error)) << error;
  }
  TypedKey press(std::uint32_t key, const char* modifier = nullptr) {
    keys_.setModifiers(modifier ? keys_.modifierMask(modifier) : 0, 0, 0, 0);
    auto typed = keys_.press(key);
    EXPECT_TRUE(typed.has_value());
    return typed.value_or(TypedKey{});
  }
  KeyTranslator keys_;
};

TEST_F(KeyTranslation, TypesTheLayoutsText) {
  using K = TypedKey::Kind;
  use("us");
  EXPECT_EQ(press(KEY_A), (TypedKey{K::Character, "a"}));
  EXPECT_EQ(press(KEY_A, "Shift"), (TypedKey{K::Character, "A"}));
  EXPECT_EQ(press(KEY_1, "Shift"), (TypedKey{K::Character, "!"}));
  EXPECT_EQ(press(KEY_SPACE), (TypedKey{K::Character, " "}));
  // A letter with Control held types nothing into the filter.
  EXPECT_EQ(press(KEY_A, "Control"), (TypedKey{K::Other, ""}));
  use("de");
  EXPECT_EQ(press(KEY_Y), (TypedKey{K::Character, "z"}));
  EXPECT_EQ(press(KEY_SEMICOLON), (TypedKey{K::Character, "ö"}));
  use("ru");
  EXPECT_EQ(press(KEY_A), (TypedKey{K::Character, "ф"}));
}

TEST_F(KeyTranslation, NamesTheKeysThatMove) {
  using K = TypedKey::Kind;
  use("us");
  const std::vector<std::pair<std::uint32_t, K>> table = {
      {KEY_UP, K::Up},       {KEY_DOWN, K::Down},     {KEY_LEFT, K::Left},      {KEY_RIGHT, K::Right},
      {KEY_ENTER, K::Enter}, {KEY_KPENTER, K::Enter}, {KEY_ESC, K::Escape},     {KEY_BACKSPACE, K::Backspace},
      {KEY_TAB, K::Tab},     {KEY_F5, K::Other},      {KEY_LEFTSHIFT, K::Other}};
  for (const auto& [code, kind] : table) EXPECT_EQ(press(code).kind, kind) << "key " << code;
  EXPECT_EQ(press(KEY_TAB, "Shift").kind, K::Tab);
  // Arrows and Backspace repeat while held; letters, Enter and Escape do not.
  EXPECT_TRUE(KeyTranslator::repeatsWhileHeld(press(KEY_DOWN)));
  EXPECT_TRUE(KeyTranslator::repeatsWhileHeld(press(KEY_BACKSPACE)));
  EXPECT_FALSE(KeyTranslator::repeatsWhileHeld(press(KEY_ENTER)));
  EXPECT_FALSE(KeyTranslator::repeatsWhileHeld(press(KEY_A)));
  EXPECT_TRUE(keys_.keyRepeats(KEY_DOWN));
}

TEST_F(KeyTranslation, AKeymapThatCannotBeCompiledLeavesKeysIgnored) {
  use("us");
  std::string error;
  EXPECT_FALSE(keys_.setKeymap("xkb_keymap { this is not a keymap", &error));
  EXPECT_NE(error.find("keymap"), std::string::npos);
  EXPECT_FALSE(keys_.hasKeymap());
  EXPECT_FALSE(keys_.press(KEY_A).has_value());
  EXPECT_FALSE(keys_.setKeymap("", &error));
  // A good keymap afterwards is taken again.
  use("us");
  EXPECT_EQ(press(KEY_B).text, "b");
}

TEST(OutputChoice, ByIndexOrName) {
  std::vector<DisplayOutput> outputs(3);
  const char* names[] = {"HEADLESS-1", "7", ""};
  for (int i = 0; i < 3; ++i) {
    outputs[i].index = i;
    outputs[i].name = names[i];
  }
  std::string error;
  EXPECT_EQ(outputNamed(outputs, "HEADLESS-1", &error)->index, 0);
  EXPECT_EQ(outputNamed(outputs, "2", &error)->index, 2);
  // A name made of digits is the output of that name before it is an index.
  EXPECT_EQ(outputNamed(outputs, "7", &error)->index, 1);
  EXPECT_EQ(outputNamed(outputs, "1", &error)->index, 1);
  for (const char* wanted : {"3", "-1", "HEADLESS", "", "1x", "99999999999999999999999"}) {
    error.clear();
    EXPECT_FALSE(outputNamed(outputs, wanted, &error)) << wanted;
    EXPECT_NE(error.find("0 (HEADLESS-1), 1 (7), 2"), std::string::npos) << error;
  }
  EXPECT_FALSE(outputNamed({}, "0", &error));
  EXPECT_NE(error.find("has none"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
