// The idle screen's poster: Timer1 starts a fetch while the current record lacks its poster;
// the fetch runs on PosterThread and hands its picture back to the event loop, which stores it
// in the record and places a scaled copy on the idle screen.
//
// The run on PosterThread touches neither the window, the record nor a control: what it needs
// (the address and a weak link to the window) comes from Timer1_Action in the PosterFetch that
// the run shares with the window. A closing window cancels the fetch, and a result that
// arrives after the window closed is dropped; a window that goes while its run still decodes
// hands the run off, so neither closing nor quitting waits for it.
//
// Retrying: a poster still missing is fetched again, one run at a time, after a network
// failure or a reply that is no JPEG (an error page, nothing at all). A reply that came in
// whole as JPEG data and still does not decode would give the same result every time, after
// the same work: its address is not fetched again while the window is open.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/core/exceptions.h"
#include "platform/core/httpsocket.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/ui/eventloop.h"
#include "player/main_window.h"

namespace {

constexpr int kPosterTimeoutSeconds = 30;
// The shown poster is capped to this size, each side on its own.
constexpr double kLargestWidth = 320;
constexpr double kLargestHeight = 180;
// The vertical centring ends this far above the window's bottom edge.
constexpr int32_t kBottomMargin = 16 + 3;

// Stores a fetched poster in the record it was fetched for and, while the idle screen shows
// that record, places a copy scaled to fit the panel. Runs on the event loop.
void TakePoster(Main& window, const std::shared_ptr<VODMovie>& record,
                std::shared_ptr<platform::Picture> picture) {
  if (record == nullptr) return;
  record->posterpict = std::move(picture);
  const auto& p = record->posterpict;
  // A film showing hides the idle screen; the poster is kept for the record all the same. A
  // record the window no longer shows has no idle screen here.
  if (p == nullptr || window.Player().Movie() != nullptr || window.currentvm != record) return;

  const int32_t pw = p->Width();
  const int32_t ph = p->Height();
  const int32_t w = platform::ToInt32(std::min(static_cast<double>(pw), kLargestWidth));
  const int32_t h = platform::ToInt32(std::min(static_cast<double>(ph), kLargestHeight));

  // Horizontally centred on the panel; vertically between the panel's top and the bottom
  // margin. The differences are whole pixels before they are halved.
  const auto& panel = window.RoundRectangle1();
  const int32_t across = panel.Width() - w;
  const int32_t down = (window.Height() - kBottomMargin - panel.Top()) - h;
  const int32_t left = platform::ToInt32(panel.Left() + static_cast<double>(across) / 2.0);
  const int32_t top = platform::ToInt32(panel.Top() + static_cast<double>(down) / 2.0);

  auto& well = window.ImageWell1();
  well.Top(top);
  well.Left(left);
  well.Width(w);
  well.Height(h);

  auto copy = platform::NewPicture(w, h, 32);
  if (copy == nullptr) throw platform::NilObjectException("Cannot make the poster's picture");
  copy->Graphics().DrawPicture(*p, 0, 0, w, h, 0, 0, pw, ph);
  well.Image(std::move(copy));
  well.Visible(true);
}

}  // namespace

void Main::Timer1_Action() {
  if (currentvm == nullptr || currentvm->posterpict != nullptr || poster_ == nullptr) return;
  if (poster_refused_.count(currentvm->posterurl) != 0) return;
  auto& thread = PosterThread();
  {
    // One run at a time: the fetch's record stays set from the hand-over until the event loop
    // has taken the run's result, so a tick meanwhile starts nothing, and the first tick after
    // it starts the next run if the poster is still missing.
    std::lock_guard<std::mutex> lock(poster_->mutex);
    if (poster_->closing || poster_->record != nullptr || thread.Running()) return;
    poster_->address = currentvm->posterurl;
    poster_->record = currentvm;
    poster_->window = weak_from_this();
  }
  if (!thread.Run()) {
    std::lock_guard<std::mutex> lock(poster_->mutex);
    poster_->address.clear();
    poster_->record.reset();
  }
}

void Main::PosterThread_Run(const std::shared_ptr<PosterFetch>& fetch) {
  std::string address;
  std::weak_ptr<platform::Window> window;
  auto socket = std::make_shared<platform::HTTPSocket>();
  const auto end_run = [&fetch] {
    std::lock_guard<std::mutex> lock(fetch->mutex);
    fetch->socket.reset();
    fetch->record.reset();
  };
  {
    std::lock_guard<std::mutex> lock(fetch->mutex);
    address = std::move(fetch->address);
    fetch->address.clear();
    window = fetch->window;
    if (fetch->closing || address.empty()) {
      fetch->record.reset();
      return;
    }
    fetch->socket = socket;
  }

  std::shared_ptr<platform::Picture> picture;
  bool refused = false;
  try {
    const std::string body = socket->Get(address, kPosterTimeoutSeconds);
    const bool whole = socket->LastError().empty();
    {
      std::lock_guard<std::mutex> lock(fetch->mutex);
      fetch->socket.reset();
      if (fetch->closing) return;
    }
    picture = platform::DecodeJPEG(body);
    refused = picture == nullptr && whole && body.size() >= 3 &&
              static_cast<unsigned char>(body[0]) == 0xFF && static_cast<unsigned char>(body[1]) == 0xD8 &&
              static_cast<unsigned char>(body[2]) == 0xFF;
  } catch (...) {
    end_run();
    throw;
  }

  // Under the fetch's lock: once the window has closed, the run posts nothing, and a window
  // closing meanwhile waits only for the hand-over below, never for the fetch or the decode.
  // The window may still close before the event loop takes the result; the step then finds it
  // gone or closed and drops the result without touching it.
  std::lock_guard<std::mutex> lock(fetch->mutex);
  if (fetch->closing) return;
  platform::PostToEventLoop([window = std::move(window), picture = std::move(picture),
                             address = std::move(address), refused]() mutable {
    const auto alive = window.lock();
    if (alive == nullptr || alive->Closed()) return;
    auto& self = static_cast<Main&>(*alive);
    std::shared_ptr<VODMovie> record;
    {
      std::lock_guard<std::mutex> lock(self.poster_->mutex);
      record = std::move(self.poster_->record);
      self.poster_->record.reset();
    }
    if (refused) self.poster_refused_.insert(address);
    TakePoster(self, record, std::move(picture));
  });
}

void Main::CopyrightTimer_Action() { CopyrightMark(); }

// The copyright notice is not drawn over the film.
void Main::CopyrightMark() {}

void Main::Closing() { StopPosterFetch(); }

void Main::StopPosterFetch() {
  // Cancelling makes the fetch in progress return at once; a decode in progress goes on, on
  // its own thread, and its result is dropped.
  if (poster_ == nullptr) return;
  std::lock_guard<std::mutex> lock(poster_->mutex);
  poster_->closing = true;
  if (poster_->socket != nullptr) poster_->socket->Cancel();
  // The record stays with the window: a run handed off never holds the last reference to it.
  poster_->record.reset();
}
