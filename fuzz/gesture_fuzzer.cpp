// Drives the launcher through the toolkit's touch delivery with random sequences of activations,
// deactivation events, finger downs, moves, lifts and cancels, waits, orientation changes and catalogue
// updates, on a random catalogue and preferences store, and checks the launcher's promises after every step.
//
// Sections: the home-screen process stand-ins; choosing inputs; the checks; one input.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controller/LetterjumpController.h"
#include "controller/Startup.h"
#include "list/LJList.h"
#include "list/LJPanel.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Paths.h"
#include "platform/services/Activator.h"
#include "platform/services/AppCatalogue.h"
#include "platform/services/Application.h"
#include "platform/services/Device.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/Runtime.h"
#include "platform/store/PropertyList.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "view/LJView.h"

namespace {

// ---- The home-screen process stand-ins ----

class RandomCatalogue : public ljp::CatalogueBackend {
 public:
  // Refilled for each input. applications() returns a copy, so refilling it does not alter a list
  // already handed out.
  std::vector<ljp::CatalogueEntry> apps;
  bool icons{true};
  std::vector<ljp::CatalogueEntry> applications() override { return apps; }
  std::shared_ptr<const ljp::Image> icon(int, const std::u16string&) override {
    // Sixteen bytes make 2 x 2 pixels of four bytes each. The image is built once and shared by
    // all entries.
    static const auto image = std::make_shared<ljp::Image>(2, 2, std::vector<std::uint8_t>(16, 0xff));
    // With icons off every entry gets null, so the launcher also has to lay out entries that have
    // no picture.
    return icons ? image : nullptr;
  }
};

// Answers the interface orientation, as the home screen's objects do.
class OrientationSource : public ljp::Object {
 public:
  long orientation{1};
  long integerFor(std::string_view selector) override {
    return selector == "activeInterfaceOrientation" ? orientation : 0;
  }
  std::shared_ptr<ljp::Object> objectFor(std::string_view selector) override {
    // Null until startProcess has set self, because locking an empty weak pointer yields nothing.
    return selector == "pluginUserAgent" ? self.lock() : nullptr;
  }
  // Weak, since a strong pointer to itself would be a cycle that keeps the object alive for good.
  std::weak_ptr<OrientationSource> self;
};

// State that outlives a single input. The launcher is started once per process, so its backends
// stay the same objects and only their contents change between inputs.
struct Process {
  std::string prefsPath;
  std::shared_ptr<RandomCatalogue> catalogue = std::make_shared<RandomCatalogue>();
  std::shared_ptr<OrientationSource> orientation = std::make_shared<OrientationSource>();
  // Appended to by the launch handler and emptied by resetProcess. Within an input it only grows,
  // so the difference in size across a step is the number of launches in that step.
  std::vector<std::u16string> launches;
};

Process& process() {
  // Never deleted, so the exit handler that removes the folder can still read prefsPath whatever
  // the order of static destruction.
  static Process* p = new Process;
  return *p;
}

void startProcess() {
  auto& p = process();
  // The store is written durably (with fsync) at every input; in memory that costs nothing.
  std::string pattern = "/dev/shm/lj-gesture-fuzz-XXXXXX";
  // mkdtemp replaces the X characters inside pattern itself, so afterwards the string holds the
  // real folder name.
  if (!::mkdtemp(pattern.data())) {
    pattern = "/tmp/lj-gesture-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
  }
  p.prefsPath = pattern + "/prefs.plist";
  // atexit takes a plain function, so the lambda captures nothing and finds the path through
  // process(). The error code overload keeps a failed removal from throwing during exit.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(process().prefsPath).parent_path(), ec);
  });
  ljp::Paths::setOverride(lj::kPreferencesPath, p.prefsPath);
  ljp::Screen::configureMainScreen(ljp::Size{375, 667});
  ljp::Device::currentDevice().setSystemVersion(u"12.4");
  ljp::Device::currentDevice().setUserInterfaceIdiom(ljp::kUserInterfaceIdiomPhone);
  ljp::setUnameMachine(std::string("iPhone9,3"));
  ljp::setLogSink([](const std::string&) {});
  ljp::ApplicationList::sharedApplicationList().setBackend(p.catalogue);
  // Must be set before the launcher asks for pluginUserAgent, which answers through this pointer.
  p.orientation->self = p.orientation;
  auto source = p.orientation;
  // Both names yield the same object, so a single change to its orientation is seen whichever way
  // the launcher asks.
  for (const char* name : {"SpringBoard", "SBUserAgent"})
    ljp::Runtime::registerClass(name,
                                std::make_shared<ljp::FunctionRuntimeClass>([source] { return source; }));
  auto& center = ljp::NotificationCenter::localCenter();
  // The observer has to be registered before the post below, which is what starts the launcher. By
  // then the store path, screen, device and classes are already in place.
  center.addObserver(nullptr, letterjumpStartupCallback, ljp::kApplicationDidFinishLaunchingNotification,
                     nullptr, ljp::kNotificationSuspensionBehaviorCoalesce);
  center.postNotification(ljp::kApplicationDidFinishLaunchingNotification);
}

// Every input starts from a closed overlay, no finger on the glass and nothing due on the main queue.
void resetProcess() {
  auto& p = process();
  // The order matters: the overlay closes first, then the touch state is reset and the handler
  // installed anew, then queued work runs out. The advance is 120 times the longest kWait step,
  // 3600 against 30 thousand million. Launches are cleared last, so nothing that happens on the
  // way counts towards the next input.
  if (auto controller = LetterjumpController::existingInstanceForTesting()) controller->deactivate();
  auto& application = ljp::Application::sharedApplication();
  application.resetForTesting();
  application.setLaunchHandler([](const std::u16string& id, bool) { process().launches.push_back(id); });
  ljp::MainQueue::main().advance(3600'000'000'000LL);
  p.launches.clear();
}

// ---- Choosing inputs ----

std::u16string identifierFor(FuzzedDataProvider& in) {
  // 0 to 11 give com.example.appa to com.example.appl, and 12 gives an empty identifier. With so
  // few values, catalogue entries, recents, favourites and blacklist keys often coincide, and
  // duplicates are common.
  const int n = in.ConsumeIntegralInRange(0, 12);
  return n == 12 ? std::u16string() : u"com.example.app" + std::u16string(1, char16_t(u'a' + n));
}

// The fixed list covers the awkward cases for sorting by letter: empty, leading space, digit,
// symbol, accents, characters outside the basic plane and an unpaired surrogate.
std::u16string nameFor(FuzzedDataProvider& in) {
  static const char16_t* const kNames[] = {
      u"Alpha",      u"alpha",     u"Beta",       u"Ärger",  u"ßtraße", u"\U0001F600 Smile",
      u"\U0001F3A7", u"1Password", u"#hash",      u" Space", u"",       u"Zed",
      u"Émile",      u"ÿ",         u"\xD800lone", u"Omega",  u"日本",   u"Zürich"};
  return kNames[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)];
}

void writeStore(FuzzedDataProvider& in) {
  auto& p = process();
  // 0 leaves no file, 1 leaves a broken one, and the other four values write a well-formed store.
  const int kind = in.ConsumeIntegralInRange(0, 5);
  if (kind == 0) {
    std::filesystem::remove(p.prefsPath);
    return;
  }
  if (kind == 1) {
    FILE* f = std::fopen(p.prefsPath.c_str(), "wb");
    if (f) {
      // The text stops inside a key element, so the launcher meets a store that cannot be parsed.
      std::fputs("<plist><dict><key>sideMode", f);
      std::fclose(f);
    }
    return;
  }
  ljp::PlistDictionary prefs;
  // The first draw decides whether the key is present and the second gives its value, so missing
  // keys are tried as well as both settings.
  for (const char16_t* key :
       {u"favouritesHidden", u"recentsHidden", u"showCursor", u"showClose", u"useAnimation",
        u"groupNonStandardLetters", u"whiteTheme", u"showBundleIdentifiers"})
    if (in.ConsumeBool()) prefs.set(key, ljp::PlistValue::boolean(in.ConsumeBool()));
  // The range reaches below zero and up to 3, so the launcher must cope with whatever mode number
  // it finds.
  for (const char16_t* key : {u"sideMode", u"favouritesGridMode", u"recentsGridMode"})
    if (in.ConsumeBool()) prefs.set(key, ljp::PlistValue::integer(in.ConsumeIntegralInRange(-1, 3)));
  ljp::PlistArray recents;
  for (int i = in.ConsumeIntegralInRange(0, 12); i > 0; --i)
    recents.push_back(ljp::PlistValue::string(identifierFor(in)));
  // The list was drawn whether or not it is stored. It may be empty, hold the same identifier
  // twice or hold an empty one.
  if (in.ConsumeBool()) prefs.set(u"LJRecents", ljp::PlistValue::array(std::move(recents)));
  for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i)
    prefs.set((in.ConsumeBool() ? u"LJFavourite-" : u"LJBlacklist-") + identifierFor(in),
              ljp::PlistValue::boolean(true));
  ljp::PropertyListFile::writeAtomically(p.prefsPath, *ljp::PlistValue::dictionary(std::move(prefs)),
                                         in.ConsumeBool() ? ljp::PlistFormat::Binary : ljp::PlistFormat::Xml);
}

// Every view of the shown launcher, back to front, with its frame in screen points.
void collectFrames(const std::shared_ptr<ljp::View>& view, std::vector<ljp::Rect>* out) {
  if (!view) return;
  // Two opposite corners are converted instead of an origin and a size, so any scaling or turning
  // between view and screen is taken in.
  const ljp::Point a = view->convertPointToView(view->bounds().origin, nullptr);
  const ljp::Size s = view->bounds().size;
  const ljp::Point b =
      view->convertPointToView({view->bounds().x() + s.width, view->bounds().y() + s.height}, nullptr);
  // Converted corners may come out swapped. For example (10, 50) and (40, 20) give origin (10, 20)
  // and size 30 x 30.
  out->push_back(
      ljp::makeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)));
  // The walk goes over a copy of the list, whose shared pointers hold the subviews during the
  // recursion.
  for (const auto& sub : std::vector<std::shared_ptr<ljp::View>>(view->subviews())) collectFrames(sub, out);
}

// A point inside a view, exactly on one of its edges (the left and top belong to it, the right and bottom
// do not), just outside it, or anywhere on or off the screen.
ljp::Point pointFor(FuzzedDataProvider& in) {
  std::vector<ljp::Rect> frames;
  // With no controller or no view the list stays empty, and the point is then drawn from the whole
  // range below.
  if (auto controller = LetterjumpController::existingInstanceForTesting())
    collectFrames(controller->ljv(), &frames);
  const int kind = in.ConsumeIntegralInRange(0, 3);
  if (frames.empty() || kind == 0)
    return {in.ConsumeIntegralInRange(-20, 420) + 0.5 * in.ConsumeBool(),
            in.ConsumeIntegralInRange(-20, 700) + 0.5 * in.ConsumeBool()};
  const ljp::Rect r = frames[in.ConsumeIntegralInRange<std::size_t>(0, frames.size() - 1)];
  // Eighths hit both edges exactly. For a frame at x 40 and 80 wide, 0/8 gives 40, 4/8 gives 80
  // and 8/8 gives 120, the right edge.
  const double fx = in.ConsumeIntegralInRange(0, 8) / 8.0, fy = in.ConsumeIntegralInRange(0, 8) / 8.0;
  ljp::Point p{r.x() + fx * r.width(), r.y() + fy * r.height()};
  // Half a point steps across an edge: from a right edge at 120, 119.5 lies inside and 120.5
  // outside. Kind 1 keeps the point as computed.
  if (kind == 2) p.x += in.ConsumeBool() ? -0.5 : 0.5;
  if (kind == 3) p.y += in.ConsumeBool() ? -0.5 : 0.5;
  return p;
}

// ---- The checks ----

[[noreturn]] void broken(const char* promise, int step) {
  // The abort is what makes libFuzzer save the input; the step number tells how far into it the
  // promise failed.
  std::fprintf(stderr, "gesture fuzzer: step %d: %s\n", step, promise);
  std::abort();
}

std::size_t shownOverlayCount() {
  std::size_t shown = 0;
  // Hidden windows are passed over, so an overlay that still exists but is closed does not count.
  for (const auto& window : ljp::Window::allWindows())
    if (!window->isHidden() && std::string_view(window->className()) == "LJWindow") ++shown;
  return shown;
}

// Reads the file rather than the launcher's memory, so the checks see what was really stored. A
// missing store, a missing key or a value that is not an array gives an empty list, and items that
// are not strings are skipped.
std::vector<std::u16string> storedRecents() {
  std::vector<std::u16string> out;
  auto prefs = ljp::PropertyListFile::readDictionary(process().prefsPath);
  auto value = prefs ? prefs->get(u"LJRecents") : nullptr;
  if (const auto* list = value ? value->as<ljp::PlistArray>() : nullptr)
    for (const auto& item : *list)
      if (const auto* text = item ? item->as<std::u16string>() : nullptr) out.push_back(*text);
  return out;
}

bool contains(const std::vector<std::u16string>& list, const std::u16string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Ties the sublist to the two content panels: while it is shown both are dimmed and frozen, and
// while it is hidden both are fully opaque and live.
void checkView(const std::shared_ptr<LJView>& view, int step) {
  if (!view) return;
  const auto sublist = view->alphabetPanelSublist();
  const auto recent = view->recentPanel();
  const auto favourites = view->favouritesPanel();
  if (sublist && recent && favourites) {
    const bool hidden = sublist->isHidden();
    const double alpha = hidden ? 1.0 : 0.1;
    // Compared exactly, so a panel left partway between 0.1 and 1.0 after a step also fails.
    if (recent->alpha() != alpha || favourites->alpha() != alpha)
      broken(hidden ? "sublist hidden but a content panel dimmed"
                    : "sublist shown but a content panel not dimmed",
             step);
    // Frozen must be the opposite of hidden, so equal values are the failure.
    if (recent->isFrozen() == hidden || favourites->isFrozen() == hidden)
      broken(hidden ? "sublist hidden but a content panel frozen"
                    : "sublist shown but a content panel not frozen",
             step);
  }
  for (const auto& list : {view->alphabetPanel(), sublist, recent, favourites}) {
    const auto touched = list ? list->currentlyTouchedPanel() : nullptr;
    // A highlight must not outlive its entry's place in the list, for instance when the entries
    // are replaced under a resting finger.
    if (touched && touched->superview() != list) broken("a highlighted entry outside its list", step);
  }
}

// ---- One input ----

enum Step { kActivate, kDeactivate, kDown, kMove, kUp, kCancel, kWait, kOrientation, kUpdate, kStepKinds };

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startProcess();
  return 0;
}

// Closes what the previous input left, fills catalogue, orientation and store, then plays steps
// drawn from the remaining bytes and checks the promises after each one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  auto& p = process();
  resetProcess();
  p.catalogue->apps.clear();
  for (int i = in.ConsumeIntegralInRange(0, 24); i > 0; --i)
    p.catalogue->apps.push_back({identifierFor(in), nameFor(in)});
  p.catalogue->icons = in.ConsumeBool();
  p.orientation->orientation = in.ConsumeIntegralInRange(0, 5);
  writeStore(in);

  auto& application = ljp::Application::sharedApplication();
  auto& activator = ljp::Activator::sharedInstance();
  // Ends after 64 steps or when the bytes run out, since a spent provider would only repeat the
  // lowest value of each range.
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    const auto kind = static_cast<Step>(in.ConsumeIntegralInRange<int>(0, kStepKinds - 1));
    const std::size_t launchesBefore = p.launches.size();
    std::vector<std::u16string> recentsBefore;
    // Read before the touch is sent, because the launch itself changes the store. Other kinds may
    // not launch, so they are spared the file read.
    if (kind == kUp || kind == kCancel) recentsBefore = storedRecents();
    switch (kind) {
      case kActivate:
        activator.sendActivationEvent(lj::kListenerName);
        break;
      case kDeactivate: {
        // Sampled before the event, which may close the overlay; the return value must tell
        // whether there was one to close.
        const bool shown = shownOverlayCount() > 0;
        if (activator.sendDeactivationEvent(lj::kListenerName) != shown)
          broken("a deactivation event reported wrongly", step);
        break;
      }
      case kDown:
        application.sendTouch(ljp::TouchPhase::Began, pointFor(in));
        break;
      case kMove:
        // Touches are not kept in a sensible order: moves, lifts and cancels also come with no
        // finger down, and a second down may follow the first.
        application.sendTouch(ljp::TouchPhase::Moved, pointFor(in));
        break;
      case kUp:
        application.sendTouch(ljp::TouchPhase::Ended, pointFor(in));
        break;
      case kCancel:
        application.sendTouch(ljp::TouchPhase::Cancelled, pointFor(in));
        break;
      case kWait: {
        static const std::int64_t kWaits[] = {1'000'000, 100'000'000, 250'000'000, 1'000'000'000,
                                              30'000'000'000};
        ljp::MainQueue::main().advance(
            kWaits[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kWaits) - 1)]);
        break;
      }
      case kOrientation:
        p.orientation->orientation = in.ConsumeIntegralInRange(0, 5);
        break;
      case kUpdate:
        if (auto controller = LetterjumpController::existingInstanceForTesting()) controller->needAppUpdate();
        break;
      case kStepKinds:
        // Not reached, as the draw stops at kStepKinds - 1.
        break;
    }

    const std::size_t launched = p.launches.size() - launchesBefore;
    if (launched > 1) broken("more than one launch for one lift", step);
    if (launched == 1) {
      if (kind != kUp && kind != kCancel) broken("a launch without a lift", step);
      if (shownOverlayCount() != 0) broken("a launch left the overlay open", step);
      // Exactly one launch was added in this step, so the last element is the one it made.
      const std::u16string& id = p.launches.back();
      const auto recents = storedRecents();
      // The store keeps an identifier it already holds in its place; a new one goes last. An application
      // without an identifier has nothing to remember.
      if (!id.empty() && (!contains(recents, id) || (!contains(recentsBefore, id) && recents.back() != id)))
        broken("a launch not recorded last in the stored recents", step);
    }
    // Checked after each step, whether or not it launched anything.
    if (shownOverlayCount() > 1) broken("more than one overlay shown", step);
    if (auto controller = LetterjumpController::existingInstanceForTesting())
      checkView(controller->ljv(), step);
  }
  return 0;
}
