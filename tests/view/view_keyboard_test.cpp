// The launcher view's keyboard: a letter opens its list as a touch would, typing narrows it and Backspace
// widens it, Down and Up walk the open list and then the panels, Enter releases as a lift does, Escape
// closes, and keys that mean nothing change nothing. Presses go through the toolkit's delivery to the shown
// overlay's first responder, as a hardware keyboard's would.
#include <sstream>

#include "LauncherHarness.h"

namespace {

using lj::test::LauncherHarness;

// Builds a press of a non-character key. Its characters stay empty, so a key such as Down or Enter
// carries no text; presses that do carry text come from typed().
ljp::KeyPress key(ljp::Key k) {
  return ljp::KeyPress{k, {}};
}
// A single press may carry several UTF-16 units: typed(u"\U0001F600") is one press holding a
// surrogate pair, which presses() could not express because it splits its text unit by unit.
ljp::KeyPress typed(std::u16string characters) {
  return ljp::KeyPress{ljp::Key::Character, std::move(characters)};
}

// Key presses written as text: a character types itself, '<' Backspace, 'v' and '^' Down and Up.
std::vector<ljp::KeyPress> presses(std::u16string_view text) {
  // The letter v and the signs < and ^ are taken as commands, so a test that wants one of them as
  // text has to use typed() instead. For example, "bl<" becomes the presses b, l, Backspace, and
  // "blv" becomes b, l, Down.
  std::vector<ljp::KeyPress> out;
  for (char16_t c : text) {
    if (c == u'<')
      out.push_back(key(ljp::Key::Backspace));
    else if (c == u'v')
      out.push_back(key(ljp::Key::Down));
    else if (c == u'^')
      out.push_back(key(ljp::Key::Up));
    else
      out.push_back(typed(std::u16string(1, c)));
  }
  return out;
}

// Joins the entries with commas, in list order, for comparison with one literal. An entry with an
// application gives its identifier, and one without, such as a letter of the strip, gives its
// text. An empty list gives an empty string.
std::string ids(const std::shared_ptr<LJList>& list) {
  std::string out;
  for (const auto& entry : list->labels()) {
    if (!out.empty()) out += ",";
    out += entry->app() ? ljp::utf8FromUtf16(entry->app()->displayIdentifier())
                        : ljp::utf8FromUtf16(entry->text());
  }
  return out;
}

// The index of the highlighted entry among the list's entries, or -1; -2 when the highlighted entry does not
// show the highlight colour or another entry does.
int highlighted(const std::shared_ptr<LJList>& list) {
  // Compares two sources for every entry: the panel the list calls currently touched, and the
  // colour the entry shows. Where they disagree the result is -2, so a stale colour cannot pass
  // for "nothing highlighted". With no touched panel and no lit entry the result stays -1.
  int found = -1;
  const auto& labels = list->labels();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const bool current = labels[i] == list->currentlyTouchedPanel();
    const bool lit = labels[i]->backgroundColor() == labels[i]->getHighLightColor();
    if (current != lit) return -2;
    if (current) found = static_cast<int>(i);
  }
  return found;
}

// Fixture with ten applications whose names are chosen for the typing rules. Five names start with
// B so that a list can narrow in steps, Bébé and Éclair test accents, 7-Zip tests a digit and a
// hyphen, and no name starts with a plain E or with Q.
class KeyboardTest : public LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    // The braces of std::pair turn the literals into pointers, so that pairs of differing text
    // lengths share one type and can stand in the same list.
    for (auto [id, name] : {std::pair{u"com.example.apple", u"Apple"},
                            {u"com.example.avocado", u"Avocado"},
                            {u"com.example.banana", u"Banana"},
                            {u"com.example.blt", u"BLT"},
                            {u"com.example.blueberry", u"Blueberry"},
                            {u"com.example.bread", u"Bread"},
                            {u"com.example.bebe", u"Bébé"},
                            {u"com.example.cherry", u"Cherry"},
                            {u"com.example.eclair", u"Éclair"},
                            {u"com.example.zip", u"7-Zip"}}) {
      catalogue->add(id, name);
    }
  }
  // Writes the store, then shows the overlay, so an activation reads the settings given here. The
  // default leaves one favourite, Cherry, and one recent, Apple; the walking tests count on each
  // panel having exactly one entry.
  void show(const std::string& prefs =
                "{'LJFavourite-com.example.cherry': True, 'LJRecents': "
                "['com.example.apple']}") {
    writePrefsWithPython(prefs);
    // A test may call show() several times. The controller is started on the first call and kept,
    // and later calls just rewrite the store and activate again.
    if (!controller()) startUp();
    activate();
    ASSERT_NE(view(), nullptr);
  }
  // Returns what the delivery reports: true when the press was acted on, false when it meant
  // nothing or no overlay was there to take it.
  static bool press(const ljp::KeyPress& p) { return ljp::Application::sharedApplication().sendKeyPress(p); }
  // Sends a whole sequence and drops the individual results. Tests that care whether a certain
  // press was taken send that press on its own.
  static void press(std::u16string_view text) {
    for (const auto& p : presses(text)) press(p);
  }
  // The open state takes five conditions together: the sublist is shown, and both panels are faded
  // to 0.1 and frozen. A false result means that at least one fails, not that the view is fully at
  // rest, so tests of the rest state check more besides.
  bool expanded() {
    auto v = view();
    return !v->alphabetPanelSublist()->isHidden() && v->recentPanel()->alpha() == 0.1 &&
           v->favouritesPanel()->alpha() == 0.1 && v->recentPanel()->isFrozen() &&
           v->favouritesPanel()->isFrozen();
  }
  // Everything a key may change, as text.
  std::string state() {
    // Two calls are compared as strings to show that a press changed nothing, or that two ways of
    // acting end alike. Anything a key newly affects has to be added here, or those comparisons
    // will not notice it.
    auto v = view();
    // With no view there is nothing to read, and the fixed word keeps a closed overlay distinct
    // from any open one.
    if (!v) return "closed";
    std::ostringstream out;
    out << "cursor " << v->cursor()->center().x << "," << v->cursor()->center().y << " left "
        << v->isLayoutLeft();
    for (const auto& list :
         {v->recentPanel(), v->favouritesPanel(), v->alphabetPanelSublist(), v->alphabetPanel()}) {
      const auto f = list->frame();
      out << " | " << list->name() << " " << f.x() << "," << f.y() << "," << f.width() << "," << f.height()
          << " hidden " << list->isHidden() << " alpha " << list->alpha() << " frozen " << list->isFrozen()
          << " [" << ids(list) << "] lit " << highlighted(list) << " title "
          << (list->titleLabel() ? ljp::utf8FromUtf16(list->titleLabel()->text()) : "-");
    }
    return out.str();
  }
  // Reads the recents back from the file through Python rather than through the platform's own
  // store, so the check covers what was really written. The order is that of the array, with the
  // newest launch last.
  std::string storedRecents() {
    const auto read = lj::test::runPython(
        "print(','.join(plistlib.load(open(sys.argv[1], 'rb'))['LJRecents']))", {prefsPath});
    EXPECT_EQ(read.exitStatus, 0) << read.err;
    // Cuts the newline that print adds; without a newline the whole output is kept.
    return read.out.substr(0, read.out.find('\n'));
  }
  static ljp::Point centreOf(const std::shared_ptr<LJList>& list, std::size_t index) {
    // An entry's centre is in the coordinates of its list, while touches are sent in those of the
    // view that holds the list, hence the conversion. An index past the end throws from at()
    // instead of touching a wrong place.
    return list->convertPointToView(list->labels().at(index)->center(), list->superview().get());
  }
  // Finds a letter by its text, because its position depends on which letters the catalogue
  // produces. A missing letter is recorded as a failure and 0 is returned, so the test runs on but
  // cannot pass.
  static std::size_t letterIndex(const std::shared_ptr<LJList>& strip, const std::u16string& title) {
    for (std::size_t i = 0; i < strip->labels().size(); ++i)
      if (strip->labels()[i]->text() == title) return i;
    ADD_FAILURE() << "no letter " << ljp::utf8FromUtf16(title);
    return 0;
  }
};

TEST_F(KeyboardTest, TheShownOverlaysViewTakesThePresses) {
  show();
  EXPECT_TRUE(controller()->ljw()->isKeyWindow());
  EXPECT_TRUE(view()->isFirstResponder());
  // After the deactivation no overlay is shown, so the same letter that would open a list is
  // reported as not taken.
  controller()->deactivate();
  EXPECT_FALSE(press(typed(u"a"))) << "nothing is shown";
}

TEST_F(KeyboardTest, ALetterOpensItsListAsATouchOnItDoes) {
  // Runs the comparison for both cases of the letter: the strip's title is B, and a typed b has to
  // find it just as B does.
  for (const char16_t* letter : {u"b", u"B"}) {
    show();
    auto strip = view()->alphabetPanel();
    // The finger goes down and stays down, since the state to compare with is that of a touch in
    // progress on the letter.
    ljp::Application::sharedApplication().sendTouch(ljp::TouchPhase::Began,
                                                    centreOf(strip, letterIndex(strip, u"B")));
    auto sublist = view()->alphabetPanelSublist();
    // A touch on the strip opens the list without highlighting an entry in it. This is checked
    // first, so that the one step added below is known to be the whole difference.
    ASSERT_EQ(highlighted(sublist), -1);
    // The finger's highlight in the sublist is the one thing the keyboard adds: its first entry.
    sublist->touchedAtPoint(sublist->labels().at(0)->center());
    const std::string byTouch = state();
    // The touch is ended by a cancel, after the state was taken, so that no finger is left down
    // when the keyboard's turn comes.
    ljp::Application::sharedApplication().sendTouch(ljp::TouchPhase::Cancelled, {200, 334});
    controller()->deactivate();

    show();
    EXPECT_TRUE(press(typed(letter)));
    EXPECT_EQ(state(), byTouch) << "typed " << ljp::utf8FromUtf16(letter);
    EXPECT_TRUE(expanded());
    EXPECT_EQ(ids(view()->alphabetPanelSublist()),
              "com.example.banana,com.example.blt,com.example.blueberry,com.example.bread,com.example.bebe");
    controller()->deactivate();
  }
}

// One row of the typing table: the keys to send and the open list expected after the last of them.
struct Typing {
  // Written in the notation of presses(), so < stands for Backspace.
  const char16_t* keys;
  const char16_t* letter;  // the strip's highlighted letter
  const char* list;        // the open list's applications
  // With one character typed the title is the letter itself, as the strip writes it; from two on
  // it is the typed text. So "bl<" expects the title B although the typed text is b.
  const char* title;
  // The text the view keeps, in the case it was typed in and without refused characters.
  const char* typed;
};

TEST_F(KeyboardTest, TypingNarrowsTheOpenListAndBackspaceWidensIt) {
  const char* allOfB =
      "com.example.banana,com.example.blt,com.example.blueberry,com.example.bread,com.example.bebe";
  // In "bxl", no name starts with bx, so x is refused and l joins b, which gives bl. In "bac", ba
  // leaves Banana and the c is refused. In "a b", both the space and the b are refused, which
  // leaves a with Apple and Avocado.
  const Typing cases[] = {
      {u"bl", u"B", "com.example.blt,com.example.blueberry", "bl", "bl"},
      {u"BLU", u"B", "com.example.blueberry", "BLU", "BLU"},
      {u"be", u"B", "com.example.bebe", "be", "be"},  // accents aside
      {u"b\u00e9b\u00e9", u"B", "com.example.bebe", "b\u00e9b\u00e9", "b\u00e9b\u00e9"},
      {u"bx", u"B", allOfB, "B", "b"},  // a character that leaves no name is not typed
      {u"bxl", u"B", "com.example.blt,com.example.blueberry", "bl", "bl"},
      {u"bac", u"B", "com.example.banana", "ba", "ba"},
      {u"bl<", u"B", allOfB, "B", "b"},
      {u"blu<", u"B", "com.example.blt,com.example.blueberry", "bl", "bl"},
      {u"e", u"\u00c9", "com.example.eclair", "\u00c9",
       "e"},  // no name files under E: the letter that has one
      {u"\u00e9c", u"\u00c9", "com.example.eclair", "\u00e9c", "\u00e9c"},
      {u"7", u"7", "com.example.zip", "7", "7"},
      {u"7-", u"7", "com.example.zip", "7-", "7-"},
      {u"a b", u"A", "com.example.apple,com.example.avocado", "A", "a"},  // no name goes on with a space
  };
  for (const auto& c : cases) {
    show();
    press(c.keys);
    auto sublist = view()->alphabetPanelSublist();
    const std::string label = ljp::utf8FromUtf16(c.keys);
    EXPECT_TRUE(expanded()) << label;
    EXPECT_EQ(view()->alphabetPanel()->currentlyTouchedPanel()->text(), c.letter) << label;
    EXPECT_EQ(ids(sublist), c.list) << label;
    // Each entry takes 40 points and 30 more are added: two entries give 110, the five of B give
    // 230. A narrowed list that kept its old height would fail here.
    EXPECT_EQ(sublist->frame().height(), 40.0 * sublist->labels().size() + 30)
        << label << ": laid out for its entries";
    EXPECT_EQ(ljp::utf8FromUtf16(sublist->titleLabel()->text()), c.title) << label;
    // Whatever the last key was, the first entry is the highlighted one, so Enter right after
    // typing would take the first match.
    EXPECT_EQ(highlighted(sublist), 0) << label;
    EXPECT_EQ(ljp::utf8FromUtf16(view()->typedText()), c.typed) << label;
    controller()->deactivate();
  }
}

TEST_F(KeyboardTest, BackspaceOverTheFirstCharacterReturnsToRest) {
  show();
  // The first Backspace turns bl into b, and the second removes the b, which closes the list
  // instead of leaving one open for an empty text.
  press(u"bl<<");
  EXPECT_FALSE(expanded());
  EXPECT_EQ(view()->alphabetPanel()->currentlyTouchedPanel(), nullptr);
  EXPECT_TRUE(view()->typedText().empty());
  press(u"c");
  EXPECT_EQ(ids(view()->alphabetPanelSublist()), "com.example.cherry")
      << "a new first character opens its letter";
}

TEST_F(KeyboardTest, DownAndUpWalkTheOpenListThenTheFavouritesAndTheRecents) {
  show();
  auto v = view();
  auto sublist = v->alphabetPanelSublist();
  auto favourites = v->favouritesPanel();
  auto recents = v->recentPanel();
  // Leaves BLT and Blueberry, with BLT highlighted. From there the whole walk is BLT, Blueberry,
  // the favourite Cherry, then the recent Apple.
  press(u"bl");
  EXPECT_TRUE(press(key(ljp::Key::Down)));
  EXPECT_EQ(highlighted(sublist), 1);

  // Down on the last entry leaves the list: it closes, the panels return to full strength, and the
  // highlight moves to the first favourite.
  EXPECT_TRUE(press(key(ljp::Key::Down)));
  EXPECT_FALSE(expanded()) << "the panels take part at rest";
  EXPECT_TRUE(sublist->isHidden());
  EXPECT_EQ(favourites->alpha(), 1.0);
  EXPECT_EQ(highlighted(favourites), 0);
  EXPECT_EQ(highlighted(recents), -1);

  EXPECT_TRUE(press(key(ljp::Key::Down)));
  EXPECT_EQ(highlighted(favourites), -1);
  EXPECT_EQ(highlighted(recents), 0);
  const std::string atEnd = state();
  // A Down with nowhere to go is reported as not taken, and the state taken just before it shows
  // that the highlight stayed on the last recent.
  EXPECT_FALSE(press(key(ljp::Key::Down))) << "past the end";
  EXPECT_EQ(state(), atEnd);

  EXPECT_TRUE(press(key(ljp::Key::Up)));
  EXPECT_EQ(highlighted(favourites), 0);
  EXPECT_EQ(highlighted(recents), -1);
  // The typed text outlives the step down into the panels. Up from the first favourite therefore
  // opens the list for bl again, highlighting its last entry, Blueberry, as that is the neighbour
  // in the walk.
  EXPECT_TRUE(press(key(ljp::Key::Up)));
  EXPECT_TRUE(expanded()) << "back into the list, opened again as it was typed";
  EXPECT_EQ(ids(sublist), "com.example.blt,com.example.blueberry");
  EXPECT_EQ(ljp::utf8FromUtf16(sublist->titleLabel()->text()), "bl");
  EXPECT_EQ(highlighted(sublist), 1);
  EXPECT_EQ(highlighted(favourites), -1);
  EXPECT_TRUE(press(key(ljp::Key::Up)));
  EXPECT_EQ(highlighted(sublist), 0);
  const std::string atStart = state();
  EXPECT_FALSE(press(key(ljp::Key::Up))) << "before the start";
  EXPECT_EQ(state(), atStart);
}

TEST_F(KeyboardTest, WithoutAnOpenListDownStartsAtTheFavouritesAndSkipsHiddenPanels) {
  show();
  // With nothing typed there is no list to walk, so the first Down goes straight to the
  // favourites.
  EXPECT_TRUE(press(key(ljp::Key::Down)));
  EXPECT_EQ(highlighted(view()->favouritesPanel()), 0);
  controller()->deactivate();

  // The setting's name says the opposite of what it does: false hides the panel.
  show(
      "{'LJFavourite-com.example.cherry': True, 'LJRecents': ['com.example.apple'], 'favouritesHidden': "
      "False}");
  // The favourites hold an entry but are hidden, so Down passes over them and lands on the
  // recents.
  EXPECT_TRUE(press(key(ljp::Key::Down)));
  EXPECT_EQ(highlighted(view()->recentPanel()), 0);
  EXPECT_EQ(highlighted(view()->favouritesPanel()), -1);
}

TEST_F(KeyboardTest, EnterReleasesOnTheHighlightedEntryAsALiftDoes) {
  show();
  // Holds the view itself, so that its recents panel can still be read after the launch has taken
  // the overlay down.
  auto v = view();
  // The letters leave BLT and Blueberry, and the Down moves from the first to the second, so Enter
  // has to launch Blueberry.
  press(u"blv");
  EXPECT_TRUE(press(key(ljp::Key::Enter)));
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.blueberry"});
  EXPECT_EQ(controller()->ljw(), nullptr) << "the launch tears the overlay down";
  EXPECT_EQ(storedRecents(), "com.example.apple,com.example.blueberry");
  EXPECT_EQ(ids(v->recentPanel()), "com.example.blueberry")
      << "the recents panel is re-listed from the sublist's recents";

  // Uses activate() and not show(), because show() would write its own store and lose the
  // Blueberry entry that the launch added.
  activate();  // the store as the launch left it
  press(u"v");
  EXPECT_TRUE(press(key(ljp::Key::Enter)));
  EXPECT_EQ(launches, (std::vector<std::string>{"com.example.blueberry", "com.example.cherry"}));
  EXPECT_EQ(storedRecents(), "com.example.apple,com.example.blueberry,com.example.cherry");
}

TEST_F(KeyboardTest, AnEnterThatLaunchesOutlivesTheOverlayItTearsDown) {
  show();
  press(u"c");
  // Taken as a weak pointer and without a strong one beside it, for a strong pointer in the test
  // would keep the view alive and the check below could not succeed.
  std::weak_ptr<LJView> weakView = view();
  EXPECT_TRUE(press(key(ljp::Key::Enter)));
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.cherry"});
  EXPECT_TRUE(weakView.expired()) << "the torn-down view is released once the delivery returns";
}

TEST_F(KeyboardTest, EscapeIsADeactivation) {
  show();
  press(u"b");
  // Drops what the opening logged, so that the single line expected below can come only from
  // Escape.
  logs.clear();
  EXPECT_TRUE(press(key(ljp::Key::Escape)));
  EXPECT_EQ(controller()->ljw(), nullptr);
  EXPECT_EQ(logs, std::vector<std::string>{"Deactivate"});
  EXPECT_TRUE(launches.empty());
  // The overlay is gone after the first Escape, so a second one finds nothing to take it.
  EXPECT_FALSE(press(key(ljp::Key::Escape)));
}

TEST_F(KeyboardTest, KeysThatMeanNothingChangeNothing) {
  // Some of these do act in other states: Up has nothing above it here, Backspace has no typed
  // text, and Enter has no highlight. The typed ones include a q, under which no name files, a
  // press without text and half of a surrogate pair.
  const std::vector<ljp::KeyPress> atRest = {
      key(ljp::Key::Left),  key(ljp::Key::Right), key(ljp::Key::Tab),
      key(ljp::Key::Other), key(ljp::Key::Up),    key(ljp::Key::Backspace),
      key(ljp::Key::Enter), typed(u"#"),          typed(u" "),
      typed(u"-"),          typed(u"\t"),         typed(u"\u200b"),
      typed(u""),           typed(u"q"),          typed(u"\xd800"),
      typed(u"\U0001F600")};
  show();
  for (const auto& p : atRest) {
    // The state is taken afresh before each press, since all of them go to the same view; a
    // failure then names the key that caused the change.
    const std::string before = state();
    EXPECT_FALSE(press(p)) << int(p.key) << " " << ljp::utf8FromUtf16(p.characters);
    EXPECT_EQ(state(), before) << int(p.key) << " " << ljp::utf8FromUtf16(p.characters);
  }
  // Backspace and Enter are left out here because with bl typed both do act: one widens the list,
  // the other launches. The z is refused because no name starts with blz.
  const std::vector<ljp::KeyPress> inAList = {key(ljp::Key::Left),  key(ljp::Key::Right), key(ljp::Key::Tab),
                                              key(ljp::Key::Other), typed(u"z"),          typed(u"\n")};
  press(u"bl");
  for (const auto& p : inAList) {
    const std::string before = state();
    EXPECT_FALSE(press(p)) << int(p.key) << " " << ljp::utf8FromUtf16(p.characters);
    EXPECT_EQ(state(), before) << int(p.key) << " " << ljp::utf8FromUtf16(p.characters);
  }
  EXPECT_NE(controller()->ljw(), nullptr);
  EXPECT_TRUE(launches.empty());
}

TEST_F(KeyboardTest, APointerWithoutATouchNeverMovesTheKeyboardsHighlight) {
  show();
  // Typing b highlights Banana, and the Down moves on to BLT at index 1.
  press(u"bv");
  auto sublist = view()->alphabetPanelSublist();
  ASSERT_EQ(highlighted(sublist), 1);
  // A pointer that moves over the list without pressing is no touch: nothing reaches the view.
  auto& application = ljp::Application::sharedApplication();
  // Sent without a Began before it, at the centre of Bread. If the move were taken for a touch,
  // the highlight would go to index 3 and Enter would launch Bread.
  application.sendTouch(ljp::TouchPhase::Moved, centreOf(sublist, 3));
  application.sendTouch(ljp::TouchPhase::Ended, centreOf(sublist, 3));
  EXPECT_EQ(highlighted(sublist), 1);
  EXPECT_TRUE(press(key(ljp::Key::Enter)));
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.blt"});
}

TEST_F(KeyboardTest, TouchesWorkBesideTheKeyboardAndTheKeyboardGoesOnFromThem) {
  show();
  press(u"bl");
  auto strip = view()->alphabetPanel();
  auto& application = ljp::Application::sharedApplication();
  // A finger on another letter: the keyboard's typing is over, and Down walks the list the finger opened.
  application.sendTouch(ljp::TouchPhase::Began, centreOf(strip, letterIndex(strip, u"A")));
  application.sendTouch(ljp::TouchPhase::Ended, centreOf(strip, letterIndex(strip, u"A")));
  // The finger's choice of a letter clears the typed text, so bl cannot be carried over into the
  // list of A.
  EXPECT_TRUE(view()->typedText().empty());
  auto sublist = view()->alphabetPanelSublist();
  EXPECT_EQ(ids(sublist), "com.example.apple,com.example.avocado");
  // A list opened by a finger starts without a highlight. The first Down therefore takes Apple at
  // index 0 and the second Avocado at index 1.
  EXPECT_TRUE(press(key(ljp::Key::Down)));
  EXPECT_TRUE(press(key(ljp::Key::Down)));
  EXPECT_EQ(highlighted(sublist), 1);
  // And a finger's tap launches while the keyboard has a highlight of its own.
  application.sendTouch(ljp::TouchPhase::Began, centreOf(sublist, 0));
  // The keyboard's highlight is on Avocado while the finger lifts on Apple, and Apple is what
  // launches: a lift goes by the place touched.
  application.sendTouch(ljp::TouchPhase::Ended, centreOf(sublist, 0));
  EXPECT_EQ(launches, std::vector<std::string>{"com.example.apple"});
}

}  // namespace
