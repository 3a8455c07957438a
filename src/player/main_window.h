#pragma once

// The player window: one per opened movie file. Its methods are split over files by concern:
// main_window.cpp (building, controls, menu item accessors), status.cpp (status and info line),
// sizing.cpp (screen modes and aspect-correct sizing), opening.cpp (opening a movie),
// playback.cpp (playback control and keys), menus.cpp (menu bindings, enabling, commands),
// poster.cpp (idle-screen poster), catalogue.cpp (catalogue client).
//
// Threading: everything here runs on the event loop except PosterThread_Run, which runs on
// PosterThread. That run touches neither the window, the record nor any control: it holds only
// the PosterFetch it shares with the window, fetches and decodes the poster whose address
// Timer1_Action handed it, then posts the result to the event loop, which stores it in the
// record and places it, and drops it if the window has closed. A closing window cancels the
// fetch in progress (Closing) and, when it goes, hands the run off instead of waiting for it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/dictionary.h"
#include "platform/core/folderitem.h"
#include "platform/core/httpsocket.h"
#include "platform/core/movie.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/thread.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "records/vodmovie.h"

class Main : public platform::Window {
 public:
  // What a poster run shares with its window, and all of the window that it holds: the run may
  // outlive the window. Guarded by mutex.
  struct PosterFetch {
    std::mutex mutex;
    // Set by Timer1_Action: the address, which the run takes, and the record it is fetched for,
    // which the run leaves alone and which stays set until the event loop has taken the run's
    // result (so no second run starts meanwhile).
    std::string address;
    std::shared_ptr<VODMovie> record;
    std::weak_ptr<platform::Window> window;
    // The client of the fetch in progress, so that a closing window can cancel it.
    std::shared_ptr<platform::HTTPSocket> socket;
    // Set once the window closes: the run then drops its result and touches nothing more.
    bool closing = false;
  };

  Main();
  ~Main() override;

  // --- the window's state: the catalogue's records, the one shown, the rate, what is shown ---
  std::shared_ptr<platform::Dictionary<std::shared_ptr<VODMovie>>> dict;
  std::shared_ptr<VODMovie> currentvm;
  double myrate = 0;
  bool showcontroller = false;
  bool showinfo = false;

  // --- controls, by name ---
  platform::RoundRectangle& RoundRectangle1() const;
  platform::Timer& TCTimer() const;
  platform::StaticText& StaticText1() const;
  platform::MoviePlayer& Player() const;
  platform::Timer& Timer1() const;
  platform::Timer& MouseTimer() const;
  platform::Thread& PosterThread() const;
  platform::ImageWell& ImageWell1() const;
  platform::Timer& CopyrightTimer() const;
  platform::StaticText& StatusLabel() const;

  // --- window events ---
  void Layout() override;
  void CreateControls() override;
  void CreateControls0();
  void AddMenuHandlers(platform::Window& w) override;
  void Open() override;
  bool KeyDown(const std::string& key) override;
  void MouseMove(int32_t x, int32_t y) override;
  void Resized() override;
  void EnableMenuItems() override;
  void Closing() override;

  // --- control events ---
  void TCTimer_Action();
  void Player_Play();
  void Player_Stop();
  void Player_Open();
  void Timer1_Action();
  void MouseTimer_Action();
  static void PosterThread_Run(const std::shared_ptr<PosterFetch>& fetch);
  void CopyrightTimer_Action();
  bool StatusLabel_MouseDown(int32_t x, int32_t y);

  // --- menu item accessors ---
  std::shared_ptr<platform::MenuItem> HelpMenu() const;
  std::shared_ptr<platform::AppleMenuItem> HelpAboutLumetrixPlayer() const;
  std::shared_ptr<platform::MenuItem> HelpReportBug() const;
  std::shared_ptr<platform::MenuItem> HelpLumetrixWebsite() const;
  std::shared_ptr<platform::MenuItem> PlayerMenu() const;
  std::shared_ptr<platform::MenuItem> PlayerShowInfo() const;
  std::shared_ptr<platform::MenuItem> PlayerShowController() const;
  std::shared_ptr<platform::MenuItem> UntitledItem1() const;
  std::shared_ptr<platform::MenuItem> PlayerFullScreen() const;
  std::shared_ptr<platform::MenuItem> PlayerOriginalSize() const;
  std::shared_ptr<platform::MenuItem> PlayerHalfSize() const;
  std::shared_ptr<platform::MenuItem> UntitledSeparator() const;
  std::shared_ptr<platform::MenuItem> PlayerRewind() const;
  std::shared_ptr<platform::MenuItem> PlayerFastForward() const;
  std::shared_ptr<platform::MenuItem> PlayerReversePlay() const;
  std::shared_ptr<platform::MenuItem> PlayerStop() const;
  std::shared_ptr<platform::MenuItem> PlayerPlay() const;
  std::shared_ptr<platform::MenuItem> EditMenu() const;
  std::shared_ptr<platform::MenuItem> EditSelectAll() const;
  std::shared_ptr<platform::MenuItem> UntitledMenu0() const;
  std::shared_ptr<platform::MenuItem> EditClear() const;
  std::shared_ptr<platform::MenuItem> EditPaste() const;
  std::shared_ptr<platform::MenuItem> EditCopy() const;
  std::shared_ptr<platform::MenuItem> EditCut() const;
  std::shared_ptr<platform::MenuItem> FileMenu() const;
  std::shared_ptr<platform::QuitMenuItem> FileQuit() const;
  std::shared_ptr<platform::MenuItem> FileClose() const;
  std::shared_ptr<platform::MenuItem> FileOpen() const;

  // --- menu handlers (each gives false) ---
  bool PlayerPlay_Action();
  bool PlayerStop_Action();
  bool PlayerReversePlay_Action();
  bool PlayerFastForward_Action();
  bool PlayerRewind_Action();
  bool HelpReportBug_Action();
  bool HelpLumetrixWebsite_Action();
  bool PlayerFullScreen_Action();
  bool PlayerReframe_Action();
  bool FileClose_Action();
  bool PlayerShowInfo_Action();
  bool PlayerShowController_Action();
  bool PlayerOriginalSize_Action();
  bool PlayerFittoScreen_Action();
  bool PlayerHalfSize_Action();

  // --- opening ---
  void Openfile(const std::shared_ptr<platform::FolderItem>& file);
  void LoadMovie(const std::shared_ptr<VODMovie>& record);
  void SetMovie(const std::shared_ptr<platform::Movie>& movie, const std::shared_ptr<VODMovie>& record);
  void ShowError(const std::string& text);

  // --- status line, sizing ---
  void SetStatus(const std::string& text);
  void ForceAspectRatio(double scale);
  void SetFullScreen(bool on);
  void SetNormalScreen();
  void SetController();

  // --- poster, catalogue ---
  void CopyrightMark();
  // The catalogue's records in document order, or nil when the server cannot be reached.
  std::shared_ptr<std::vector<std::shared_ptr<VODMovie>>> GetRemoteMovies();

 private:
  platform::MenuItem& MenuItemNamed(const std::string& name) const;

  platform::RoundRectangle* round_rectangle1_ = nullptr;
  platform::Timer* tc_timer_ = nullptr;
  platform::StaticText* static_text1_ = nullptr;
  platform::MoviePlayer* player_ = nullptr;
  platform::Timer* timer1_ = nullptr;
  platform::Timer* mouse_timer_ = nullptr;
  platform::Thread* poster_thread_ = nullptr;
  platform::ImageWell* image_well1_ = nullptr;
  platform::Timer* copyright_timer_ = nullptr;
  platform::StaticText* status_label_ = nullptr;

  // Stops the poster run's work for this window: the fetch in progress is cancelled, and no
  // result reaches the window any more.
  void StopPosterFetch();

  std::shared_ptr<PosterFetch> poster_;
  // Addresses whose reply came in whole as JPEG data that does not decode: not fetched again
  // while the window is open. Event loop only.
  std::set<std::string> poster_refused_;
};
