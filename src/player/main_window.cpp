// Building the player window: its design values, its controls and the menu item accessors.
#include "player/main_window.h"

#include "platform/core/exceptions.h"
#include "platform/ui/color.h"
#include "player/menubar1.h"
#include "settings/settings.h"

namespace {

// Every control pointer stays null until CreateControls0 has run, so an accessor called earlier
// throws NilObjectException naming the control instead of dereferencing null. For example,
// Player() before the controls exist gives "No control named Player".
template <class T>
T& Require(T* control, const char* name) {
  if (control == nullptr) throw platform::NilObjectException(std::string("No control named ") + name);
  return *control;
}

const platform::Color kBlack = platform::RGB(0, 0, 0);
const platform::Color kWhite = platform::RGB(255, 255, 255);
const platform::Color kRed = platform::RGB(255, 0, 0);
constexpr const char* kLabelFont = "Helvetica, Arial";

}  // namespace

Main::Main() = default;

Main::~Main() {
  // A poster run still in progress holds only its own share, never this window: it is handed
  // off, not waited for, so that a decode or a fetch never holds up the event loop. A window
  // that closed normally has stopped it already.
  StopPosterFetch();
  // poster_thread_ is still null when the controls were never built, so a window destroyed before
  // CreateControls skips the detach.
  if (poster_thread_ != nullptr) poster_thread_->Detach();
}

// The design values. The menu bar is the program's single MenuBar1, shared with the application
// rather than built per window.
void Main::Layout() {
  MenuBar(GetMenuBar1());

  // The window starts at 640 by 400, and resizing is bounded between 64 and 32000 on each side.
  Placement = 0;
  Width(640);
  Height(400);
  MinWidth(64);
  MinHeight(64);
  MaxWidth(32000);
  MaxHeight(32000);
  Frame = 0;
  Composite = true;
  HasBackColor(true);
  BackColor(kBlack);
  Title("Vidarno Player");
  Visible(true);
  FullScreen(false);
  MenuBarVisible(true);
  CloseButton = true;
  Resizeable = true;
  // Live resizing is off while the window is being built. Open turns it on.
  LiveResize(false);
  MaximizeButton = true;
  MinimizeButton = true;
  BalloonHelp.clear();
  MacProcId = 0;
}

void Main::CreateControls() { CreateControls0(); }

// RoundRectangle1 must be made before StaticText1, which takes it as its parent. Each accessor's
// pointer is set right after its control or timer is made.
void Main::CreateControls0() {
  {
    auto& c = NewControl<platform::RoundRectangle>("RoundRectangle1");
    round_rectangle1_ = &c;
    c.Left(19);
    c.Top(14);
    c.Width(601);
    c.Height(343);
    c.Visible(true);
    c.Enabled(true);
    c.AutoDeactivate = true;
    c.HelpTag.clear();
    c.FillColor(kRed);
    c.BorderWidth(1);
    c.BorderColor(kBlack);
    c.OvalWidth(32);
    c.OvalHeight(32);
  }
  {
    auto& t = NewTimer("TCTimer");
    tc_timer_ = &t;
    t.Mode(0);
    t.Period(1000);
    // Timer and control events capture this. They are owned by the window through NewTimer and
    // NewControl, unlike the poster run.
    t.Action = [this] { TCTimer_Action(); };
  }
  {
    auto& c = NewControl<platform::StaticText>("StaticText1", round_rectangle1_);
    static_text1_ = &c;
    c.Left(28);
    c.Top(318);
    c.Width(154);
    c.Height(37);
    c.Visible(true);
    c.Enabled(true);
    c.AutoDeactivate = false;
    c.HelpTag.clear();
    c.Text(settings::kProductWebDomain);
    c.TextAlign(0);
    c.TextColor(kWhite);
    c.TextFont(kLabelFont);
    c.TextSize(24);
    c.Bold(false);
    c.Italic(false);
    c.Underline(false);
    c.MultiLine(false);
    c.DataSource.clear();
    c.DataField.clear();
  }
  {
    // The player starts hidden and does not play on its own. Its play, stop and open events go to
    // the window's handlers.
    auto& c = NewControl<platform::MoviePlayer>("Player");
    player_ = &c;
    c.Left(0);
    c.Top(0);
    c.Width(640);
    c.Height(376);
    c.LockLeft = true;
    c.LockTop = true;
    c.LockRight = true;
    c.LockBottom = true;
    c.Visible(false);
    c.AutoDeactivate = true;
    c.HelpTag.clear();
    c.AutoPlay = false;
    c.PlayerType = 1;
    c.Controller(2);
    c.Looping = false;
    c.Palindrome = false;
    c.AutoResize = false;
    c.Border = true;
    c.Speaker = true;
    c.HasStep = true;
    c.PlayEvent = [this] { Player_Play(); };
    c.StopEvent = [this] { Player_Stop(); };
    c.OpenEvent = [this] { Player_Open(); };
  }
  {
    auto& t = NewTimer("Timer1");
    timer1_ = &t;
    t.Mode(2);
    t.Period(1000);
    t.Action = [this] { Timer1_Action(); };
  }
  {
    auto& t = NewTimer("MouseTimer");
    mouse_timer_ = &t;
    t.Mode(1);
    t.Period(3000);
    t.Action = [this] { MouseTimer_Action(); };
  }
  {
    auto& t = NewThread("PosterThread");
    poster_thread_ = &t;
    t.Priority = 5;
    t.StackSize = 0;
    // The lambda captures its own copy of poster_, not this. The run then keeps the shared
    // PosterFetch alive after the destructor detaches the thread and the window is gone.
    poster_ = std::make_shared<PosterFetch>();
    t.RunEvent = [fetch = poster_] { PosterThread_Run(fetch); };
  }
  {
    auto& c = NewControl<platform::ImageWell>("ImageWell1");
    image_well1_ = &c;
    c.Left(8);
    c.Top(350);
    c.Width(32);
    c.Height(32);
    c.Visible(false);
    c.Enabled(true);
    c.AutoDeactivate = true;
    c.HelpTag.clear();
  }
  {
    auto& t = NewTimer("CopyrightTimer");
    copyright_timer_ = &t;
    t.Mode(0);
    t.Period(5000);
    t.Action = [this] { CopyrightTimer_Action(); };
  }
  {
    auto& c = NewControl<platform::StaticText>("StatusLabel");
    status_label_ = &c;
    c.Left(74);
    c.Top(363);
    c.Width(365);
    c.Height(24);
    c.Visible(true);
    c.Enabled(true);
    c.AutoDeactivate = false;
    c.HelpTag.clear();
    c.Text("");
    c.TextAlign(0);
    c.TextColor(kWhite);
    c.TextFont(kLabelFont);
    c.TextSize(13);
    c.Bold(true);
    c.Italic(false);
    c.Underline(false);
    c.MultiLine(true);
    c.DataSource.clear();
    c.DataField.clear();
    c.MouseDown = [this](int32_t x, int32_t y) { return StatusLabel_MouseDown(x, y); };
  }
}

// Runs after the controls exist. It reverses the LiveResize(false) from Layout and starts with the
// info line off.
void Main::Open() {
  LiveResize(true);
  showinfo = false;
}

// The click position is ignored and the handler always gives false.
bool Main::StatusLabel_MouseDown(int32_t /*x*/, int32_t /*y*/) { return false; }

// --- controls ---

platform::RoundRectangle& Main::RoundRectangle1() const {
  // Each control accessor returns a reference through Require, so a caller never receives a null
  // control.
  return Require(round_rectangle1_, "RoundRectangle1");
}
platform::Timer& Main::TCTimer() const { return Require(tc_timer_, "TCTimer"); }
platform::StaticText& Main::StaticText1() const { return Require(static_text1_, "StaticText1"); }
platform::MoviePlayer& Main::Player() const { return Require(player_, "Player"); }
platform::Timer& Main::Timer1() const { return Require(timer1_, "Timer1"); }
platform::Timer& Main::MouseTimer() const { return Require(mouse_timer_, "MouseTimer"); }
platform::Thread& Main::PosterThread() const { return Require(poster_thread_, "PosterThread"); }
platform::ImageWell& Main::ImageWell1() const { return Require(image_well1_, "ImageWell1"); }
platform::Timer& Main::CopyrightTimer() const { return Require(copyright_timer_, "CopyrightTimer"); }
platform::StaticText& Main::StatusLabel() const { return Require(status_label_, "StatusLabel"); }

// --- menu items ---

platform::MenuItem& Main::MenuItemNamed(const std::string& name) const {
  // Looks the name up in the window's current menu bar. It throws if the window has no bar or the
  // bar has no item of that name.
  auto bar = MenuBar();
  if (!bar) throw platform::NilObjectException("The window has no menu bar");
  auto item = bar->Find(name);
  if (!item) throw platform::NilObjectException("No menu item named " + name);
  return *item;
}

namespace {

// Converts through shared_from_this, so the typed pointer shares ownership with the bar's item. A
// class mismatch throws rather than returning null.
template <class T>
std::shared_ptr<T> As(platform::MenuItem& item) {
  auto typed = std::dynamic_pointer_cast<T>(item.shared_from_this());
  if (!typed)
    throw platform::NilObjectException("Menu item " + item.Name() + " is not of the expected class");
  return typed;
}

}  // namespace

// The accessor's own name, stringized, is the lookup key. Each accessor name must therefore match
// a row name in MenuBar1's tree, or the call throws.
#define VIDARNO_MENU_ITEM(Name) \
  std::shared_ptr<platform::MenuItem> Main::Name() const { return MenuItemNamed(#Name).shared_from_this(); }

VIDARNO_MENU_ITEM(HelpMenu)
VIDARNO_MENU_ITEM(HelpReportBug)
VIDARNO_MENU_ITEM(HelpLumetrixWebsite)
VIDARNO_MENU_ITEM(PlayerMenu)
VIDARNO_MENU_ITEM(PlayerShowInfo)
VIDARNO_MENU_ITEM(PlayerShowController)
VIDARNO_MENU_ITEM(UntitledItem1)
VIDARNO_MENU_ITEM(PlayerFullScreen)
VIDARNO_MENU_ITEM(PlayerOriginalSize)
VIDARNO_MENU_ITEM(PlayerHalfSize)
VIDARNO_MENU_ITEM(UntitledSeparator)
VIDARNO_MENU_ITEM(PlayerRewind)
VIDARNO_MENU_ITEM(PlayerFastForward)
VIDARNO_MENU_ITEM(PlayerReversePlay)
VIDARNO_MENU_ITEM(PlayerStop)
VIDARNO_MENU_ITEM(PlayerPlay)
VIDARNO_MENU_ITEM(EditMenu)
VIDARNO_MENU_ITEM(EditSelectAll)
VIDARNO_MENU_ITEM(UntitledMenu0)
VIDARNO_MENU_ITEM(EditClear)
VIDARNO_MENU_ITEM(EditPaste)
VIDARNO_MENU_ITEM(EditCopy)
VIDARNO_MENU_ITEM(EditCut)
VIDARNO_MENU_ITEM(FileMenu)
VIDARNO_MENU_ITEM(FileClose)
VIDARNO_MENU_ITEM(FileOpen)

#undef VIDARNO_MENU_ITEM

std::shared_ptr<platform::AppleMenuItem> Main::HelpAboutLumetrixPlayer() const {
  // Kept out of the macro because the item is built as an AppleMenuItem and is returned as that
  // class.
  return As<platform::AppleMenuItem>(MenuItemNamed("HelpAboutLumetrixPlayer"));
}

// The menu tree makes FileQuit a QuitMenuItem, so the cast succeeds unless that row's class
// changes.
std::shared_ptr<platform::QuitMenuItem> Main::FileQuit() const {
  return As<platform::QuitMenuItem>(MenuItemNamed("FileQuit"));
}
