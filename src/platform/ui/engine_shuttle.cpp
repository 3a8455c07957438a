// The engine's shuttle: reverse play, fast rates and steps back from the shuttle decoder, shown
// in place of mpv's paused picture. Everything here runs on the event loop; the decoder's
// worker never calls in, the shuttle's timer looks at its cache.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QSize>
#include <QTimer>

#include "platform/ui/qt/mpv_engine.h"

namespace platform {

namespace {

// Frames a step back prepares: about two seconds.
constexpr double kBackSeconds = 2.0;
// The shuttle's cache: frames shown smaller than the film are kept at the size shown with chroma
// on every line (4:2:2, 4:4:4 at an odd width), so this holds ~29 frames of 1920x1080 and ~20 of
// 1891x1064; frames shown at least at the film's size are kept as the film's 4:2:0 (~38 of 1080p).
// Whole keyframe stretches of smaller films fit. With mpv's ~150 MB and the decoder's own
// pictures, reverse play at 1080p stays within ~350 MB.
constexpr size_t kShuttleCacheBytes = size_t(120) << 20;

}  // namespace

void MovieEngine::StartShuttleDecoder(const std::string& path) {
  if (info_.width <= 0 || info_.height <= 0) return;
  ShuttleDecoder::Options options;
  options.cache_bytes = kShuttleCacheBytes;
  const double pixels = double(info_.width) * info_.height;
  // More threads than mpv's: a stretch is decoded from its keyframe while its frames are shown,
  // often more than once; each thread holds pictures of its own.
  options.threads = std::clamp(int(std::ceil(pixels / 350000.0)), 2, 8);
  shuttle_ = std::make_unique<ShuttleDecoder>(path, options);
  // The shuttle counts frames from the film's first picture, the one mpv showed at open.
  shuttle_->SetOrigin(FirstPosition());
  int w, h;
  PictureSize(&w, &h);
  shuttle_->SetSize(w, h);
  shuttle_timer_.setTimerType(Qt::PreciseTimer);
  shuttle_timer_.setInterval(4);
  QObject::connect(&shuttle_timer_, &QTimer::timeout, [this] { ShuttleTick(); });
}

void MovieEngine::PictureSize(int* w, int* h) const {
  // The film's display size fitted to the view, as the view places it: the picture is drawn at
  // its own size, never scaled again.
  const QSize film(info_.width > 0 ? info_.width : 640, info_.height > 0 ? info_.height : 360);
  const QSize fit = view_w_ > 0 && view_h_ > 0 ? film.scaled(view_w_, view_h_, Qt::KeepAspectRatio) : film;
  *w = std::max(1, fit.width());
  *h = std::max(1, fit.height());
}

double MovieEngine::TimeOfFrame(int64_t index) const {
  if (!ShuttleUsable()) return double(index) * FrameDuration();
  return index == shuttle_shown_ && shuttle_shown_time_ >= 0 ? shuttle_shown_time_ : shuttle_->TimeOf(index);
}

bool MovieEngine::ShuttleUsable() const {
  return shuttle_ && shuttle_->Ready() && shuttle_->FrameCount() > 0 && !shuttle_refused_;
}

int64_t MovieEngine::CurrentIndex() const {
  // At fast rates the position is the clock's; the picture shown lags behind it.
  if (shuttle_mode_ == ShuttleMode::Forward ||
      (shuttle_mode_ == ShuttleMode::Reverse && std::fabs(rate_) > 2)) {
    const double t = shuttle_->Target(ShuttleDecoder::Clock::now());
    return std::clamp<int64_t>(std::llround(t), 0, shuttle_->FrameCount() - 1);
  }
  if (shuttle_mode_ != ShuttleMode::Off || shuttle_owns_position_)
    return back_wanted_ >= 0 ? back_wanted_ : shuttle_shown_;
  return shuttle_->IndexAt(Position() + 1e-6);
}

void MovieEngine::StartShuttle(double rate, int64_t from) {
  const bool was_on = shuttle_mode_ != ShuttleMode::Off;
  if (from < 0) from = CurrentIndex();
  if (!was_on && !shuttle_owns_position_) SetFlag("pause", true);
  reverse_timer_.stop();
  step_target_ = -1;
  back_wanted_ = -1;
  if (from != shuttle_shown_) shuttle_shown_time_ = -1;
  shuttle_shown_ = from;
  shuttle_owns_position_ = true;
  shuttle_mode_ = rate < 0 ? ShuttleMode::Reverse : ShuttleMode::Forward;
  const double speed = std::fabs(rate) * shuttle_->Fps();
  const auto now = ShuttleDecoder::Clock::now();
  if (rate < 0)
    shuttle_->Reverse(from, speed, now);
  else
    shuttle_->Forward(from, speed, now);
  // The first picture comes from the timer, so that reaching an end is reported on the event
  // loop, never from within this call.
  shuttle_timer_.start();
}

void MovieEngine::LeaveShuttle(double rate) {
  const bool was_on = shuttle_mode_ != ShuttleMode::Off;
  const int64_t at = CurrentIndex();
  shuttle_mode_ = ShuttleMode::Off;
  shuttle_timer_.stop();
  back_wanted_ = -1;
  shuttle_owns_position_ = false;
  // mpv comes to the shuttle's frame; the shuttle's picture stays until mpv has drawn it.
  Seek(TimeOfFrame(at));
  if (rate > 0) {
    shuttle_->Idle();
    SetRate(rate);  // mpv plays on from the frame it is being brought to
  } else if (was_on) {
    PrepareStepsBack(at);  // the frames just before are what a step back wants next
  }
}

void MovieEngine::FinishShuttle(int64_t at) {
  if (at != shuttle_shown_) shuttle_shown_time_ = -1;
  shuttle_shown_ = at;
  LeaveShuttle(0);
  StopByItself();
}

void MovieEngine::ShuttleGaveUp() {
  // The film would not serve the plan (a seek or the decoder failed, a stretch gave no picture,
  // pictures too large for the cache): the shuttle shows nothing more of it, and mpv plays on
  // from the frame the shuttle stands at, in reverse by its seeks. The shuttle's picture stays
  // until mpv has drawn that frame, so a step back shows where it went.
  const bool owned = shuttle_mode_ != ShuttleMode::Off || shuttle_owns_position_;
  const double rate = shuttle_mode_ != ShuttleMode::Off ? rate_ : 0;
  const double seconds = TimeOfFrame(CurrentIndex());
  shuttle_mode_ = ShuttleMode::Off;
  shuttle_timer_.stop();
  back_wanted_ = -1;
  jump_wanted_ = -1;
  shuttle_refused_ = true;
  shuttle_->Idle();
  // A jump the shuttle helped with has mpv's own seek on its way.
  if (!owned) return;
  shuttle_owns_position_ = false;
  rate_ = 0;
  Seek(seconds);
  if (rate != 0) SetRate(rate);
}

void MovieEngine::FreeShuttle() {
  if (!shuttle_) return;
  shuttle_mode_ = ShuttleMode::Off;
  back_wanted_ = -1;
  jump_wanted_ = -1;
  shuttle_timer_.stop();
  shuttle_->Idle();
}

void MovieEngine::PresentShuttle(const ShuttleFrame& f) {
  // The converter writes past the end of its lines: the picture's memory is laid out for it.
  // An image still held elsewhere (a copy a paint kept) is left to its holder.
  if (shuttle_image_.width() != f.width || shuttle_image_.height() != f.height ||
      !shuttle_image_.isDetached()) {
    shuttle_image_ = QImage();
    void* p = std::aligned_alloc(PlaneLayout::kAlign, PlaneLayout::BgrxBytes(f.width, f.height));
    if (!p) return;
    shuttle_image_ = QImage(
        static_cast<uchar*>(p), f.width, f.height, qsizetype(PlaneLayout::BgrxStride(f.width)),
        QImage::Format_RGB32, [](void* data) { std::free(data); }, p);
  }
  if (!ShuttleDecoder::ToBgrx(f, shuttle_image_.bits())) return;
  shuttle_shown_ = f.index;
  shuttle_shown_time_ = f.seconds;
  shuttle_->Shown(f.index);
  shuttle_showing_ = true;
  ++frames_shown_;
  if (Presented) Presented(shuttle_image_);
  if (FrameReady) FrameReady();
}

void MovieEngine::NoteMpvFrame() {
  ++renders_since_seek_;
  // mpv has the frame it was brought to: its picture takes over again.
  if (shuttle_showing_ && !shuttle_owns_position_ && !seeking_ && seeks_in_flight_ == 0)
    shuttle_showing_ = false;
}

void MovieEngine::PrepareStepsBack(int64_t before, int64_t keep_through) {
  if (!ShuttleUsable()) return;
  back_before_ = before;
  shuttle_->Back(before, std::max<int64_t>(1, std::llround(kBackSeconds * shuttle_->Fps())), keep_through);
}

void MovieEngine::HelpJump(double seconds) {
  jump_wanted_ = -1;
  if (!ShuttleUsable()) return;
  // The shuttle's decoder is quicker than mpv's exact seek: it leaves out the frames on the way
  // that no other frame refers to.
  jump_wanted_ = shuttle_->IndexAt(seconds);
  PrepareStepsBack(jump_wanted_ + 1, jump_wanted_ + 1);
  shuttle_timer_.start();
}

std::shared_ptr<const ShuttleFrame> MovieEngine::BackFrame(int64_t to) const {
  if (auto f = shuttle_->Find(to)) return f;
  // A frame number the film lacks (a film counted at twice its rate, a frame rate that changes):
  // the next frame below it, once the decoder has kept every frame there is down from it.
  const int64_t complete = shuttle_->CompleteDownTo();
  return complete <= to ? shuttle_->Highest(complete, to) : nullptr;
}

void MovieEngine::ReleaseShuttleSoon() {
  std::weak_ptr<MovieEngine> weak = weak_from_this();
  QTimer::singleShot(100, [weak] {
    auto e = weak.lock();
    if (!e || !e->shuttle_showing_ || e->shuttle_owns_position_ || e->seeking_ || e->seeks_in_flight_ > 0)
      return;
    e->shuttle_showing_ = false;
    e->frame_current_ = false;
    if (e->FrameReady) e->FrameReady();
  });
}

bool MovieEngine::StepFromShuttle(int32_t n) {
  if (!ShuttleUsable()) return false;
  const int64_t last = shuttle_->FrameCount() - 1;
  if (n > 0) {
    // Forward steps are mpv's, but for frames the shuttle holds while it shows its own.
    if (!shuttle_owns_position_) return false;
    const int64_t to = std::min(CurrentIndex() + n, last);
    if (back_wanted_ < 0) {
      if (auto f = shuttle_->Find(to)) {
        PresentShuttle(*f);
        return true;
      }
    }
    Seek(shuttle_->TimeOf(to));  // the shuttle's picture stays until mpv has drawn the frame
    return true;
  }
  if (step_target_ >= 0) return false;  // forward steps on their way in mpv count from there
  const int64_t cur = CurrentIndex();
  const int64_t to = std::max<int64_t>(0, cur + n);
  if (to == cur) return true;
  shuttle_owns_position_ = true;
  const int64_t span = shuttle_->BackSpan(std::llround(kBackSeconds * shuttle_->Fps()));
  if (auto f = BackFrame(to)) {
    back_wanted_ = -1;
    PresentShuttle(*f);
    // The frames before are prepared while these are walked: once half of what was prepared
    // is behind, or the walk nears a keyframe (the stretch before is another decode), the
    // next preparation starts, keeping the frames still to walk.
    const int64_t kf = shuttle_->KeyframeAtOrBefore(to);
    if (to > 0 && (to <= back_before_ - span / 2 || to - kf <= span / 2)) {
      const int64_t from = to - kf <= span / 2 && kf > 0 ? kf : to;
      if (from != back_before_) PrepareStepsBack(from, to);
    }
    return true;
  }
  back_wanted_ = to;
  PrepareStepsBack(to + 1);
  shuttle_timer_.start();
  return true;
}

void MovieEngine::ShuttleTick() {
  auto self = shared_from_this();
  if (shuttle_->PlanFailed()) return ShuttleGaveUp();
  if (jump_wanted_ >= 0) {
    // Given up when mpv drew it first, the user moved on, or the decoder ended its plan without
    // it (mpv's picture comes).
    const bool ended = shuttle_->PlanEnded();
    const bool gone = renders_since_seek_ > 0 || shuttle_owns_position_ || shuttle_mode_ != ShuttleMode::Off;
    if (auto f = gone ? nullptr : shuttle_->Find(jump_wanted_)) {
      jump_wanted_ = -1;
      PresentShuttle(*f);
    } else if (gone || ended) {
      jump_wanted_ = -1;
    }
    if (jump_wanted_ >= 0) return;
  }
  if (back_wanted_ >= 0) {
    // A step back waits for its frame from the decoder.
    const bool ended = shuttle_->PlanEnded();
    if (auto f = BackFrame(back_wanted_)) {
      back_wanted_ = -1;
      PresentShuttle(*f);
    } else if (ended) {
      // The decoder gave up on it: mpv goes there instead.
      const int64_t to = back_wanted_;
      back_wanted_ = -1;
      shuttle_timer_.stop();
      Seek(shuttle_->TimeOf(to));
      return;
    }
    if (back_wanted_ < 0 && shuttle_mode_ == ShuttleMode::Off) shuttle_timer_.stop();
    return;
  }
  if (shuttle_mode_ == ShuttleMode::Off) {
    if (back_wanted_ < 0) shuttle_timer_.stop();
    return;
  }
  const auto now = ShuttleDecoder::Clock::now();
  const double target = shuttle_->Target(now);
  const int64_t last = shuttle_->FrameCount() - 1;
  // Once the decoder has ended its plan, what it kept is all there will be: with nothing left to
  // show in the play direction, the play ends on the frame shown (the clock would otherwise wait
  // for frames that never come).
  const bool ended = shuttle_->PlanEnded();
  if (shuttle_mode_ == ShuttleMode::Reverse) {
    if (std::fabs(rate_) <= 2) {
      // Every frame, one after the other; a frame that is late holds the clock.
      const int64_t next = shuttle_shown_ - 1;
      if (next < 0) return FinishShuttle(0);
      if (target > double(next)) return;
      auto f = shuttle_->Find(next);
      // A frame number the film lacks: the next frame below it.
      if (!f && next >= shuttle_->CompleteDownTo()) f = shuttle_->Highest(shuttle_->CompleteDownTo(), next);
      if (f) {
        PresentShuttle(*f);
        if (target < double(f->index) - 2) shuttle_->Reanchor(f->index, now);
      } else if (ended && !shuttle_->Highest(0, next)) {
        return FinishShuttle(shuttle_shown_);
      } else if (target < double(next) - 1) {
        shuttle_->Reanchor(next, now);
      }
      return;
    }
    if (target <= 0) {
      if (auto f = shuttle_->Find(0)) PresentShuttle(*f);
      return FinishShuttle(0);
    }
    // The frame whose moment came last, always below the one shown.
    if (auto f = shuttle_->Lowest(int64_t(std::ceil(target - 1e-6)), shuttle_shown_ - 1))
      PresentShuttle(*f);
    else if (ended && !shuttle_->Highest(0, shuttle_shown_ - 1))
      FinishShuttle(shuttle_shown_);
    return;
  }
  if (target >= double(last)) {
    if (auto f = shuttle_->Find(last)) PresentShuttle(*f);
    return FinishShuttle(last);
  }
  if (auto f = shuttle_->Highest(shuttle_shown_ + 1, int64_t(std::floor(target + 1e-6))))
    PresentShuttle(*f);
  else if (ended && !shuttle_->Lowest(shuttle_shown_ + 1, last))
    FinishShuttle(shuttle_shown_);
}

}  // namespace platform
