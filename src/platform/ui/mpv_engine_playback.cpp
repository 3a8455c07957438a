#include "platform/ui/qt/mpv_engine.h"

#include <mpv/client.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/eventloop.h"
#include "platform/ui/qt/mpv_nodes.h"
#include "platform/ui/qt/mpv_requests.h"
#include "platform/ui/qt/reverse_seek.h"

// Playback control: rate, seeks and frame steps, and reverse play by seeks along the engine's
// clock while the shuttle cannot serve the film.

namespace platform {

double MovieEngine::Position() const {
  if (shuttle_mode_ != ShuttleMode::Off) {
    const double t = shuttle_->Target(ShuttleDecoder::Clock::now());
    return shuttle_->TimeOf(std::clamp<int64_t>(int64_t(std::llround(t)), 0, shuttle_->FrameCount() - 1));
  }
  if (shuttle_owns_position_) return TimeOfFrame(CurrentIndex());
  if (seeking_) return seek_target_;
  return step_target_ >= 0 ? step_target_ : time_pos_;
}

void MovieEngine::SetRate(double rate) {
  if (!mpv_) return;
  if (std::isnan(rate)) rate = 0;
  rate = std::clamp(rate, -32.0, 32.0);
  if (rate > 0 && eof_ && !seeking_ && !shuttle_owns_position_) {
    // At the end mpv pauses again at once: forward the film cannot move, so the engine stays
    // stopped and reports it as any stop of its own, on the event loop.
    rate = 0;
    PostStopByItself();
  }
  const double old = rate_;
  rate_ = rate;
  // The shuttle plays in reverse and fast; mpv at normal and double speed.
  if (ShuttleUsable() && (rate < 0 || rate > 2)) {
    StartShuttle(rate);
    return;
  }
  if (shuttle_mode_ != ShuttleMode::Off || shuttle_owns_position_) {
    LeaveShuttle(rate);
    return;
  }
  if (rate == 0) {
    reverse_timer_.stop();
    SetFlag("pause", true);
    // A step back right after playing finds its frames ready. mpv may show a few more frames
    // than the position it last reported.
    if (old > 0 && ShuttleUsable()) PrepareStepsBack(shuttle_->IndexAt(Position()) + 8);
    return;
  }
  step_target_ = -1;  // playing moves on from wherever the steps got to
  seek_unconfirmed_ = -1;
  if (rate > 0) {
    reverse_timer_.stop();
    // Forward play is mpv's alone: the frames kept for steps back and the decoder go.
    if (shuttle_) shuttle_->Idle();
    double speed = rate;
    mpv_set_property_async(mpv_.get(), kIgnore, "speed", MPV_FORMAT_DOUBLE, &speed);
    SetFlag("pause", false);
    return;
  }
  // Reverse play steps the paused film back by timed seeks. mpv's own backward mode
  // (play-dir=backward) was measured here: on libmpv 0.35 it takes a second to show its first
  // frame whatever the film, and it queues a whole keyframe interval of decoded frames, which
  // grows without bound on films with sparse keyframes.
  if (old >= 0) SetFlag("pause", true);
  reverse_anchor_pos_ = Position();
  reverse_clock_.start();
  if (!reverse_timer_.isActive()) {
    // The first step comes from the timer, so that reaching the start is reported on the event
    // loop, never from within this call.
    reverse_exact_ = true;
    reverse_timer_.start();
  }
}

void MovieEngine::ReverseTick() {
  if (rate_ >= 0) {
    reverse_timer_.stop();
    return;
  }
  if (seeking_ || seeks_in_flight_ > 0) return;
  const ReverseStep step =
      NextReverseStep(reverse_anchor_pos_, reverse_clock_.elapsed(), rate_, time_pos_, FrameDuration());
  if (step.kind == ReverseStep::Kind::ReachStart) {
    Seek(0);
    StopByItself();
    return;
  }
  if (step.kind == ReverseStep::Kind::Wait) return;
  const double target = step.target;
  reverse_seek_clock_.start();
  seek_target_ = target;
  seeking_ = true;
  ++seeks_in_flight_;
  // Exact seeks decode from the keyframe before the target; when that is slow (sparse
  // keyframes, large pictures) keyframes alone keep the picture moving.
  MpvSeek(target, reverse_exact_);
}

void MovieEngine::PostStopByItself() {
  if (stop_posted_) return;
  stop_posted_ = true;
  std::weak_ptr<MovieEngine> weak = weak_from_this();
  PostToEventLoop([weak] {
    auto e = weak.lock();
    if (!e) return;
    e->stop_posted_ = false;
    // Played again meanwhile (from an earlier position): nothing stopped.
    if (e->rate_ == 0 && e->StoppedByItself) e->StoppedByItself();
  });
}

void MovieEngine::StopByItself() {
  rate_ = 0;
  reverse_timer_.stop();
  SetFlag("pause", true);
  if (StoppedByItself) StoppedByItself();
}

void MovieEngine::Seek(double seconds, bool user_jump) {
  if (!mpv_) return;
  if (std::isnan(seconds)) return;
  seconds = std::max(FirstPosition(), seconds);
  if (info_.duration > 0) seconds = std::min(seconds, info_.duration);
  // A forward step plays the film until its frame is shown; a seek ends the step but not the
  // playing, so a stopped film is paused again first.
  if (rate_ == 0 && step_target_ >= 0) SetFlag("pause", true);
  if (shuttle_mode_ != ShuttleMode::Off) {
    // The shuttle plays on from there; mpv follows when the shuttle hands back.
    StartShuttle(rate_, shuttle_->IndexAt(seconds));
    return;
  }
  // A jump on a paused film: the shuttle decodes the frame too, and shows it if it is first;
  // it also prepares the frames before, for steps back from there. A seek that hands the
  // shuttle's own picture back to mpv is not helped: the shuttle has that frame.
  const bool jump = rate_ == 0 && (user_jump || !shuttle_showing_);
  shuttle_owns_position_ = false;
  back_wanted_ = -1;
  renders_since_seek_ = 0;
  seek_target_ = seconds;
  seeking_ = true;
  step_target_ = -1;
  ++seeks_in_flight_;
  if (reverse_timer_.isActive()) {
    reverse_anchor_pos_ = seconds;
    reverse_clock_.start();
  }
  seek_unconfirmed_ = seconds;
  MpvSeek(seconds, true);
  if (jump) HelpJump(seconds);
}

void MovieEngine::MpvSeek(double seconds, bool exact) {
  mpv_handle* h = mpv_.get();
  // Transport and program streams: libavformat's seek by time stops after the keyframe it looks
  // for, and mpv would decode from the keyframe after the target. Told the keyframe's distance,
  // mpv asks for a moment well before it.
  if (exact && ShuttleUsable() && shuttle_->SeeksByPosition()) {
    const int64_t kf = shuttle_->KeyframeAtOrBefore(shuttle_->IndexAt(seconds));
    double offset = std::max(0.0, seconds - shuttle_->TimeOf(kf)) + 1.0;
    mpv_set_property_async(h, kIgnore, "hr-seek-demuxer-offset", MPV_FORMAT_DOUBLE, &offset);
  }
  double t = ToMpv(seconds);
  if (t < 0) {
    // The seek command counts a negative time from the end; the position property does not
    // (and seeks exactly, as hr-seek is on).
    mpv_set_property_async(h, kSeek, "time-pos", MPV_FORMAT_DOUBLE, &t);
    return;
  }
  const std::string pos = SecondsText(t);
  const char* cmd[] = {"seek", pos.c_str(), exact ? "absolute+exact" : "absolute+keyframes", nullptr};
  mpv_command_async(h, kSeek, cmd);
}

int64_t MovieEngine::FrameAt(double seconds) const {
  if (ShuttleUsable()) return shuttle_->IndexAt(seconds);
  return std::max<int64_t>(0, std::llround(seconds / FrameDuration()));
}

void MovieEngine::StepFrames(int32_t n) {
  if (!mpv_ || n == 0) return;
  if (rate_ != 0) SetRate(0);
  if (StepFromShuttle(n)) return;
  // Steps count whole frames from the frame the film is at, or is on its way to (a seek's
  // target, forward steps still on their way), and go to that frame's own time.
  const int64_t to = std::max<int64_t>(0, FrameAt(Position()) + n);
  // mpv forgets a frame step given while a seek waits to run or runs: the seek's first frame
  // takes it. Then the step moves the seek's target instead; the seek decodes up to it anyway.
  if (n > 0 && !seeking_ && seeks_in_flight_ == 0 && !seek_running_ && seek_unconfirmed_ < 0) {
    // A forward step plays the next frame at its own pace, a frame's time late. At the
    // highest speed it shows at once; playing sets the speed again before it starts.
    double fast = 100;
    mpv_set_property_async(mpv_.get(), kIgnore, "speed", MPV_FORMAT_DOUBLE, &fast);
    for (int32_t i = 0; i < n; ++i) Command({"frame-step"});
    step_target_ = TimeOfFrame(to);
    return;
  }
  // Back by an exact seek to the earlier frame: measured a fifth quicker than mpv's own back
  // step, it answers Position() at once and several steps make a single seek.
  Seek(TimeOfFrame(to));
}

}  // namespace platform
