#include "platform/ui/shuttle_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace platform {

struct ShuttleDecoder::Av {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;  // open only while a plan runs
  const AVCodec* codec = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  double tb = 0;      // seconds per tick of the stream's time base
  int64_t start = 0;  // the stream's first timestamp
  bool eof = false;
  // Frames below this one are wanted only for the frames they lead to: those that no other frame
  // refers to are not decoded at all.
  int64_t skip_below = -1;
  int64_t packets = 0;  // sent to the decoder, skipped or not: the measure of decoding speed
  ~Av() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }
};

namespace {

using Ms = std::chrono::duration<double, std::milli>;

int64_t Floor(double v) { return int64_t(std::floor(v + 1e-6)); }

}  // namespace

FrameBytes::FrameBytes(size_t size) : size_(size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(p);
}

FrameBytes::~FrameBytes() {
  if (data_) munmap(data_, size_);
}

ShuttleDecoder::ShuttleDecoder(std::string path, Options options)
    : path_(std::move(path)), options_(options), av_(std::make_unique<Av>()) {
  worker_ = std::thread([this] { Run(); });
}

ShuttleDecoder::~ShuttleDecoder() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
    ++gen_;
    cache_.clear();
    cache_bytes_ = 0;
  }
  cv_.notify_all();
  // The worker looks at stop_ between packets and frames; opening a file or decoding one
  // frame is all it can be in the middle of.
  worker_.join();
}

int64_t ShuttleDecoder::KeyframeAtOrBefore(int64_t index) const {
  auto it = std::upper_bound(keyframes_.begin(), keyframes_.end(), index);
  return it == keyframes_.begin() ? keyframes_.empty() ? 0 : keyframes_.front() : *std::prev(it);
}

int64_t ShuttleDecoder::KeyframeAfter(int64_t index) const {
  auto it = std::upper_bound(keyframes_.begin(), keyframes_.end(), index);
  return it == keyframes_.end() ? -1 : *it;
}

int64_t ShuttleDecoder::IndexAt(double seconds) const {
  const int64_t i = std::llround(seconds * fps_);
  return std::clamp<int64_t>(i, 0, std::max<int64_t>(0, frame_count_ - 1));
}

void ShuttleDecoder::SetSize(int width, int height) {
  width = std::max(2, width & ~1);
  height = std::max(2, height & ~1);
  std::lock_guard lock(mu_);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  cache_.clear();
  cache_bytes_ = 0;
  ++gen_;  // frames on their way have the old size; the plan starts over
  cv_.notify_all();
}

size_t ShuttleDecoder::BytesPerFrame() const {
  std::lock_guard lock(mu_);
  return size_t(width_) * height_ + 2 * size_t(width_ / 2) * (height_ / 2);
}

void ShuttleDecoder::NewPlan(const Plan& plan, bool keep, int64_t keep_through) {
  {
    std::lock_guard lock(mu_);
    plan_ = plan;
    shown_ = keep_through;
    complete_down_to_ = INT64_MAX;
    ++gen_;
    if (!keep) {
      cache_.clear();
      cache_bytes_ = 0;
    } else {
      // Frames at or just below the new start stay: a reverse or a step back right after
      // another one needs them again.
      const size_t fb = size_t(width_) * height_ * 3 / 2 + 1;
      const int64_t kept = int64_t(options_.cache_bytes / fb);
      for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->first > keep_through || it->first < plan.from - kept) {
          cache_bytes_ -= it->second->Bytes();
          it = cache_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  cv_.notify_all();
}

void ShuttleDecoder::Reverse(int64_t from, double frames_per_second, Clock::time_point start) {
  NewPlan({Mode::Reverse, from, -std::fabs(frames_per_second), start, 0}, true, from);
}

void ShuttleDecoder::Forward(int64_t from, double frames_per_second, Clock::time_point start) {
  NewPlan({Mode::Forward, from, std::fabs(frames_per_second), start, 0}, false, from);
}

void ShuttleDecoder::Back(int64_t before, int64_t count, int64_t keep_through) {
  NewPlan({Mode::Back, before, 0, Clock::now(), count}, true, std::max(before, keep_through));
}

int64_t ShuttleDecoder::BackSpan(int64_t count) const {
  return std::min(count, std::max<int64_t>(1, int64_t(options_.cache_bytes / 2 / BytesPerFrame())));
}

void ShuttleDecoder::Idle() { NewPlan({}, false, 0); }

void ShuttleDecoder::Reanchor(int64_t at, Clock::time_point when) {
  std::lock_guard lock(mu_);
  plan_.from = at;
  plan_.start = when;
}

void ShuttleDecoder::Shown(int64_t index) {
  {
    std::lock_guard lock(mu_);
    shown_ = index;
    for (auto it = cache_.begin(); it != cache_.end();) {
      const bool passed = ((plan_.mode == Mode::Reverse || plan_.mode == Mode::Back) && it->first > index) ||
                          (plan_.mode == Mode::Forward && it->first < index);
      if (passed) {
        cache_bytes_ -= it->second->Bytes();
        it = cache_.erase(it);
      } else {
        ++it;
      }
    }
  }
  cv_.notify_all();
}

double ShuttleDecoder::TargetLocked(Clock::time_point now) const {
  return double(plan_.from) + plan_.speed * std::chrono::duration<double>(now - plan_.start).count();
}

double ShuttleDecoder::Target(Clock::time_point now) const {
  std::lock_guard lock(mu_);
  return TargetLocked(now);
}

std::shared_ptr<const ShuttleFrame> ShuttleDecoder::Find(int64_t index) const {
  std::lock_guard lock(mu_);
  auto it = cache_.find(index);
  return it == cache_.end() ? nullptr : it->second;
}

std::shared_ptr<const ShuttleFrame> ShuttleDecoder::Lowest(int64_t lo, int64_t hi) const {
  std::lock_guard lock(mu_);
  auto it = cache_.lower_bound(lo);
  return it == cache_.end() || it->first > hi ? nullptr : it->second;
}

std::shared_ptr<const ShuttleFrame> ShuttleDecoder::Highest(int64_t lo, int64_t hi) const {
  std::lock_guard lock(mu_);
  auto it = cache_.upper_bound(hi);
  if (it == cache_.begin()) return nullptr;
  --it;
  return it->first < lo ? nullptr : it->second;
}

size_t ShuttleDecoder::CacheBytes() const {
  std::lock_guard lock(mu_);
  return cache_bytes_;
}

void ShuttleDecoder::Nap(uint64_t gen, int ms) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !Current(gen); });
}

bool ShuttleDecoder::WaitForRoom(uint64_t gen, size_t bytes) {
  const auto t0 = Clock::now();
  std::unique_lock lock(mu_);
  while (Current(gen) && cache_bytes_ + bytes > options_.cache_bytes && !cache_.empty())
    cv_.wait_for(lock, std::chrono::milliseconds(10));
  waited_ms_ += Ms(Clock::now() - t0).count();
  return Current(gen);
}

void ShuttleDecoder::MarkComplete(uint64_t gen, int64_t low) {
  std::lock_guard lock(mu_);
  if (gen_ == gen) complete_down_to_ = low;
}

void ShuttleDecoder::Insert(std::shared_ptr<ShuttleFrame> frame, uint64_t gen) {
  if (!frame) return;
  std::lock_guard lock(mu_);
  if (gen_ != gen || frame->width != width_ || frame->height != height_) return;
  auto& slot = cache_[frame->index];
  if (slot) cache_bytes_ -= slot->Bytes();
  cache_bytes_ += frame->Bytes();
  slot = std::move(frame);
  if (cache_bytes_ > peak_bytes_) peak_bytes_ = cache_bytes_;
}

// --- the worker ---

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
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return stop_ || gen_ != gen; });
  }
  av_.reset();
}

bool ShuttleDecoder::OpenAndIndex() {
  Av& av = *av_;
  if (avformat_open_input(&av.fmt, path_.c_str(), nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(av.fmt, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  av.stream = av_find_best_stream(av.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (av.stream < 0 || !codec) return false;
  AVStream* st = av.fmt->streams[av.stream];
  if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;
  // A turned picture is left to the forward player, which turns it.
  if (const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
    const double r = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    if (!std::isnan(r) && std::fabs(r) > 0.5) return false;
  }
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return false;
  fps_ = av_q2d(rate);
  av.tb = av_q2d(st->time_base);
  av.start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  for (unsigned i = 0; i < av.fmt->nb_streams; ++i)
    if (int(i) != av.stream) av.fmt->streams[i]->discard = AVDISCARD_ALL;

  // The keyframes, from the packets' flags: reading without decoding.
  av.pkt = av_packet_alloc();
  av.frame = av_frame_alloc();
  if (!av.pkt || !av.frame) return false;
  int64_t last = -1;
  std::vector<int64_t> keys;
  while (!stop_ && av_read_frame(av.fmt, av.pkt) >= 0) {
    if (av.pkt->stream_index == av.stream) {
      const int64_t ts = av.pkt->pts != AV_NOPTS_VALUE ? av.pkt->pts : av.pkt->dts;
      if (ts != AV_NOPTS_VALUE) {
        const int64_t idx = std::llround(double(ts - av.start) * av.tb * fps_);
        last = std::max(last, idx);
        if (av.pkt->flags & AV_PKT_FLAG_KEY) keys.push_back(std::max<int64_t>(0, idx));
      }
    }
    av_packet_unref(av.pkt);
  }
  if (stop_ || keys.empty() || last < 0) return false;
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  keyframes_ = std::move(keys);
  frame_count_ = last + 1;

  av.codec = codec;
  if (!OpenDecoder()) return false;
  CloseDecoder();
  {
    std::lock_guard lock(mu_);
    if (width_ == 0) {
      width_ = std::max(2, st->codecpar->width & ~1);
      height_ = std::max(2, st->codecpar->height & ~1);
    }
  }
  return true;
}

bool ShuttleDecoder::OpenDecoder() {
  Av& av = *av_;
  if (av.dec) return true;
  av.dec = avcodec_alloc_context3(av.codec);
  if (!av.dec || avcodec_parameters_to_context(av.dec, av.fmt->streams[av.stream]->codecpar) < 0) return false;
  av.dec->thread_count = std::max(1, options_.threads);
  av.dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  return avcodec_open2(av.dec, av.codec, nullptr) >= 0;
}

void ShuttleDecoder::CloseDecoder() {
  Av& av = *av_;
  avcodec_free_context(&av.dec);
  sws_freeContext(av.sws);
  av.sws = nullptr;
  // The decoder's pictures were many and large: give their pages back now.
  malloc_trim(0);
}

bool ShuttleDecoder::SeekTo(int64_t keyframe) {
  Av& av = *av_;
  const int64_t ts = av.start + std::llround(double(keyframe) / fps_ / av.tb);
  avcodec_flush_buffers(av.dec);
  av.eof = false;
  av.skip_below = -1;
  return av_seek_frame(av.fmt, av.stream, ts, AVSEEK_FLAG_BACKWARD) >= 0;
}

int64_t ShuttleDecoder::Decode() {
  Av& av = *av_;
  while (!stop_) {
    const int r = avcodec_receive_frame(av.dec, av.frame);
    if (r == 0) {
      int64_t ts = av.frame->best_effort_timestamp;
      if (ts == AV_NOPTS_VALUE) ts = av.frame->pts;
      ++decoded_;
      return ts == AV_NOPTS_VALUE ? -1 : std::llround(double(ts - av.start) * av.tb * fps_);
    }
    if (r != AVERROR(EAGAIN) || av.eof) return -1;
    if (av_read_frame(av.fmt, av.pkt) < 0) {
      av.eof = true;
      avcodec_send_packet(av.dec, nullptr);  // drain what the decoder holds
      continue;
    }
    if (av.pkt->stream_index == av.stream) {
      const int64_t ts = av.pkt->pts != AV_NOPTS_VALUE ? av.pkt->pts : av.pkt->dts;
      const bool passing = ts != AV_NOPTS_VALUE && std::llround(double(ts - av.start) * av.tb * fps_) < av.skip_below;
      av.dec->skip_frame = passing ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      avcodec_send_packet(av.dec, av.pkt);
      ++av.packets;
    }
    av_packet_unref(av.pkt);
  }
  return -1;
}

int64_t ShuttleDecoder::DecodeAlone(int64_t keyframe) {
  Av& av = *av_;
  if (!SeekTo(keyframe)) return -1;
  while (!stop_ && av_read_frame(av.fmt, av.pkt) >= 0) {
    const bool ours = av.pkt->stream_index == av.stream;
    if (ours) avcodec_send_packet(av.dec, av.pkt);
    av_packet_unref(av.pkt);
    if (ours) break;
  }
  av.eof = true;
  avcodec_send_packet(av.dec, nullptr);
  return Decode();
}

std::shared_ptr<ShuttleFrame> ShuttleDecoder::Convert(int64_t index) {
  Av& av = *av_;
  int w, h;
  {
    std::lock_guard lock(mu_);
    w = width_;
    h = height_;
  }
  const AVFrame* src = av.frame;
  av.sws = sws_getCachedContext(av.sws, src->width, src->height, AVPixelFormat(src->format), w, h,
                                AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!av.sws) return nullptr;
  const size_t luma = size_t(w) * h, chroma = size_t(w / 2) * (h / 2);
  std::shared_ptr<ShuttleFrame> f;
  try {
    f = std::make_shared<ShuttleFrame>();
    f->planes = FrameBytes(luma + 2 * chroma);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  f->index = index;
  f->width = w;
  f->height = h;
  uint8_t* dst[4] = {f->planes.data(), f->planes.data() + luma, f->planes.data() + luma + chroma, nullptr};
  int lines[4] = {w, w / 2, w / 2, 0};
  sws_scale(av.sws, src->data, src->linesize, 0, src->height, dst, lines);
  return f;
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
    // Fast rates decode whole stretches only while that is quicker than the clock.
    const bool alone = stride > 1 && !(decode_fps_ > 1.3 * speed);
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
    const auto t0 = Clock::now();
    const double w0 = waited_ms_;
    const int64_t p0 = av_->packets;
    for (;;) {
      const int64_t idx = Decode();
      if (idx < 0 || !Current(gen)) break;
      // The frames below the chunk pass through without room; a frame to keep waits for the
      // frames on show to make room, so the chunk before grows while this one is shown.
      if (idx >= lo && idx <= hi && on_grid(idx) && !Find(idx)) {
        if (!WaitForRoom(gen, fb)) return;
        Insert(Convert(idx), gen);
      }
      if (idx >= hi) break;
    }
    if (!Current(gen)) return;
    // The decoding speed leaves out the waits for room.
    const double ms = Ms(Clock::now() - t0).count() - (waited_ms_ - w0);
    const int64_t n = av_->packets - p0;
    if (n >= 8 && ms > 0) decode_fps_ = double(n) * 1000.0 / ms;
    low = lo;
    MarkComplete(gen, low);
  }
}

void ShuttleDecoder::RunForward(uint64_t gen, const Plan& plan) {
  const double speed = std::fabs(plan.speed);
  const int64_t stride = std::max<int64_t>(1, std::llround(speed / 30.0));
  const double lead = std::max(2.0, speed * 0.12);  // frames the clock moves while a keyframe decodes
  int64_t pos = -1;        // the last frame decoded in sequence; -1: the decoder is not placed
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
      if ((pos < 0 || kb > pos) && (catch_up || kb >= Floor(target))) {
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
    if (double(idx) >= target - stride && idx - last_kept >= stride) {
      Insert(Convert(idx), gen);
      last_kept = idx;
    }
  }
}

void ShuttleDecoder::RunBack(uint64_t gen, const Plan& plan) {
  const int64_t hi = plan.from - 1;
  if (hi < 0) return;
  const size_t fb = BytesPerFrame();
  const int64_t most = BackSpan(plan.count);
  const int64_t kf = KeyframeAtOrBefore(hi);
  // Only the stretch of the frame before: the stretch before it is another decode, asked for
  // when the steps get there.
  const int64_t lo = std::max({kf, hi - most + 1, int64_t(0)});
  int64_t missing = 0;
  for (int64_t i = lo; i <= hi; ++i) missing += Find(i) ? 0 : 1;
  if (missing == 0) return;
  if (!SeekTo(kf)) return;
  av_->skip_below = lo;
  const auto t0 = Clock::now();
  const double w0 = waited_ms_;
  const int64_t p0 = av_->packets;
  for (;;) {
    const int64_t idx = Decode();
    if (idx < 0 || !Current(gen)) break;
    if (idx >= lo && idx <= hi && !Find(idx)) {
      if (!WaitForRoom(gen, fb)) return;
      Insert(Convert(idx), gen);
    }
    if (idx >= hi) break;
  }
  const double ms = Ms(Clock::now() - t0).count() - (waited_ms_ - w0);
  const int64_t n = av_->packets - p0;
  if (n >= 8 && ms > 0) decode_fps_ = double(n) * 1000.0 / ms;
}

void ShuttleDecoder::ToBgrx(const ShuttleFrame& frame, uint8_t* dst, size_t stride) {
  // One converter per thread, reused while the size stays.
  struct Converter {
    SwsContext* sws = nullptr;
    ~Converter() { sws_freeContext(sws); }
  };
  thread_local Converter converter;
  SwsContext*& sws = converter.sws;
  const int w = frame.width, h = frame.height;
  sws = sws_getCachedContext(sws, w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGR0, SWS_POINT, nullptr,
                             nullptr, nullptr);
  if (!sws) return;
  // The forward player takes pictures of HD size as BT.709 and smaller ones as BT.601.
  const int* coef = sws_getCoefficients(h >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  int src_range, dst_range, bright, contrast, sat;
  int *inv, *table;
  if (sws_getColorspaceDetails(sws, &inv, &src_range, &table, &dst_range, &bright, &contrast, &sat) >= 0)
    sws_setColorspaceDetails(sws, coef, 0, coef, 1, bright, contrast, sat);
  const size_t luma = size_t(w) * h, chroma = size_t(w / 2) * (h / 2);
  const uint8_t* src[4] = {frame.planes.data(), frame.planes.data() + luma, frame.planes.data() + luma + chroma,
                           nullptr};
  int src_lines[4] = {w, w / 2, w / 2, 0};
  uint8_t* out[4] = {dst, nullptr, nullptr, nullptr};
  int out_lines[4] = {int(stride), 0, 0, 0};
  sws_scale(sws, src, src_lines, 0, h, out, out_lines);
}

}  // namespace platform
