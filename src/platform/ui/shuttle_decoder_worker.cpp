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
        // Idle: the decoder, its pictures and the frames' spare pages go until the next plan.
        lock.unlock();
        CloseDecoder();
        FrameBytes::ReleaseSpares();
        continue;
      }
      cv_.wait(lock, [&] { return stop_ || plan_.mode != Mode::Idle; });
      if (stop_) break;
      plan = plan_;
      gen = gen_;
    }
    if (!OpenDecoder()) {
      // Opening again would fail again: the plan is given up, and the next one tries anew.
      CloseDecoder();
      Fail(gen);
    } else if (2 * BytesPerFrame() > options_.cache_bytes) {
      // Pictures shown this large leave no room for the next frame beside the one on show: the
      // worker would wait for room that never comes.
      Fail(gen);
    } else {
      switch (plan.mode) {
        case Mode::Reverse: RunReverse(gen, plan); break;
        case Mode::Forward: RunForward(gen, plan); break;
        case Mode::Back: RunBack(gen, plan); break;
        case Mode::Idle: break;
      }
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
    if (!SeekTo(kf)) return Fail(gen);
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
  // Every stride-th frame is kept: up to about 120 pictures a second, as many as a forward
  // player drops the rest of at these rates.
  const int64_t stride = std::max<int64_t>(1, std::llround(speed / 120.0));
  const double lead = std::max(2.0, speed * 0.12);  // frames the clock moves while a keyframe decodes
  int64_t pos = -1;  // the last frame decoded in sequence; -1: the decoder is not placed
  int64_t last_kept = -1;
  int64_t last_alone = -1;  // the last keyframe decoded alone, ahead of the clock
  int64_t at_seek = -1;     // the keyframe the decoder was placed on last
  // The decoder's pace: film frames a second of its own work (seeking, decoding, converting),
  // the frames passed over included; 0 while not known. It is measured in sequence and judged
  // every second: a decoder too slow to give a picture between two keyframes before the clock
  // passes the second one shows keyframes alone, and a second later it is measured again.
  double pace = decode_fps_;
  double work_ms = 0;
  int64_t work_frames = 0;
  bool too_slow = false;
  auto judged = Clock::now();
  while (Current(gen)) {
    const auto now = Clock::now();
    const double target = Target(now);
    if (target >= double(frame_count_ - 1)) return;
    const int64_t kb = KeyframeAtOrBefore(Floor(target + lead));
    const int64_t kn = KeyframeAfter(kb);
    if (now - judged >= std::chrono::seconds(1)) {
      judged = now;
      if (work_frames >= 8 && work_ms > 0) decode_fps_ = pace = double(work_frames) * 1000.0 / work_ms;
      too_slow = !too_slow && work_frames >= 8 && kn >= 0 && pace * double(kn - kb) / speed < double(stride);
      work_ms = 0;
      work_frames = 0;
    }
    if (Highest(Floor(target) + 1, frame_count_) && CacheBytes() >= 4 * BytesPerFrame()) {
      Nap(gen, 4);  // enough kept ahead of the clock
      continue;
    }
    // Keyframes alone, each ahead of the clock: where they are no further apart than the
    // pictures kept (the frames between would be decoded for nothing), and as the last resort.
    if ((kn >= 0 && kn - kb <= stride) || too_slow) {
      const int64_t next = KeyframeAfter(std::max(Floor(target + lead), last_alone));
      if (next < 0) {
        Nap(gen, 20);
        continue;
      }
      const int64_t idx = DecodeAlone(next);
      if (!Current(gen)) return;
      if (idx >= 0) Insert(Convert(idx), gen);
      last_alone = next;
      pos = -1;
      continue;
    }
    const auto t0 = Clock::now();
    if (pos < 0 || kb > pos) {
      // The clock has passed a keyframe the decoder has not reached: it goes on from there,
      // or from the next keyframe where the clock reaches that one before the decoder would
      // reach the clock.
      int64_t at = kb;
      at_seek = at;
      if (kn >= 0 && pace > 0 && (target - double(kb)) / pace > (double(kn) - target) / speed) at = kn;
      if (!SeekTo(at)) return Fail(gen);
      // Off the grid of pictures kept, the frames that nothing refers to are not decoded.
      av_->grid_from = at;
      av_->grid_stride = stride;
      pos = at - 1;
    }
    const bool placed = pos >= 0 && pos == at_seek - 1;
    const int64_t idx = Decode();
    if (!Current(gen)) return;
    if (idx < 0) {
      // Decoding from a keyframe gave no picture: the film cannot be served from here. A
      // decoder that gave pictures before and has none now has met the film's end.
      if (placed) Fail(gen);
      return;
    }
    // Frames behind the clock are kept too: a decoder slower than the clock shows the film
    // moving, a little late, rather than a picture that stays. Behind the clock a frame waits
    // only for the one kept before it to be shown: one the owner would pass over unseen is not
    // converted.
    int64_t shown;
    {
      std::lock_guard lock(mu_);
      shown = shown_;
    }
    const bool behind = double(idx) <= target;
    if (idx > shown && (last_kept < 0 || idx - last_kept >= stride) && (!behind || last_kept <= shown)) {
      Insert(Convert(idx), gen);
      last_kept = idx;
    }
    work_ms += Ms(Clock::now() - t0).count();
    work_frames += std::max<int64_t>(1, idx - pos);
    pos = idx;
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
  if (!SeekTo(kf)) {
    Fail(gen);
    return false;
  }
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
