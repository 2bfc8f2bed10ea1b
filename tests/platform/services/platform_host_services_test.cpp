// The host services: windows on the screen, activation events, classes by name, device, notifications,
// catalogue, log, images and text conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/Utf.h"
#include "platform/services/Activator.h"
#include "platform/services/AppCatalogue.h"
#include "platform/services/Device.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/Runtime.h"
#include "platform/toolkit/Image.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/ViewController.h"
#include "platform/toolkit/Window.h"

using namespace ljp;

namespace {

// Hands out the same object on every call, as a shared instance should.
class TestClass : public RuntimeClass {
 public:
  std::shared_ptr<Object> sharedInstance() override { return instance; }
  std::shared_ptr<Object> instance = std::make_shared<Object>();
};

}  // namespace

// Found by Runtime::classNamed through the dynamic symbol table, as the host finds a module's classes.
extern "C" __attribute__((visibility("default"))) ljp::RuntimeClass* ljp_class_LJPlatformTestExported() {
  // The caller gets a raw pointer, so the object must outlive the call; a function-local static is
  // built on the first lookup and stays until the process exits.
  static TestClass cls;
  return &cls;
}

TEST(HostServicesTest, WindowRegistryListsLiveWindowsByLevelThenCreationWithoutOwningThem) {
  auto a = Window::create(makeRect(0, 0, 10, 10));
  auto b = Window::create(makeRect(0, 0, 10, 10));
  auto c = Window::create(makeRect(0, 0, 10, 10));
  EXPECT_TRUE(a->isHidden());
  EXPECT_EQ(a->windowLevel(), kWindowLevelNormal);
  // Raising the level moves the oldest window to the end of the list, which runs from the lowest
  // level to the highest. b and c share a level and stay in creation order.
  a->setWindowLevel(kWindowLevelStatusBar + 60000000.0);
  EXPECT_EQ(Window::allWindows(), (std::vector{b, c, a}));
  b->setWindowLevel(-1);
  // This was the last owner of c, so the window is gone from the next list; a registry that owned
  // its windows would still show it.
  c.reset();
  EXPECT_EQ(Window::allWindows(), (std::vector{b, a}));
  // The newest window still comes before a, because level counts before creation: b is at -1, d at
  // the normal level and a far above.
  auto d = Window::create(makeRect(0, 0, 10, 10));
  EXPECT_EQ(Window::allWindows(), (std::vector{b, d, a}));
}

TEST(HostServicesTest, WindowRegistrySubclassesRegisterThemselves) {
  class OverlayWindow : public Window {
   public:
    using Window::Window;
    // Registration is a separate step after make_shared, since constructing a window does not list
    // it. A subclass with its own factory has to make this call itself.
    static std::shared_ptr<OverlayWindow> make() {
      auto w = std::make_shared<OverlayWindow>(makeRect(0, 0, 1, 1));
      w->registerWithScreen();
      w->registerWithScreen();  // once is enough
      return w;
    }
  };
  auto plain = std::make_shared<Window>(makeRect(0, 0, 1, 1));  // not registered: made without create
  auto overlay = OverlayWindow::make();
  // Holds one entry although overlay was registered twice, and leaves out plain, which is alive
  // but was never registered.
  EXPECT_EQ(Window::allWindows(), (std::vector<std::shared_ptr<Window>>{overlay}));
}

namespace {

// Counts what the activator delivers and lets a test choose the answer to a deactivation or run
// code in the middle of an activation.
class ScriptedListener : public ActivationListener {
 public:
  bool handleDeactivation = false;
  int activations = 0;
  int deactivations = 0;
  std::function<void()> onActivate;
  void activatorReceiveEvent(Activator* activator, ActivationEvent* event) override {
    ++activations;
    EXPECT_EQ(activator, &Activator::sharedInstance());
    // ASSERT_NE leaves the function when it fails, so the event is not dereferenced when null.
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(event->isHandled());
    if (onActivate) onActivate();
  }
  void activatorReceiveDeactivateEvent(Activator*, ActivationEvent* event) override {
    ++deactivations;
    event->setHandled(handleDeactivation);
  }
};

}  // namespace

TEST(HostServicesTest, ActivatorDeliversEventsByNameAndReportsTheHandledFlag) {
  auto& activator = Activator::sharedInstance();
  // The activator is shared by the whole process, so listeners are cleared before the test and
  // again at its end.
  activator.resetForTesting();
  EXPECT_FALSE(activator.sendActivationEvent("com.example.listener"));
  EXPECT_FALSE(activator.sendDeactivationEvent("com.example.listener"));

  auto listener = std::make_shared<ScriptedListener>();
  activator.registerListener(listener, "com.example.listener");
  EXPECT_EQ(activator.listenerForName("com.example.listener"), listener);
  EXPECT_EQ(activator.listenerForName("other"), nullptr);
  // True although the listener leaves the event unhandled: an activation reports that a listener
  // received it. A deactivation instead returns the handled flag, which is why the same listener
  // gives false and then true below.
  EXPECT_TRUE(activator.sendActivationEvent("com.example.listener"));
  EXPECT_EQ(listener->activations, 1);

  EXPECT_FALSE(activator.sendDeactivationEvent("com.example.listener"));
  listener->handleDeactivation = true;
  EXPECT_TRUE(activator.sendDeactivationEvent("com.example.listener"));
  EXPECT_EQ(listener->deactivations, 2);
  activator.resetForTesting();
}

TEST(HostServicesTest, ActivatorKeepsItsListenerAliveAndLetsItBeReplacedDuringDelivery) {
  auto& activator = Activator::sharedInstance();
  activator.resetForTesting();
  auto first = std::make_shared<ScriptedListener>();
  std::weak_ptr<ScriptedListener> weakFirst = first;
  activator.registerListener(first, "name");
  // The activator now holds the only strong reference, and the test watches the listener through
  // weakFirst.
  first.reset();
  EXPECT_FALSE(weakFirst.expired());  // the service holds its listeners

  auto second = std::make_shared<ScriptedListener>();
  // The temporary from lock() ends with this statement, so setting the callback adds no lasting
  // owner.
  weakFirst.lock()->onActivate = [&] {
    activator.registerListener(second, "name");  // drops the running listener's last owner
    // The callback is stored inside the listener being replaced, so the delivery must hold a
    // reference of its own until it returns. Without it, the running function would be destroyed
    // under itself. After the send, weakFirst has expired.
    EXPECT_FALSE(weakFirst.expired());
  };
  EXPECT_TRUE(activator.sendActivationEvent("name"));
  EXPECT_TRUE(weakFirst.expired());
  EXPECT_EQ(activator.listenerForName("name"), second);
  activator.resetForTesting();
}

TEST(HostServicesTest, RuntimeFindsRegisteredThenExportedClassesByName) {
  Runtime::resetForTesting();
  EXPECT_EQ(Runtime::classNamed("SpringBoard"), nullptr);
  EXPECT_EQ(Runtime::classNamed(""), nullptr);

  auto instance = std::make_shared<Object>();
  // The class returns whatever the function gives, here the captured object, so the pointer
  // comparison below shows that it is passed on unchanged.
  Runtime::registerClass("SpringBoard",
                         std::make_shared<FunctionRuntimeClass>([instance] { return instance; }));
  auto* cls = Runtime::classNamed("SpringBoard");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->sharedInstance(), instance);
  // Registering null takes the name out again.
  Runtime::registerClass("SpringBoard", nullptr);
  EXPECT_EQ(Runtime::classNamed("SpringBoard"), nullptr);

  // Nothing registered this name; the lookup finds the exported function whose symbol is
  // ljp_class_ followed by the class name.
  auto* exported = Runtime::classNamed("LJPlatformTestExported");
  ASSERT_NE(exported, nullptr);
  EXPECT_NE(exported->sharedInstance(), nullptr);
  EXPECT_EQ(Runtime::classNamed("LJPlatformTestExported(void)"), nullptr);  // not a class name
  EXPECT_EQ(Runtime::classNamed("LJPlatformTestMissing"), nullptr);
}

TEST(HostServicesTest, DeviceSystemVersionReadsItsLeadingDecimalNumber) {
  struct Case {
    std::u16string version;
    float expected;
  };
  // Parsing takes the longest leading number and ignores the rest: 10.3.1 stops at the second dot
  // and gives 10.3, and 11beta gives 11. A leading space is skipped and an exponent counts, so 1e1
  // is 10, but 1e has no exponent digits and gives 1. Text that doesn't start with a number gives
  // 0.
  const Case cases[] = {
      {u"10.3.1", 10.3f}, {u"8.4", 8.4f},  {u"", 0.0f},   {u"abc", 0.0f},     {u"11", 11.0f},
      {u"12.4", 12.4f},   {u" 9.0", 9.0f}, {u"9.", 9.0f}, {u".5", 0.5f},      {u"-1.5x", -1.5f},
      {u"1e1", 10.0f},    {u"1e", 1.0f},   {u".", 0.0f},  {u"11beta", 11.0f},
  };
  auto& device = Device::currentDevice();
  for (const auto& c : cases) {
    device.setSystemVersion(c.version);
    EXPECT_EQ(device.systemVersionFloat(), c.expected) << ljp::utf8FromUtf16(c.version);
  }
  // The device is shared, so the last version of the table would otherwise stay set for later
  // tests.
  device.setSystemVersion(u"12.4");
}

TEST(HostServicesTest, DeviceUnameMachineIsTheRealOneUnlessSet) {
  // The machine name differs between hosts, so it is read first and used as the expected value
  // once the setting is removed.
  auto real = unameMachine();
  EXPECT_FALSE(real.empty());
  setUnameMachine("iPhone10,3");
  EXPECT_EQ(unameMachine(), "iPhone10,3");
  setUnameMachine(std::nullopt);
  EXPECT_EQ(unameMachine(), real);
}

namespace {

// Observers are plain functions that can't capture anything, so they reach the test's list through
// this pointer. It must be set before a post and cleared before the list goes out of scope.
std::vector<std::string>* postedTo = nullptr;

// The observer pointer is the address of a label string, which has to stay alive as long as it is
// registered.
void recordPost(NotificationCenter*, void* observer, const std::string& name, const void*, const void*) {
  postedTo->push_back(*static_cast<std::string*>(observer) + ":" + name);
}

// Changes the observer list from inside a delivery, which the center has to withstand.
void removeSelf(NotificationCenter* center, void* observer, const std::string& name, const void*,
                const void*) {
  postedTo->push_back("self-removing");
  center->removeObserver(observer, name);
}

}  // namespace

TEST(HostServicesTest, NotificationCenterCallsMatchingObserversInOrder) {
  std::vector<std::string> posted;
  postedTo = &posted;
  NotificationCenter center;
  std::string first = "first", second = "second", filtered = "filtered";
  int poster = 0, otherPoster = 0;
  center.addObserver(&first, recordPost, kApplicationDidFinishLaunchingNotification, nullptr,
                     kNotificationSuspensionBehaviorCoalesce);
  center.addObserver(&filtered, recordPost, "N", &poster, kNotificationSuspensionBehaviorCoalesce);
  center.addObserver(&second, recordPost, kApplicationDidFinishLaunchingNotification, nullptr,
                     kNotificationSuspensionBehaviorCoalesce);
  center.addObserver(nullptr, removeSelf, "N", nullptr, kNotificationSuspensionBehaviorCoalesce);

  center.postNotification(kApplicationDidFinishLaunchingNotification);
  // filtered accepts only &poster and skips this post. The self-removing observer was added with a
  // null object, which matches any poster, so it runs here and takes itself out. The next post
  // therefore reaches filtered alone.
  center.postNotification("N", &otherPoster);
  center.postNotification("N", &poster);
  EXPECT_EQ(posted, (std::vector<std::string>{"first:UIApplicationDidFinishLaunchingNotification",
                                              "second:UIApplicationDidFinishLaunchingNotification",
                                              "self-removing", "filtered:N"}));
  // Removal goes by the observer's address, so second stays registered for the same notification
  // and still gets the next post.
  center.removeObserver(&first, "");
  posted.clear();
  center.postNotification(kApplicationDidFinishLaunchingNotification);
  EXPECT_EQ(posted, std::vector<std::string>{"second:UIApplicationDidFinishLaunchingNotification"});
  postedTo = nullptr;
}

namespace {

class FakeCatalogue : public CatalogueBackend {
 public:
  std::vector<CatalogueEntry> applications() override { return {{u"com.a", u"A"}, {u"com.b", u"B"}}; }
  std::shared_ptr<const Image> icon(int size, const std::u16string& identifier) override {
    if (identifier != u"com.a") return nullptr;
    // The pixel data is left empty; Image fills the buffer to match the size, so only the
    // dimensions matter here.
    return std::make_shared<Image>(size, size, std::vector<std::uint8_t>{});
  }
};

}  // namespace

TEST(HostServicesTest, ApplicationListAsksTheBackendAndIsEmptyWithoutOne) {
  auto& list = ApplicationList::sharedApplicationList();
  list.setBackend(nullptr);
  EXPECT_TRUE(list.applicationsFilteredUsingPredicate()->empty());
  EXPECT_EQ(list.iconOfSize(59, u"com.a"), nullptr);
  list.setBackend(std::make_shared<FakeCatalogue>());
  // Dereferencing copies the list, so the checks below don't depend on how long the returned
  // pointer lives.
  auto apps = *list.applicationsFilteredUsingPredicate(nullptr);
  // Stops the test on a wrong count, as the lines below index the second entry.
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[1].identifier, u"com.b");
  EXPECT_EQ(apps[1].displayName, u"B");
  auto icon = list.iconOfSize(59, u"com.a");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), (Size{59, 59}));
  EXPECT_EQ(list.iconOfSize(59, u"com.b"), nullptr);
  list.setBackend(nullptr);
}

TEST(HostServicesTest, LogSendsUtf8LinesToTheSink) {
  std::vector<std::string> lines;
  setLogSink([&](const std::string& line) { lines.push_back(line); });
  log(u"init letterjump");
  log(std::u16string(u"caf\u00e9 \U0001F600"));
  log(std::string("Deactivate"));
  // The sink holds a reference to the local lines, so it must be removed before the test returns.
  setLogSink(nullptr);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"init letterjump", "caf\xC3\xA9 \xF0\x9F\x98\x80", "Deactivate"}));
}

namespace {

std::vector<std::string> decodedPaths;

std::shared_ptr<const Image> fakeDecoder(const std::string& path) {
  // Recorded before the result is decided, so a failed decode leaves a trace too.
  decodedPaths.push_back(path);
  if (path.find("missing") != std::string::npos) return nullptr;
  // 4 by 2 pixels at 4 bytes each make 32 bytes. At scale 2 the image measures 2 by 1 points, the
  // size the test expects.
  return std::make_shared<Image>(4, 2, std::vector<std::uint8_t>(32, 255), 2.0);
}

}  // namespace

TEST(HostServicesTest, ImageNamedImagesComeFromTheResourceFolderThroughTheDecoder) {
  EXPECT_EQ(Image::named("cursor"), nullptr);  // no folder, no decoder
  Image::setResourceFolder("res");
  EXPECT_EQ(Image::named("cursor"), nullptr);  // no decoder
  Image::setPngDecoder(fakeDecoder);
  auto image = Image::named("cursor");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), (Size{2, 1}));
  EXPECT_EQ(Image::named("missing"), nullptr);
  EXPECT_EQ(Image::named("../secret"), nullptr);
  EXPECT_EQ(Image::named(""), nullptr);
  // Only two names got as far as the decoder. A name that climbs out of the folder, like
  // ../secret, is turned down before any path is built from it and handed on.
  EXPECT_EQ(decodedPaths, (std::vector<std::string>{"res/cursor.png", "res/missing.png"}));
  Image::setPngDecoder(nullptr);
  Image::setResourceFolder("");
}

TEST(HostServicesTest, ImagePixelBufferAlwaysMatchesTheSize) {
  // 2 by 2 pixels need 16 bytes and only 4 are given; those are kept and the remaining 12 become
  // zero.
  Image shortData(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(shortData.rgba().size(), 16u);
  EXPECT_EQ(shortData.rgba()[0], 1);
  EXPECT_EQ(shortData.rgba()[15], 0);
  // A negative width is clamped to 0, which leaves no pixels whatever the height, and a scale of 0
  // becomes 1, so dividing pixels by scale stays defined.
  Image negative(-3, 5, std::vector<std::uint8_t>{}, 0);
  EXPECT_EQ(negative.pixelWidth(), 0);
  EXPECT_EQ(negative.scale(), 1.0);
  EXPECT_TRUE(negative.rgba().empty());
}

TEST(HostServicesTest, ScreenMainScreenSnapshotAndReduceTransparency) {
  ASSERT_NE(Screen::mainScreen(), nullptr);
  EXPECT_EQ(Screen::mainScreen()->bounds(), makeRect(0, 0, 375, 667));
  auto blank = Screen::snapshot();
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->size(), (Size{375, 667}));
  // Byte 3 is the alpha of the first pixel: without a provider the snapshot is a transparent image
  // the size of the screen.
  EXPECT_EQ(blank->rgba()[3], 0);

  Screen::configureMainScreen(Size{320, 480});
  EXPECT_EQ(Screen::mainScreen()->bounds(), makeRect(0, 0, 320, 480));
  Screen::configureMainScreen(std::nullopt);
  EXPECT_EQ(Screen::mainScreen(), nullptr);
  // With no screen the snapshot is an empty image rather than null, so callers may use the result
  // directly.
  EXPECT_EQ(Screen::snapshot()->size(), (Size{0, 0}));

  auto drawn = std::make_shared<Image>(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
  Screen::setSnapshotProvider([drawn] { return drawn; });
  // Compares pointers: the provider's image is returned as it is, without a copy or a fit to the
  // screen size.
  EXPECT_EQ(Screen::snapshot(), drawn);
  Screen::setSnapshotProvider(nullptr);
  // Screen and provider are process-wide, so the size checked at the start is put back for the
  // tests that follow.
  Screen::configureMainScreen(Size{375, 667});

  EXPECT_FALSE(isReduceTransparencyEnabled());
  setReduceTransparencyEnabled(true);
  EXPECT_TRUE(isReduceTransparencyEnabled());
  setReduceTransparencyEnabled(false);
}
