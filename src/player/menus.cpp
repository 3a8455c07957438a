// The window's menu bindings, its part of the enabling cycle, and its small menu commands.
//
// Enabled states and captions live in the one shared menu bar, so what a window sets here is
// what every window shows until the next enabling.

#include <memory>
#include <string>

#include "platform/core/desktop.h"
#include "platform/core/exceptions.h"
#include "player/main_window.h"
#include "settings/settings.h"

namespace {

// An item the window's bar lacks is a missing object, as the framework reports it.
platform::MenuItem& Existing(const std::shared_ptr<platform::MenuItem>& item) {
  if (!item) throw platform::NilObjectException("Menu item not found");
  return *item;
}

}  // namespace

void Main::AddMenuHandlers(platform::Window& w) {
  // Two names have no item in the bar (PlayerReframe, PlayerFittoScreen); they are bound all
  // the same, and no menu choice reaches them.
  w.AddMenuHandler("PlayerPlay", [this] { return PlayerPlay_Action(); });
  w.AddMenuHandler("PlayerStop", [this] { return PlayerStop_Action(); });
  w.AddMenuHandler("PlayerReversePlay", [this] { return PlayerReversePlay_Action(); });
  w.AddMenuHandler("PlayerFastForward", [this] { return PlayerFastForward_Action(); });
  w.AddMenuHandler("PlayerRewind", [this] { return PlayerRewind_Action(); });
  w.AddMenuHandler("HelpReportBug", [this] { return HelpReportBug_Action(); });
  w.AddMenuHandler("HelpLumetrixWebsite", [this] { return HelpLumetrixWebsite_Action(); });
  w.AddMenuHandler("PlayerFullScreen", [this] { return PlayerFullScreen_Action(); });
  w.AddMenuHandler("PlayerReframe", [this] { return PlayerReframe_Action(); });
  w.AddMenuHandler("FileClose", [this] { return FileClose_Action(); });
  w.AddMenuHandler("PlayerShowInfo", [this] { return PlayerShowInfo_Action(); });
  w.AddMenuHandler("PlayerShowController", [this] { return PlayerShowController_Action(); });
  w.AddMenuHandler("PlayerOriginalSize", [this] { return PlayerOriginalSize_Action(); });
  w.AddMenuHandler("PlayerFittoScreen", [this] { return PlayerFittoScreen_Action(); });
  w.AddMenuHandler("PlayerHalfSize", [this] { return PlayerHalfSize_Action(); });
}

void Main::EnableMenuItems() {
  // Only a window with a record enables anything; it never disables, and it does not look at
  // whether the film actually opened.
  if (currentvm == nullptr) return;

  Existing(PlayerStop()).Enable();
  Existing(PlayerReversePlay()).Enable();
  Existing(PlayerRewind()).Enable();
  Existing(PlayerFastForward()).Enable();
  Existing(PlayerPlay()).Enable();
  Existing(PlayerOriginalSize()).Enable();
  Existing(PlayerFullScreen()).Enable();
  Existing(PlayerHalfSize()).Enable();

  Existing(PlayerShowController()).Text(showcontroller ? "Hide Controller" : "Show Controller");
  Existing(PlayerShowInfo()).Text(showinfo ? "Hide Info" : "Show Info");

  Existing(PlayerShowController()).Enable();
  Existing(PlayerShowInfo()).Enable();
}

bool Main::FileClose_Action() {
  Close();
  return false;
}

bool Main::PlayerShowInfo_Action() {
  // The info line and the caption follow at their next refresh.
  showinfo = !showinfo;
  return false;
}

bool Main::HelpReportBug_Action() {
  // The subject goes to the desktop with its blanks as they are.
  platform::ShowURL(std::string("mailto:") + settings::kSupportMail + "?subject=Vidarno Player Bug Report");
  return false;
}

bool Main::HelpLumetrixWebsite_Action() {
  platform::ShowURL(std::string("http://") + settings::kProductWebHost + "/endusers.php");
  return false;
}
