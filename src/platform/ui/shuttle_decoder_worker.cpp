#include "platform/ui/shuttle_decoder.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/qt/shuttle_av.h"

// The decoder's worker: it runs each plan (reverse, forward, back), filling the cache ahead of
// the clock.

namespace platform {

namespace {

using Ms = std::chrono::duration<double, std::milli>;

int64_t Floor(double v) { return int64_t(std::floor(v + 1e-6)); }

}  // namespace

void ShuttleDecoder::Run() {
  if (!OpenAndIndex()) {
    failed_ = true;
    av_.reset();
    return;
  }
  ready_ = true;
  while (!stop_) {
    Plan plan;
    uint64_t gen;
    {
      std::unique_lock lock(mu_);
      if (plan_.mode == Mode::Idle && av_->dec) {
        // Idle: the decoder and its pictures go until the next plan.
        lock.unlock();
        CloseDecoder();
        continue;
      }
      cv_.wait(lock, [&] { return stop_ || plan_.mode != Mode::Idle; });
      if (stop_) break;
      plan = plan_;
      gen = gen_;
    }
    if (!OpenDecoder()) {
      CloseDecoder();
      ended_gen_ = gen;
      Nap(gen, 100);
      continue;
    }
    switch (plan.mode) {
      case Mode::Reverse: RunReverse(gen, plan); break;
      case Mode::Forward: RunForward(gen, plan); break;
      case Mode::Back: RunBack(gen, plan); break;
      case Mode::Idle: break;
    }
    // A plan that is done waits for the next one.
    ended_gen_ = gen;
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return stop_ || gen_ != gen; });
  }
  av_.reset();
}

void ShuttleDecoder::RunReverse(uint64_t gen, const Plan& plan) {
  const double speed = std::fabs(plan.speed);
  // Every frame at normal and double speed; faster, about 30 pictures a second of film time.
  const int64_t stride = speed <= 2 * fps_ + 1e-6 ? 1 : std::max<int64_t>(1, std::llround(speed / 30.0));
  auto on_grid = [&](int64_t i) { return ((plan.from - i) % stride + stride) % stride == 0; };
  auto align_down = [&](int64_t i) { return i - ((plan.from - i) % stride + stride) % stride; };
  // Frames already kept just below the start (a step back, an earlier reverse) count as done.
  // A plan started again (the frame size changed) goes on from the frame shown.
  int64_t low;
  {
    std::lock_guard lock(mu_);
    low = std::min(plan.from, shown_);
  }
  while (low > 0 && Find(align_down(low - 1))) low = align_down(low - 1);
  const size_t fb = BytesPerFrame();
  const int64_t chunk = std::max<int64_t>(1, int64_t(options_.cache_bytes / 2 / fb));

  while (Current(gen)) {
    if (low <= 0) return;
    const double target = Target(Clock::now());
    // Fallen behind the clock at a fast rate: what lies between is no longer wanted.
    if (stride > 1 && target < double(low - 1 - stride)) low = align_down(Floor(target)) + 1;
    const int64_t hi = align_down(low - 1);
    if (hi < 0) return;
    const int64_t kf = KeyframeAtOrBefore(hi);
    // Fast rates decode whole stretches only while that is quicker than the clock (tried once
    // when the decoder's speed is not known yet).
    const bool alone = stride > 1 && decode_fps_ > 0 && !(decode_fps_ > 1.3 * speed);
    if (alone) {
      if (!WaitForRoom(gen, fb)) return;
      const int64_t idx = DecodeAlone(kf);
      if (!Current(gen)) return;
      if (idx >= 0) Insert(Convert(idx), gen);
      low = kf;
      MarkComplete(gen, low);
      continue;
    }
    const int64_t on = (hi - kf) / stride + 1;
    const int64_t lo = on > chunk ? hi - (chunk - 1) * stride : kf;
    if (!SeekTo(kf)) return;
    av_->skip_below = stride == 1 ? lo : -1;
    av_->grid_from = plan.from;
    av_->grid_stride = stride;
    // The frames below the chunk pass through without room; a frame to keep waits for the
    // frames on show to make room, so the chunk before grows while this one is shown.
    if (!DecodeUpTo(gen, lo, hi, on_grid)) return;
    low = lo;
    MarkComplete(gen, low);
  }
}

void ShuttleDecoder::RunForward(uint64_t gen, const Plan& plan) {
  const double speed = std::fabs(plan.speed);
  const int64_t stride = std::max<int64_t>(1, std::llround(speed / 30.0));
  const double lead = std::max(2.0, speed * 0.12);  // frames the clock moves while a keyframe decodes
  int64_t pos = -1;  // the last frame decoded in sequence; -1: the decoder is not placed
  int64_t last_kept = plan.from;
  int64_t last_alone = -1;  // the last keyframe decoded alone, ahead of the clock
  double ema_ms = decode_fps_ > 0 ? 1000.0 / decode_fps_ : 0;
  while (Current(gen)) {
    const double target = Target(Clock::now());
    if (target >= double(frame_count_ - 1)) return;
    if (Highest(Floor(target) + 1, frame_count_) && CacheBytes() >= 4 * BytesPerFrame()) {
      Nap(gen, 4);  // enough kept ahead of the clock
      continue;
    }
    const double fps = ema_ms > 0 ? 1000.0 / ema_ms : 0;
    const bool fast = fps <= 0 || fps > 1.15 * speed;  // not known yet: tried once
    // A decoder slower than the clock gives a run up as soon as the clock has passed it.
    if (pos < 0 || double(pos) < target - (fast ? lead : 0)) {
      const int64_t kb = KeyframeAtOrBefore(Floor(target + lead));
      // Decoding on from a keyframe behind the clock catches it up only when it is quicker.
      const bool catch_up = fast && (fps <= 0 || (target + lead - double(kb)) / (fps - speed) < 0.25);
      // Keyframes no further apart than the pictures shown: the frames between them would be
      // decoded for nothing, the keyframes alone give every picture.
      const int64_t kn = KeyframeAfter(kb);
      const bool dense = kn >= 0 && kn - kb <= stride;
      if ((pos < 0 || kb > pos) && (catch_up || (kb >= Floor(target) && !dense))) {
        if (!SeekTo(kb)) return;
        pos = kb - 1;
        last_kept = std::min(last_kept, kb - stride);
      } else if (!catch_up) {
        // Keyframes alone, each ahead of the clock.
        const int64_t kn = KeyframeAfter(std::max(Floor(target + lead), last_alone));
        if (kn < 0) {
          Nap(gen, 20);
          continue;
        }
        const int64_t idx = DecodeAlone(kn);
        if (!Current(gen)) return;
        if (idx >= 0) Insert(Convert(idx), gen);
        last_alone = kn;
        pos = -1;
        continue;
      }
    }
    const auto t0 = Clock::now();
    const int64_t idx = Decode();
    if (!Current(gen)) return;
    if (idx < 0) {
      pos = -1;
      Nap(gen, 20);
      continue;
    }
    const double ms = Ms(Clock::now() - t0).count();
    ema_ms = ema_ms > 0 ? ema_ms * 0.9 + ms * 0.1 : ms;
    decode_fps_ = 1000.0 / std::max(ema_ms, 0.01);
    pos = idx;
    if (double(idx) >= target - double(stride) && idx - last_kept >= stride) {
      Insert(Convert(idx), gen);
      last_kept = idx;
    }
  }
}

void ShuttleDecoder::RunBack(uint64_t gen, const Plan& plan) {
  int64_t hi = plan.from - 1;
  const int64_t lowest = std::max<int64_t>(0, hi - BackSpan(plan.count) + 1);
  // The stretch of the frame before first; where the span reaches over that stretch's keyframe
  // (a stop just after a keyframe, a jump onto one), the end of the stretch before it next.
  while (hi >= lowest && Current(gen)) {
    const int64_t kf = KeyframeAtOrBefore(hi);
    if (kf > hi) return;
    if (!DecodeBack(gen, kf, std::max(kf, lowest), hi)) return;
    MarkComplete(gen, std::max(kf, lowest));
    if (kf <= lowest) return;
    hi = kf - 1;
  }
}

bool ShuttleDecoder::DecodeBack(uint64_t gen, int64_t kf, int64_t lo, int64_t hi) {
  int64_t missing = 0;
  for (int64_t i = lo; i <= hi; ++i) missing += Find(i) ? 0 : 1;
  if (missing == 0) return true;
  if (!SeekTo(kf)) return false;
  av_->skip_below = lo;
  return DecodeUpTo(gen, lo, hi, [](int64_t) { return true; });
}

bool ShuttleDecoder::DecodeUpTo(uint64_t gen, int64_t lo, int64_t hi,
                                const std::function<bool(int64_t)>& keep) {
  const size_t fb = BytesPerFrame();
  const auto t0 = Clock::now();
  const double w0 = waited_ms_;
  const int64_t p0 = av_->packets;
  for (;;) {
    const int64_t idx = Decode();
    if (idx < 0 || !Current(gen)) break;
    if (idx >= lo && idx <= hi && keep(idx) && !Find(idx)) {
      if (!WaitForRoom(gen, fb)) return false;
      Insert(Convert(idx), gen);
    }
    if (idx >= hi) break;
  }
  if (!Current(gen)) return false;
  // The decoding speed leaves out the waits for room.
  const double ms = Ms(Clock::now() - t0).count() - (waited_ms_ - w0);
  const int64_t n = av_->packets - p0;
  if (n >= 8 && ms > 0) decode_fps_ = double(n) * 1000.0 / ms;
  return true;
}

}  // namespace platform
