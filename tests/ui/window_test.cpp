// Window sizes, screen modes, closing and the open windows list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>

#include "platform/core/exceptions.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/test_hooks.h"
#include "ui_fixture.h"

namespace {

using platform::Window;
using uitest::RecordingWindow;

// Inherits the UiTest fixture unchanged, so each test starts with a reset desktop and no
// screen-size override, and ends with every open window closed and posted work run.
class WindowTest : public uitest::UiTest {};

// Builds a bar with one File menu holding a Close item bound to Cmd+W; tests attach it so the
// top-level window has a menu bar above the content, which is what gives the content a positive y
// offset.
std::shared_ptr<platform::MenuBar> SmallBar() {
  auto bar = std::make_shared<platform::MenuBar>();
  auto file = std::make_shared<platform::MenuItem>();
  file->Name("FileMenu");
  file->Text("&File");
  auto close = std::make_shared<platform::MenuItem>();
  close->Name("FileClose");
  close->Text("Close");
  close->KeyboardShortcut("Cmd+W");
  file->Append(close);
  bar->Append(file);
  return bar;
}

// Create raises the four build events in this order before it returns; RecordingWindow's Layout
// makes the window visible, which is why the native top-level is shown and the new window is
// front-most.
TEST_F(WindowTest, BuildingRaisesTheEventsInOrderAndShowsTheWindow) {
  auto w = Window::Create<RecordingWindow>();
  EXPECT_EQ(w->events, (std::vector<std::string>{"Layout", "CreateControls", "AddMenuHandlers", "Open"}));
  EXPECT_TRUE(w->Visible());
  EXPECT_TRUE(platform::ContentWidget(*w)->window()->isVisible());
  EXPECT_EQ(Window::FrontWindow(), w);
}

// CreateControls throws partway through the build; the exception must reach the caller unchanged,
// the open windows list must stay empty and no message box may be recorded on the desktop.
TEST_F(WindowTest, AnExceptionWhileBuildingPassesToTheCreatorAndRegistersNothing) {
  struct Failing : RecordingWindow {
    void CreateControls() override { throw platform::NilObjectException("no control"); }
  };
  EXPECT_THROW(Window::Create<Failing>(), platform::NilObjectException);
  EXPECT_TRUE(Window::OpenWindows().empty());
  EXPECT_TRUE(testsupport::Desktop().calls.empty());
}

// A width and height set by code must read back exactly, both at once and after Settle has let the
// window system's geometry answers arrive.
TEST_F(WindowTest, ContentSizeIsExactAtOnceAndAfterTheWindowSystemAnswers) {
  auto w = Window::Create<RecordingWindow>();
  w->MenuBar(SmallBar());
  w->Width(800);
  w->Height(466);
  EXPECT_EQ(w->Width(), 800);
  EXPECT_EQ(w->Height(), 466);
  EXPECT_EQ(platform::ContentWidget(*w)->size(), QSize(800, 466));
  Settle();
  EXPECT_EQ(w->Width(), 800);
  EXPECT_EQ(w->Height(), 466);
  // The menu bar is not part of the content.
  EXPECT_EQ(platform::ContentWidget(*w)->size(), QSize(800, 466));
  // The content widget sits below the menu bar, so its y is the bar height, and the top-level is
  // that much taller than the content.
  EXPECT_GT(platform::ContentWidget(*w)->y(), 0);
  EXPECT_EQ(w->resized, 0) << "sizes set by code are no user resize";

  // A window system that answers late reports the sizes on the way, after the code moved on.
  QWidget* top = platform::ContentWidget(*w)->window();
  // The saved bar height builds the late answers below as top-level sizes: 640 x (466 + bar) is
  // the stale answer for the old height, and 640 x (376 + bar) is the answer for the new one.
  const int bar = platform::ContentWidget(*w)->y();
  w->Width(640);
  w->Height(376);
  // Both resize events reach the top-level after the code has already set 640 x 376; neither may
  // count as a user resize or overwrite the sizes that code set.
  for (QSize answered : {QSize(640, 466 + bar), QSize(640, 376 + bar)}) {
    QResizeEvent late(answered, top->size());
    QApplication::sendEvent(top, &late);
  }
  EXPECT_EQ(w->resized, 0);
  EXPECT_EQ(w->Width(), 640);
  EXPECT_EQ(w->Height(), 376);
}

// Each case sets a size and checks the clamp: 10 x 10 becomes 64 x 64, 40000 x 50000 becomes 32000
// x 32000, and 300 x 200 lies within range and stays.
TEST_F(WindowTest, SizesAreHeldWithinTheLimits) {
  auto w = Window::Create<RecordingWindow>();
  struct Case {
    int32_t width, height, want_w, want_h;
  } cases[] = {{10, 10, 64, 64}, {40000, 50000, 32000, 32000}, {300, 200, 300, 200}};
  for (const auto& c : cases) {
    w->Width(c.width);
    w->Height(c.height);
    EXPECT_EQ(w->Width(), c.want_w) << c.width;
    EXPECT_EQ(w->Height(), c.want_h) << c.height;
  }
  // Raising the minimum above the current width of 300 widens the window to 500; a later user
  // resize to 100 x 100 then keeps the width at 500 but allows the height of 100.
  w->MinWidth(500);
  EXPECT_EQ(w->Width(), 500) << "a larger minimum grows the window";
  platform::test_hooks::SimulateUserResize(*w, 100, 100);
  EXPECT_EQ(w->Width(), 500);
  EXPECT_EQ(w->Height(), 100);
}

// Changes made by code, such as setting the width or hiding and showing the menu bar, must not
// raise Resized; only the simulated user resize and a resize of the top-level from outside the
// code do.
TEST_F(WindowTest, ResizedComesOnlyFromTheUser) {
  auto w = Window::Create<RecordingWindow>();
  w->MenuBar(SmallBar());
  Settle();
  w->Width(700);
  w->MenuBarVisible(false);
  w->MenuBarVisible(true);
  Settle();
  EXPECT_EQ(w->resized, 0);

  platform::test_hooks::SimulateUserResize(*w, 900, 500);
  EXPECT_EQ(w->resized, 1);
  ASSERT_EQ(w->resized_to.size(), 1u);
  EXPECT_EQ(w->resized_to[0], std::make_pair(900, 500)) << "the new size is in place when Resized runs";
  Settle();
  EXPECT_EQ(w->resized, 1) << "the window system's echo of the user's size is not a second resize";

  // A resize the window manager makes on its own (the user dragging the frame).
  QWidget* top = platform::ContentWidget(*w)->window();
  const int bar = platform::ContentWidget(*w)->y();
  // Resizing the top-level directly stands for a frame drag by the window manager; its size
  // includes the bar, so a height of 300 + bar gives a content height of 300.
  top->resize(820, 300 + bar);
  Settle();
  EXPECT_EQ(w->resized, 2);
  EXPECT_EQ(w->Width(), 820);
  EXPECT_EQ(w->Height(), 300);
}

// Hiding the menu bar must not let the content grow into the freed space: the content keeps 640 x
// 400 at the origin, both at once and after the window system answers.
TEST_F(WindowTest, MenuBarVisibilityKeepsTheContentSize) {
  auto w = Window::Create<RecordingWindow>();
  w->MenuBar(SmallBar());
  w->Width(640);
  w->Height(400);
  w->MenuBarVisible(false);
  EXPECT_EQ(platform::ContentWidget(*w)->geometry(), QRect(0, 0, 640, 400));
  Settle();
  EXPECT_EQ(w->Width(), 640);
  EXPECT_EQ(w->Height(), 400);
  EXPECT_EQ(platform::ContentWidget(*w)->geometry(), QRect(0, 0, 640, 400));
  w->MenuBarVisible(true);
  Settle();
  EXPECT_EQ(platform::ContentWidget(*w)->size(), QSize(640, 400));
  EXPECT_EQ(w->resized, 0);
}

// With the screen size overridden to 1280 x 1024, full screen reports that size at once; leaving
// it restores the 700 x 420 window-mode size, and neither step raises Resized.
TEST_F(WindowTest, FullScreenGivesTheScreenSizeAtOnceAndRestores) {
  platform::test_hooks::OverrideScreenSize(1280, 1024);
  auto w = Window::Create<RecordingWindow>();
  w->MenuBar(SmallBar());
  w->Width(700);
  w->Height(420);
  w->FullScreen(true);
  EXPECT_TRUE(w->FullScreen());
  EXPECT_EQ(w->Width(), 1280);
  EXPECT_EQ(w->Height(), 1024);
  w->MenuBarVisible(false);
  Settle();
  EXPECT_EQ(w->Width(), 1280);
  EXPECT_EQ(w->Height(), 1024);
  w->FullScreen(false);
  w->MenuBarVisible(true);
  EXPECT_EQ(w->Width(), 700);
  EXPECT_EQ(w->Height(), 420);
  Settle();
  EXPECT_EQ(w->Width(), 700);
  EXPECT_EQ(w->Height(), 420);
  EXPECT_EQ(w->resized, 0) << "entering and leaving full screen is no user resize";
}

// A width set while in full screen is stored as the window-mode width: it reads 1280 until full
// screen ends, then 300.
TEST_F(WindowTest, WidthSetInFullScreenIsTheWindowModeWidth) {
  platform::test_hooks::OverrideScreenSize(1280, 1024);
  auto w = Window::Create<RecordingWindow>();
  w->FullScreen(true);
  w->Width(300);
  EXPECT_EQ(w->Width(), 1280);
  w->FullScreen(false);
  EXPECT_EQ(w->Width(), 300);
}

// Close hides the top-level and raises Closing at once, removes the window from the open list and
// stops its timers; a second Close changes nothing.
TEST_F(WindowTest, CloseHidesAtOnceRaisesClosingOnceAndDestroysLater) {
  std::weak_ptr<RecordingWindow> weak;
  QPointer<QWidget> top;
  {
    auto w = Window::Create<RecordingWindow>();
    weak = w;
    top = platform::ContentWidget(*w)->window();
    auto& timer = w->NewTimer("T");
    timer.Mode(2);
    timer.Period(10);
    w->Close();
    EXPECT_TRUE(w->Closed());
    EXPECT_FALSE(top->isVisible());
    EXPECT_EQ(w->closing, 1);
    EXPECT_TRUE(Window::OpenWindows().empty());
    w->Close();
    EXPECT_EQ(w->closing, 1);

    // Every later call is harmless and changes nothing.
    w->Width(123);
    // After closing, setters and simulated input are ignored: the width reads 640 although 123 was
    // set, and the title stays empty.
    w->Title("after");
    w->Visible(true);
    w->FullScreen(true);
    platform::test_hooks::SimulateKey(*w, "a");
    platform::test_hooks::SimulateUserResize(*w, 300, 300);
    EXPECT_EQ(w->Width(), 640);
    EXPECT_EQ(w->Title(), "");
    EXPECT_FALSE(w->FullScreen());
    EXPECT_TRUE(w->keys.empty());
    EXPECT_EQ(w->resized, 0);
    // A timer of 60 ms fires after the window's own (10 ms) would have.
    bool later = false;
    // A 60 ms single shot waits well past the window timer's 10 ms period, so a timer still
    // running would have fired by the time it does.
    QTimer::singleShot(60, Qt::PreciseTimer, [&] { later = true; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return later; }));
    EXPECT_EQ(platform::test_hooks::TimesFired(timer), 0u) << "a closed window's timers stop";
    EXPECT_FALSE(weak.expired()) << "the test still holds it";
  }
  // Leaving the block drops the test's last shared_ptr; destruction happens later, so the loop
  // runs until both the window object and its top-level widget are gone.
  platform::ProcessEvents(2000, [&] { return weak.expired() && top.isNull(); });
  EXPECT_TRUE(weak.expired()) << "the framework lets the window go";
  EXPECT_TRUE(top.isNull()) << "its widgets are deleted";
}

TEST_F(WindowTest, TheCloseButtonClosesTheWindow) {
  auto w = Window::Create<RecordingWindow>();
  platform::ContentWidget(*w)->window()->close();
  EXPECT_TRUE(w->Closed());
  EXPECT_EQ(w->closing, 1);
}

// KeyDown closes its own window and then runs posted work; the window must stay alive until the
// handler returns, so the key can still be recorded on it.
TEST_F(WindowTest, AHandlerThatClosesItsWindowKeepsRunningOnALiveObject) {
  struct SelfClosing : RecordingWindow {
    bool KeyDown(const std::string& key) override {
      Close();
      testsupport::RunPostedWork();  // a nested wait must not release the window under us
      keys.push_back(key);
      return true;
    }
  };
  std::weak_ptr<SelfClosing> weak;
  {
    auto w = Window::Create<SelfClosing>();
    weak = w;
  }
  // The test keeps only a weak pointer, so the window is kept alive here by the framework and not
  // by the test.
  platform::test_hooks::SimulateKey(*weak.lock(), "x");
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(weak.lock()->keys, std::vector<std::string>{"x"});
  platform::ProcessEvents(2000, [&] { return weak.expired(); });
  EXPECT_TRUE(weak.expired());
}

// Windows are listed newest first, and making a window visible moves it to the front.
TEST_F(WindowTest, OpenWindowsAreListedFrontMostFirst) {
  auto a = Window::Create<RecordingWindow>();
  auto b = Window::Create<RecordingWindow>();
  EXPECT_EQ(Window::OpenWindows(), (std::vector<std::shared_ptr<Window>>{b, a}));
  a->Visible(true);  // showing brings it to the front
  EXPECT_EQ(Window::FrontWindow(), a);
  a->Close();
  EXPECT_EQ(Window::OpenWindows(), (std::vector<std::shared_ptr<Window>>{b}));
}

// Each key press reaches the top-level as a real Qt event; the window passes on one-character
// strings, maps the arrow keys to the control codes 0x1c to 0x1f, and does not deliver keys
// without text such as Shift or F5.
TEST_F(WindowTest, KeysArriveAsOneCharacterTexts) {
  auto w = Window::Create<RecordingWindow>();
  QWidget* top = platform::ContentWidget(*w)->window();
  struct Case {
    int key;
    QString text;
    std::string want;
  } cases[] = {
      {Qt::Key_Escape, QString(QChar(27)), "\x1b"},
      {Qt::Key_Left, {}, "\x1c"},
      {Qt::Key_Right, {}, "\x1d"},
      {Qt::Key_Up, {}, "\x1e"},
      {Qt::Key_Down, {}, "\x1f"},
      {Qt::Key_A, "a", "a"},
      {Qt::Key_1, "1", "1"},
      {Qt::Key_Space, " ", " "},
      {Qt::Key_Shift, {}, ""},
      {Qt::Key_F5, {}, ""},
  };
  for (const auto& c : cases) {
    w->keys.clear();
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    QApplication::sendEvent(top, &press);
    if (c.want.empty())
      EXPECT_TRUE(w->keys.empty()) << c.key;
    else
      EXPECT_EQ(w->keys, std::vector<std::string>{c.want}) << c.key;
  }
  w->keys.clear();
  // SimulateKey hands the strings straight to KeyDown, so the same codes arrive in the same order.
  for (const char* k : {"\x1b", "\x1c", "\x1f", "q"}) platform::test_hooks::SimulateKey(*w, k);
  EXPECT_EQ(w->keys, (std::vector<std::string>{"\x1b", "\x1c", "\x1f", "q"}));
}

// The title goes to the native top-level; with a back colour on, a grabbed pixel of the content is
// black, and with it off the pixel matches the palette's window colour.
TEST_F(WindowTest, TitleAndBackground) {
  auto w = Window::Create<RecordingWindow>();
  w->Title("Vidarno Player");
  EXPECT_EQ(platform::ContentWidget(*w)->window()->windowTitle(), "Vidarno Player");
  w->HasBackColor(true);
  w->BackColor(platform::RGB(0, 0, 0));
  Settle();
  QImage shot = platform::ContentWidget(*w)->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(0, 0, 0));
  w->HasBackColor(false);
  shot = platform::ContentWidget(*w)->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(5, 5)), platform::ContentWidget(*w)->palette().color(QPalette::Window));
}

// ControlNamed returns a reference to the registered control; an unknown name throws
// NilObjectException rather than returning null.
TEST_F(WindowTest, ControlNamedFindsRegisteredControlsOrRaisesNilObject) {
  auto w = Window::Create<RecordingWindow>();
  auto& label = w->NewControl<platform::StaticText>("StatusLabel");
  EXPECT_EQ(&w->ControlNamed("StatusLabel"), &label);
  EXPECT_THROW(w->ControlNamed("Nothing"), platform::NilObjectException);
}

}  // namespace
