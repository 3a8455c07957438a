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
// Frames are kept as YUV under a byte ceiling and turned into 32-bit RGB only when shown, by the
// forward player's scaler with its flags and the film's colours: 4:2:0 at the film's own size
// where it is shown at least that large, else at the size shown with the chroma the forward
// player's scaler makes for RGB (every line, half or full width). Nothing here calls out: the
// owner polls Ready() and the cache from its own thread. Every decode loop checks for a new plan
// and for shutdown between frames, so a new plan or the destructor never waits on a long decode.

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

struct FrameBlock;

// A kept frame's bytes. A frame of many pages has pages of its own, given back to the system
// when the frame goes, where the heap would keep them (frames are made on the worker and freed
// on the owner's thread); those of the last few large frames gone (16 MB at most) wait for the
// next frames of their size, until ReleaseSpares. Smaller frames share blocks of pages with
// frames of their size: a mapping of their own would round each up to a page (a 2×2 picture
// holds 448 bytes), and tens of thousands of mappings take seconds to give back. A block goes
// back to the system when its last frame goes.
class FrameBytes {
 public:
  FrameBytes() = default;
  explicit FrameBytes(size_t size);
  ~FrameBytes();
  static void ReleaseSpares();
  FrameBytes(const FrameBytes&) = delete;
  FrameBytes& operator=(const FrameBytes&) = delete;
  FrameBytes(FrameBytes&& o) noexcept : data_(o.data_), size_(o.size_), block_(o.block_) {
    o.data_ = nullptr, o.size_ = 0, o.block_ = nullptr;
  }
  FrameBytes& operator=(FrameBytes&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(block_, o.block_);
    return *this;
  }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // The memory `size` bytes take: the whole pages of a mapping of their own, or their share of a
  // block (their slot and the block's tail that no slot fills).
  static size_t CostOf(size_t size);
  size_t Cost() const { return data_ ? CostOf(size_) : 0; }

  // Frames at least this large have pages of their own (rounding wastes under 7% of them).
  static constexpr size_t kOwnPagesFrom = size_t(64) << 10;
  // The size of a block shared by smaller frames.
  static constexpr size_t kBlockBytes = size_t(1) << 20;

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  FrameBlock* block_ = nullptr;  // the block the bytes are in; nil: pages of their own
};

// Where the planes of a kept frame (8-bit planar YUV) lie in its bytes, and how 32-bit pictures
// made from it are laid out. libswscale's x86 converters write whole blocks of pixels, up to 32
// bytes past the end of a line: every line is padded to 64 bytes and every buffer it writes has
// slack after its last line.
struct PlaneLayout {
  static constexpr size_t kAlign = 64;
  static constexpr size_t kSlack = 64;
  int width = 0, height = 0;
  int chroma_width = 0, chroma_height = 0;
  size_t luma_stride = 0, chroma_stride = 0;

  static constexpr size_t Padded(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }
  // 4:2:0.
  static PlaneLayout For(int width, int height) {
    return For(width, height, (width + 1) / 2, (height + 1) / 2);
  }
  static PlaneLayout For(int width, int height, int chroma_width, int chroma_height) {
    PlaneLayout l;
    l.width = width;
    l.height = height;
    l.chroma_width = chroma_width;
    l.chroma_height = chroma_height;
    l.luma_stride = Padded(size_t(width));
    l.chroma_stride = Padded(size_t(chroma_width));
    return l;
  }
  size_t LumaBytes() const { return luma_stride * size_t(height) + kSlack; }
  size_t ChromaBytes() const { return chroma_stride * size_t(chroma_height) + kSlack; }
  size_t Bytes() const { return LumaBytes() + 2 * ChromaBytes(); }
  size_t U() const { return LumaBytes(); }
  size_t V() const { return LumaBytes() + ChromaBytes(); }

  // A 32-bit picture of width × height pixels: the line stride and the bytes to allocate.
  static size_t BgrxStride(int width) { return Padded(size_t(width) * 4); }
  static size_t BgrxBytes(int width, int height) { return BgrxStride(width) * size_t(height) + kSlack; }
};

// How a kept frame's values turn into colours: the film's own, as the forward player reads them.
struct FrameColour {
  int matrix = 1;           // libswscale's SWS_CS_* of the YUV matrix (1: BT.709)
  bool full_range = false;  // 0..255 rather than 16..235
  // Where the chroma samples lie, in libswscale's units (src_h_chr_pos, src_v_chr_pos).
  int chroma_x = 128, chroma_y = 128;
  // The planes are the decoded picture itself (8-bit 4:2:0 at its own size): converting them
  // is the forward player's conversion, step for step.
  bool as_decoded = false;
};

struct ShuttleFrame {
  int64_t index = 0;   // frame number from the start of the film
  double seconds = 0;  // its own time, in the owner's seconds (TimeOf(index) rounds where the rate varies)
  int width = 0, height = 0;  // the size it is shown at
  PlaneLayout layout;  // the planes' size may differ: a film is kept at its own size where it is shown larger
  FrameColour colour;
  FrameBytes planes;  // laid out as `layout` says
  // What a kept frame costs: its bytes and its record (this, the shared pointer's block and the
  // cache's entry, each with the heap's own header).
  static constexpr size_t kRecordBytes = 256;
  static size_t CostOf(const PlaneLayout& layout) {
    return FrameBytes::CostOf(layout.Bytes()) + kRecordBytes;
  }
  size_t Bytes() const { return planes.Cost() + kRecordBytes; }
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

  // Whether the film is open and indexed; Failed when it never will be (no picture, a picture
  // turned by a quarter, a file libavformat cannot read). A mirrored picture is kept mirrored.
  bool Ready() const { return ready_; }
  bool Failed() const { return failed_; }
  // Valid once Ready().
  double Fps() const { return fps_; }
  int64_t FrameCount() const { return frame_count_; }
  // Whether the film's container seeks by time to somewhere after the keyframe looked for
  // (transport and program streams): the shuttle reaches its keyframes by their places in the
  // file instead.
  bool SeeksByPosition() const { return seeks_by_position_; }
  int64_t KeyframeAtOrBefore(int64_t index) const;
  int64_t KeyframeAfter(int64_t index) const;  // -1 when there is none
  // Frame numbers count from the film's earliest picture; positions are the owner's seconds, in
  // which that picture lies at Origin() (0 unless told otherwise).
  void SetOrigin(double seconds) { origin_ = seconds; }
  double Origin() const { return origin_; }
  int64_t IndexAt(double seconds) const;
  double TimeOf(int64_t index) const { return origin_ + (fps_ > 0 ? double(index) / fps_ : 0); }

  // The size frames are shown at; frames of another size are dropped.
  void SetSize(int width, int height);
  // What a frame kept at that size costs (ShuttleFrame::Bytes()); the cache's ceiling counts it.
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
  // Whether the worker is done with the latest plan (or gave it up): no frame for it is on its
  // way any more.
  bool PlanEnded() const { return ended_gen_ == gen_; }
  // Whether the worker gave the latest plan up because the film would not serve it: its decoder
  // would not open, a seek failed, or decoding from a keyframe gave no picture. Such a plan has
  // ended too; the worker tries nothing more until the next plan.
  bool PlanFailed() const { return failed_gen_ == gen_; }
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
  // In reverse play and for steps back: every frame the film has from this one up to the frame
  // shown (or the one a Back plan was given) is kept; a frame number the film lacks, as a film of
  // varying frame rate or one counted at twice its rate may, is not waited for.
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
  struct Av;         // libav state, touched only by the worker
  struct IndexScan;  // what the index is made of: the keyframes and the extreme times
  enum class IndexRead {
    kNone,    // the container lists nothing to go by; nothing was read
    kDone,    // the scan is complete
    kSpoilt,  // packets were read, but the list did not hold: the film is to be scanned afresh
  };

  void Run();
  bool OpenAndIndex();
  // Opens the film for libavformat: a regular file, read through the decoder's own reader.
  bool OpenFilm();
  // Scans by the container's own list of packets where it has one, reading a few packets only.
  IndexRead ReadIndex(IndexScan* scan);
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
  // Gives up the plan: the owner learns it from PlanFailed().
  void Fail(uint64_t gen) { failed_gen_ = gen; }
  // Waits up to `ms` or until the plan changes.
  void Nap(uint64_t gen, int ms);
  // Waits until the cache has room for `bytes` more, or the plan changes.
  bool WaitForRoom(uint64_t gen, size_t bytes);
  void Insert(std::shared_ptr<ShuttleFrame> frame, uint64_t gen);
  void MarkComplete(uint64_t gen, int64_t low);
  double TargetLocked(Clock::time_point now) const;
  size_t BytesPerFrameLocked() const;  // with mu_ held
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
  std::atomic<uint64_t> ended_gen_{UINT64_MAX};   // the plan the worker last finished
  std::atomic<uint64_t> failed_gen_{UINT64_MAX};  // the plan the worker last gave up
  std::atomic<double> origin_{0};
  double fps_ = 0;
  int64_t frame_count_ = 0;
  bool seeks_by_position_ = false;
  std::vector<int64_t> keyframes_;            // sorted frame numbers; written before ready_
  bool mirror_x_ = false, mirror_y_ = false;  // as the display matrix says; written before ready_

  mutable std::mutex mu_;
  std::condition_variable cv_;
  Plan plan_;
  int64_t shown_ = -1;
  int width_ = 0, height_ = 0;
  int source_width_ = 0, source_height_ = 0, source_format_ = -1;  // the film's pictures, once open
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
