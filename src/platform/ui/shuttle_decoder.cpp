#include "platform/ui/shuttle_decoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/ui/qt/shuttle_av.h"

// The decoder's owner side: its lifetime, the plans it is given, the clock and the cache of frames.

namespace platform {

// A block of pages cut into slots of one size. Slots never used are taken in order, so that
// their pages stay untouched until then; freed ones are chained through their first bytes.
struct FrameBlock {
  uint8_t* base = nullptr;
  size_t slot = 0;
  size_t slots = 0, fresh = 0, used = 0;
  uint8_t* free = nullptr;
};

namespace {

using Ms = std::chrono::duration<double, std::milli>;

size_t PageBytes() {
  static const size_t page = [] {
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? size_t(p) : size_t(4096);
  }();
  return page;
}

size_t SlotBytes(size_t size) { return PlaneLayout::Padded(std::max<size_t>(size, 1)); }

uint8_t* MapPages(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// The blocks of every decoder in the process. Frames are taken on the workers and given back on
// the owners' threads.
class BlockPool {
 public:
  // Never destroyed: a frame may be freed after the program's statics are.
  static BlockPool& Get() {
    static auto* pool = new BlockPool;
    return *pool;
  }

  uint8_t* Take(size_t size, FrameBlock** block) {
    const size_t slot = SlotBytes(size);
    std::lock_guard lock(mu_);
    // The first block with room: the blocks after it empty out and go.
    FrameBlock* b = nullptr;
    for (FrameBlock* c : blocks_) {
      if (c->slot == slot && c->used < c->slots) {
        b = c;
        break;
      }
    }
    if (!b) {
      uint8_t* base = MapPages(FrameBytes::kBlockBytes);
      if (!base) return nullptr;
      b = new FrameBlock{base, slot, FrameBytes::kBlockBytes / slot, 0, 0, nullptr};
      blocks_.push_back(b);
    }
    uint8_t* p;
    if (b->free) {
      p = b->free;
      std::memcpy(&b->free, p, sizeof(uint8_t*));
    } else {
      p = b->base + b->fresh++ * slot;
    }
    ++b->used;
    *block = b;
    return p;
  }

  void Give(FrameBlock* b, uint8_t* p) {
    std::lock_guard lock(mu_);
    if (--b->used > 0) {
      std::memcpy(p, &b->free, sizeof(uint8_t*));
      b->free = p;
      return;
    }
    munmap(b->base, FrameBytes::kBlockBytes);
    blocks_.erase(std::find(blocks_.begin(), blocks_.end(), b));
    delete b;
  }

 private:
  std::mutex mu_;
  std::vector<FrameBlock*> blocks_;
};

// The pages of a few frames gone, for the next frames of the same size: a frame made in their
// place is spared the faults and the zeroing of new pages, and the frame going is spared the
// unmapping, which stops every thread of the process to flush its address translations. At fast
// rates frames come and go a hundred times a second.
struct Spares {
  static constexpr size_t kBytes = size_t(16) << 20;
  std::mutex mu;
  std::vector<std::pair<uint8_t*, size_t>> maps;
  size_t bytes = 0;
};

Spares& TheSpares() {
  static auto* spares = new Spares;  // never destroyed: frames may go after static destructors
  return *spares;
}

}  // namespace

FrameBytes::FrameBytes(size_t size) : size_(size) {
  if (size < kOwnPagesFrom) {
    data_ = BlockPool::Get().Take(size, &block_);
    if (!data_) throw std::bad_alloc();
    return;
  }
  {
    Spares& s = TheSpares();
    std::lock_guard lock(s.mu);
    for (auto it = s.maps.begin(); it != s.maps.end(); ++it) {
      if (it->second != size) continue;
      data_ = it->first;
      s.bytes -= size;
      s.maps.erase(it);
      return;
    }
  }
  data_ = MapPages(size);
  if (!data_) throw std::bad_alloc();
}

FrameBytes::~FrameBytes() {
  if (!data_) return;
  if (block_) {
    BlockPool::Get().Give(block_, data_);
    return;
  }
  {
    Spares& s = TheSpares();
    std::lock_guard lock(s.mu);
    if (s.bytes + size_ <= Spares::kBytes) {
      s.maps.emplace_back(data_, size_);
      s.bytes += size_;
      return;
    }
  }
  munmap(data_, size_);
}

void FrameBytes::ReleaseSpares() {
  std::vector<std::pair<uint8_t*, size_t>> maps;
  {
    Spares& s = TheSpares();
    std::lock_guard lock(s.mu);
    maps.swap(s.maps);
    s.bytes = 0;
  }
  for (const auto& [data, size] : maps) munmap(data, size);
}

size_t FrameBytes::CostOf(size_t size) {
  if (size >= kOwnPagesFrom) return (size + PageBytes() - 1) / PageBytes() * PageBytes();
  const size_t per_block = kBlockBytes / SlotBytes(size);
  return (kBlockBytes + per_block - 1) / per_block;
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
  const int64_t i = std::llround((seconds - origin_) * fps_);
  return std::clamp<int64_t>(i, 0, std::max<int64_t>(0, frame_count_ - 1));
}

void ShuttleDecoder::SetSize(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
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
  return BytesPerFrameLocked();
}

size_t ShuttleDecoder::BytesPerFrameLocked() const {
  return ShuttleFrame::CostOf(KeptLayout(width_, height_, source_width_, source_height_, source_format_));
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
      const int64_t kept = int64_t(options_.cache_bytes / BytesPerFrameLocked());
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

namespace {

// Mirrors a kept frame's planes in place, each plane at its own size.
void Mirror(ShuttleFrame& f, bool x, bool y) {
  const PlaneLayout& l = f.layout;
  uint8_t* base = f.planes.data();
  const int cw = l.chroma_width, ch = l.chroma_height;
  const struct {
    uint8_t* p;
    size_t stride;
    int w, h;
  } planes[] = {{base, l.luma_stride, l.width, l.height},
                {base + l.U(), l.chroma_stride, cw, ch},
                {base + l.V(), l.chroma_stride, cw, ch}};
  for (const auto& pl : planes) {
    auto row = [&](int r) { return pl.p + size_t(r) * pl.stride; };
    if (x)
      for (int r = 0; r < pl.h; ++r) std::reverse(row(r), row(r) + pl.w);
    if (y)
      for (int r = 0; r < pl.h / 2; ++r) std::swap_ranges(row(r), row(r) + pl.w, row(pl.h - 1 - r));
  }
}

}  // namespace

void ShuttleDecoder::Insert(std::shared_ptr<ShuttleFrame> frame, uint64_t gen) {
  if (!frame) return;
  // Shown as the film's display matrix says, as mpv shows it.
  if (mirror_x_ || mirror_y_) Mirror(*frame, mirror_x_, mirror_y_);
  std::lock_guard lock(mu_);
  if (gen_ != gen || frame->width != width_ || frame->height != height_) return;
  auto& slot = cache_[frame->index];
  if (slot) cache_bytes_ -= slot->Bytes();
  cache_bytes_ += frame->Bytes();
  slot = std::move(frame);
  if (cache_bytes_ > peak_bytes_) peak_bytes_ = cache_bytes_;
}

// --- the worker ---

}  // namespace platform
