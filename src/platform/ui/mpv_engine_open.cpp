#include "platform/ui/qt/mpv_engine.h"

#include <mpv/client.h>

#include <QEventLoop>
#include <algorithm>

#include "platform/ui/qt/mpv_nodes.h"
#include "platform/ui/qt/mpv_requests.h"

// Opening a film: the open waits in a nested event loop that the events settling the open end
// (the film loaded with every reply in, or failed), or the time-out, or the program's quit.

namespace platform {

MovieEngine::OpenResult MovieEngine::Open(const std::string& path, int timeout_ms) {
  open_state_ = OpenState::Loading;
  info_ = OpenResult{};
  pending_replies_ = 0;
  replies_done_ = false;
  first_restart_ = false;
  size_from_output_ = output_size_asked_ = false;
  open_path_ = path;
  open_time_ = 0;
  mpv_zero_ = 0;
  last_error_line_.clear();
  const char* cmd[] = {"loadfile", path.c_str(), "replace", nullptr};
  if (int rc = mpv_command_async(mpv_.get(), kIgnore, cmd); rc < 0) {
    info_.error = Capitalised(mpv_error_string(rc)) + ".";
    return info_;
  }

  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  bool timed_out = false;
  QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
    timed_out = true;
    loop.quit();
  });
  timeout.start(timeout_ms);
  auto self = shared_from_this();
  // The state changes inside posted work on this loop; OpenMaySettle ends the loop from there.
  open_loop_ = &loop;
  // Quitting the application ends every running loop, this one too (and one started after
  // the quit returns at once); the quit goes on once the open returns.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  open_loop_ = nullptr;

  if (open_state_ == OpenState::Loading) {
    open_state_ = OpenState::Failed;
    if (timed_out) {
      info_.error = "The film did not open within " + std::to_string(timeout_ms / 1000) + " seconds.";
    } else {
      info_.abandoned = true;
      info_.error = "The program quit while the film was opening.";
    }
    const char* stop[] = {"stop", nullptr};
    mpv_command_async(mpv_.get(), kIgnore, stop);
  }
  info_.ok = open_state_ == OpenState::Loaded;
  if (info_.ok) {
    info_.error.clear();
    // A film whose first picture mpv shows before its time 0 starts at that picture.
    mpv_zero_ = std::min(0.0, open_time_);
    if (info_.duration > 0) info_.duration -= mpv_zero_;
    time_pos_ = FirstPosition();
    StartShuttleDecoder(path);
  }
  return info_;
}

void MovieEngine::OpenMaySettle() {
  if (open_loop_ && open_state_ != OpenState::Loading && pending_replies_ == 0) open_loop_->quit();
}

bool MovieEngine::AskOutputSize() {
  if (!size_from_output_ || output_size_asked_) return false;
  output_size_asked_ = true;
  if (int rc = GetAsync(mpv_.get(), kOutputSize, "video-out-params", MPV_FORMAT_NODE); rc < 0) {
    OpenRequestRefused(rc);
    return true;
  }
  ++pending_replies_;
  replies_done_ = false;
  return true;
}

void MovieEngine::OpenRequestRefused(int error) {
  if (open_state_ != OpenState::Loading) return;
  open_state_ = OpenState::Failed;
  info_.error = "The playback engine refused a request: " + std::string(mpv_error_string(error)) + ".";
  OpenMaySettle();
}

}  // namespace platform
