#pragma once

// The shuttle's own decoder: a second reading of the opened film over libavformat/libavcodec,
// for what a forward player does badly: reverse play, fast rates and steps back.
//
// A worker thread opens the file and indexes its keyframes by a scan of the packets (nothing is
// decoded for that). Then it serves one plan at a time:
// - Reverse: along a clock running backwards, the keyframe stretch before what is shown is
//   decoded forward and kept, newest first, so that the frames can be shown in decreasing order;
//   the stretch before is prepared while this one shows. A stretch that does not fit the cache
//   is taken in chunks, each decoded again from its keyframe. When decoding cannot keep up with
//   the clock, keyframes alone are decoded.
// - Forward (fast rates): frames decoded in sequence from the keyframe the clock passed last,
//   those that nothing refers to left out between the pictures kept: ahead of the clock where
//   the decoder keeps up, a little behind it where it does not. Keyframes alone only where they
//   are as close together as the pictures, or where the decoder would give no picture between
//   two of them (judged again every second).
// - Back: the frames just before a given frame, for steps back on a paused film.
// Frames are kept as YUV 4:2:0 at the size they are shown at, under a byte ceiling, and turned
// into 32-bit RGB only when shown. Nothing here calls out: the owner polls Ready() and the
// cache from its own thread. Every decode loop checks for a new plan and for shutdown between
// frames, so a new plan or the destructor never waits on a long decode.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// Pages of its own for each frame: given back to the system when the frame goes, where the heap
// would keep them (frames are made on the worker and freed on the owner's thread). Those of the
// last few frames gone (16 MB at most) wait for the next frames of their size, until
// ReleaseSpares.
class FrameBytes {
 public:
  FrameBytes() = default;
  explicit FrameBytes(size_t size);
  ~FrameBytes();
  static void ReleaseSpares();
  FrameBytes(const FrameBytes&) = delete;
  FrameBytes& operator=(const FrameBytes&) = delete;
  FrameBytes(FrameBytes&& o) noexcept : data_(o.data_), size_(o.size_) { o.data_ = nullptr, o.size_ = 0; }
  FrameBytes& operator=(FrameBytes&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    return *this;
  }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Where the planes of a kept frame (YUV 4:2:0) lie in its bytes, and how 32-bit pictures made
// from it are laid out. libswscale's x86 converters write whole blocks of pixels, up to 32 bytes
// past the end of a line: every line is padded to 64 bytes and every buffer it writes has slack
// after its last line.
struct PlaneLayout {
  static constexpr size_t kAlign = 64;
  static constexpr size_t kSlack = 64;
  int width = 0, height = 0;
  size_t luma_stride = 0, chroma_stride = 0;

  static constexpr size_t Padded(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }
  static PlaneLayout For(int width, int height) {
    PlaneLayout l;
    l.width = width;
    l.height = height;
    l.luma_stride = Padded(size_t(width));
    l.chroma_stride = Padded(size_t((width + 1) / 2));
    return l;
  }
  size_t LumaBytes() const { return luma_stride * size_t(height) + kSlack; }
  size_t ChromaBytes() const { return chroma_stride * size_t((height + 1) / 2) + kSlack; }
  size_t Bytes() const { return LumaBytes() + 2 * ChromaBytes(); }
  size_t U() const { return LumaBytes(); }
  size_t V() const { return LumaBytes() + ChromaBytes(); }

  // A 32-bit picture of width × height pixels: the line stride and the bytes to allocate.
  static size_t BgrxStride(int width) { return Padded(size_t(width) * 4); }
  static size_t BgrxBytes(int width, int height) { return BgrxStride(width) * size_t(height) + kSlack; }
};

struct ShuttleFrame {
  int64_t index = 0;  // frame number from the start of the film
  int width = 0, height = 0;
  PlaneLayout layout;
  FrameBytes planes;  // laid out as `layout` says
  size_t Bytes() const { return planes.size(); }
};

class ShuttleDecoder {
 public:
  struct Options {
    size_t cache_bytes = size_t(160) << 20;  // ceiling of the frames kept
    int threads = 4;                         // decoder threads
  };
  using Clock = std::chrono::steady_clock;

  ShuttleDecoder(std::string path, Options options);
  explicit ShuttleDecoder(std::string path) : ShuttleDecoder(std::move(path), Options()) {}
  ~ShuttleDecoder();
  ShuttleDecoder(const ShuttleDecoder&) = delete;
  ShuttleDecoder& operator=(const ShuttleDecoder&) = delete;

  // Whether the film is open and indexed; Failed when it never will be (no picture, a turned
  // picture, a file libavformat cannot read).
  bool Ready() const { return ready_; }
  bool Failed() const { return failed_; }
  // Valid once Ready().
  double Fps() const { return fps_; }
  int64_t FrameCount() const { return frame_count_; }
  int64_t KeyframeAtOrBefore(int64_t index) const;
  int64_t KeyframeAfter(int64_t index) const;  // -1 when there is none
  int64_t IndexAt(double seconds) const;
  double TimeOf(int64_t index) const { return fps_ > 0 ? double(index) / fps_ : 0; }

  // The size frames are kept at (made even); frames of another size are dropped.
  void SetSize(int width, int height);
  size_t BytesPerFrame() const;

  // Plans. Each replaces the one before (a decode of the old plan stops at its next frame).
  // The clock: at `start` it stands at frame `from` and moves at `frames_per_second`
  // (negative: backwards).
  void Reverse(int64_t from, double frames_per_second, Clock::time_point start);
  void Forward(int64_t from, double frames_per_second, Clock::time_point start);
  // The `count` frames before frame `before` (capped at half the cache), for steps back. Frames kept from
  // before that are at or below `keep_through` (default: `before`) stay; as frames are shown, those above are
  // dropped.
  void Back(int64_t before, int64_t count, int64_t keep_through = -1);
  // How many frames a Back plan prepares at most.
  int64_t BackSpan(int64_t count) const;
  // Stops and frees every frame kept.
  void Idle();
  // Moves the clock of the running plan without restarting its decoding (reverse play waits for
  // a late frame this way).
  void Reanchor(int64_t at, Clock::time_point when);
  // The frame the owner shows now: frames already passed in the play direction are dropped.
  void Shown(int64_t index);

  // The clock's frame now (fractional), for the running plan.
  double Target(Clock::time_point now) const;

  // --- the cache, for the owner ---
  std::shared_ptr<const ShuttleFrame> Find(int64_t index) const;
  // The smallest kept frame in [lo, hi], or the largest; nil when none.
  std::shared_ptr<const ShuttleFrame> Lowest(int64_t lo, int64_t hi) const;
  std::shared_ptr<const ShuttleFrame> Highest(int64_t lo, int64_t hi) const;
  size_t CacheBytes() const;
  // In reverse play: every frame the film has from this one up to the frame shown is kept (a
  // frame number the film lacks, as a film of varying frame rate may, is not waited for).
  int64_t CompleteDownTo() const { return complete_down_to_; }
  size_t PeakCacheBytes() const { return peak_bytes_; }
  uint64_t FramesDecoded() const { return decoded_; }

  // Converts a kept frame to 32-bit pixels in memory order B, G, R, X (Qt's RGB32 on a
  // little-endian machine) into dst, which holds PlaneLayout::BgrxBytes(frame.width,
  // frame.height) bytes, lines PlaneLayout::BgrxStride(frame.width) apart; dst is aligned to
  // PlaneLayout::kAlign. False when it could not convert.
  static bool ToBgrx(const ShuttleFrame& frame, uint8_t* dst);

 private:
  enum class Mode { Idle, Reverse, Forward, Back };
  struct Plan {
    Mode mode = Mode::Idle;
    int64_t from = 0;
    double speed = 0;  // frames per second, signed
    Clock::time_point start{};
    int64_t count = 0;
  };
  struct Av;  // libav state, touched only by the worker

  void Run();
  bool OpenAndIndex();
  void RunReverse(uint64_t gen, const Plan& plan);
  void RunForward(uint64_t gen, const Plan& plan);
  void RunBack(uint64_t gen, const Plan& plan);
  // Decodes from keyframe `kf` and keeps the frames lo..hi; false when the plan changed.
  bool DecodeBack(uint64_t gen, int64_t kf, int64_t lo, int64_t hi);
  // Decodes on from where the decoder stands up to frame `hi`, keeping the frames in lo..hi that
  // `keep` accepts and that are not kept yet, and measures the decoding speed. False when the
  // plan changed.
  bool DecodeUpTo(uint64_t gen, int64_t lo, int64_t hi, const std::function<bool(int64_t)>& keep);
  void NewPlan(const Plan& plan, bool keep, int64_t keep_through);
  bool Current(uint64_t gen) const { return !stop_ && gen_ == gen; }
  // Waits up to `ms` or until the plan changes.
  void Nap(uint64_t gen, int ms);
  // Waits until the cache has room for `bytes` more, or the plan changes.
  bool WaitForRoom(uint64_t gen, size_t bytes);
  void Insert(std::shared_ptr<ShuttleFrame> frame, uint64_t gen);
  void MarkComplete(uint64_t gen, int64_t low);
  double TargetLocked(Clock::time_point now) const;
  // libav: seek to a keyframe and decode forward. Decode() gives the next frame's index and
  // keeps its picture in the worker's frame; -1 at the end of the film or on failure.
  bool OpenDecoder();
  void CloseDecoder();
  bool SeekTo(int64_t keyframe);
  int64_t Decode();
  // The keyframe alone (decoding drained after its packet); -1 on failure.
  int64_t DecodeAlone(int64_t keyframe);
  std::shared_ptr<ShuttleFrame> Convert(int64_t index);

  const std::string path_;
  const Options options_;
  std::unique_ptr<Av> av_;

  std::atomic<bool> ready_{false}, failed_{false}, stop_{false};
  std::atomic<uint64_t> gen_{0};
  double fps_ = 0;
  int64_t frame_count_ = 0;
  std::vector<int64_t> keyframes_;  // sorted frame numbers; written before ready_

  mutable std::mutex mu_;
  std::condition_variable cv_;
  Plan plan_;
  int64_t shown_ = -1;
  int width_ = 0, height_ = 0;
  std::map<int64_t, std::shared_ptr<ShuttleFrame>> cache_;
  size_t cache_bytes_ = 0;
  std::atomic<size_t> peak_bytes_{0};
  std::atomic<uint64_t> decoded_{0};
  std::atomic<int64_t> complete_down_to_{INT64_MAX};
  double decode_fps_ = 0;  // measured, worker only
  double waited_ms_ = 0;   // time the worker spent waiting for room, worker only

  std::thread worker_;
};

}  // namespace platform
