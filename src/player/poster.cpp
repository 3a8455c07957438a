// The idle screen's poster: Timer1 starts a fetch while the current record lacks its poster;
// the fetch runs on PosterThread and hands its picture back to the event loop, which stores it
// in the record and places a scaled copy on the idle screen.
//
// The run on PosterThread touches neither the record nor a control: what it needs (the
// address, and the record to hand back) comes from Timer1_Action under poster_mutex_. A closing
// window cancels the fetch, and a result that arrives after the window closed is dropped.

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
  if (currentvm == nullptr || currentvm->posterpict != nullptr) return;
  auto& thread = PosterThread();
  {
    // One run at a time: poster_record_ stays set from the hand-over until the event loop has
    // taken the run's result, so a tick meanwhile starts nothing, and the first tick after it
    // starts the next run if the poster is still missing.
    std::lock_guard<std::mutex> lock(poster_mutex_);
    if (closing_ || poster_record_ != nullptr || thread.Running()) return;
    poster_address_ = currentvm->posterurl;
    poster_record_ = currentvm;
  }
  if (!thread.Run()) {
    std::lock_guard<std::mutex> lock(poster_mutex_);
    poster_address_.clear();
    poster_record_.reset();
  }
}

void Main::PosterThread_Run() {
  std::string address;
  std::shared_ptr<VODMovie> record;
  auto socket = std::make_shared<platform::HTTPSocket>();
  const auto end_run = [this] {
    std::lock_guard<std::mutex> lock(poster_mutex_);
    poster_socket_.reset();
    poster_record_.reset();
  };
  {
    std::lock_guard<std::mutex> lock(poster_mutex_);
    address = std::move(poster_address_);
    poster_address_.clear();
    record = poster_record_;
    if (closing_ || address.empty()) {
      poster_record_.reset();
      return;
    }
    poster_socket_ = socket;
  }

  std::shared_ptr<platform::Picture> picture;
  try {
    const std::string body = socket->Get(address, kPosterTimeoutSeconds);
    {
      std::lock_guard<std::mutex> lock(poster_mutex_);
      poster_socket_.reset();
      if (closing_) return;
    }
    picture = platform::DecodeJPEG(body);
  } catch (...) {
    end_run();
    throw;
  }

  // The window may close before the event loop takes the result; the step then finds it gone
  // or closed and drops the result without touching it.
  std::weak_ptr<platform::Window> window = weak_from_this();
  platform::PostToEventLoop([window, record = std::move(record), picture = std::move(picture)]() mutable {
    const auto alive = window.lock();
    if (alive == nullptr || alive->Closed()) return;
    auto& self = static_cast<Main&>(*alive);
    {
      std::lock_guard<std::mutex> lock(self.poster_mutex_);
      self.poster_record_.reset();
    }
    TakePoster(self, record, std::move(picture));
  });
}

void Main::CopyrightTimer_Action() { CopyrightMark(); }

// The copyright notice is not drawn over the film.
void Main::CopyrightMark() {}

void Main::Closing() {
  // Cancelling makes the fetch in progress return at once, so that the window's destruction,
  // which waits for the run, is prompt; the run then leaves the window alone.
  std::lock_guard<std::mutex> lock(poster_mutex_);
  closing_ = true;
  if (poster_socket_ != nullptr) poster_socket_->Cancel();
}
