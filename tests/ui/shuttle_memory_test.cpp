// What the shuttle's cache of frames costs the process. The cache keeps frames under a ceiling
// of bytes; the bytes it counts must be what the frames take from the system, or a film of
// small pictures, whose frames are many, spends many times its ceiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/shuttle_decoder.h"
#include "support/test_support.h"

namespace {

// The sanitizers' shadow memory and AddressSanitizer's quarantine of freed memory grow the
// process's memory far past what it uses: the bound on memory is checked in the plain build.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryBounds = false;
#else
constexpr bool kMemoryBounds = true;
#endif

using platform::ShuttleDecoder;

// The process's anonymous memory in bytes: its heap and its private mappings, as resident.
size_t AnonymousBytes() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (!f) return 0;
  char line[256];
  size_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "Anonymous:", 10) == 0) kb = std::strtoull(line + 10, nullptr, 10);
  }
  std::fclose(f);
  return kb * 1024;
}

bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// Reverse play of a film of tiny pictures: thousands of frames fit the ceiling. After the owner
// has shown a few hundred and the decoder has filled the cache again, the process has spent on
// the frames what the cache says it holds.
TEST(ShuttleMemoryTest, TinyPicturesCostWhatTheCacheCounts) {
  testsupport::TempDir dir;
  const std::string film = dir.path() + "/tiny.film";
  // 16×16, 6000 frames, a keyframe every 250.
  const std::string make =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
      "testsrc2=size=16x16:rate=50:duration=120 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv420p -g 250 -f mp4 '" +
      film + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);

  constexpr size_t kCeiling = size_t(2) << 20;
  ShuttleDecoder::Options o;
  o.cache_bytes = kCeiling;
  o.threads = 2;
  ShuttleDecoder d(film, o);
  d.SetSize(2, 2);  // the smallest view: a few hundred bytes of picture per frame
  ASSERT_TRUE(WaitFor([&] { return d.Ready() || d.Failed(); }));
  ASSERT_TRUE(d.Ready());
  const int64_t last = d.FrameCount() - 1;
  ASSERT_GT(last, 5000);
  // The decoder's own state (its codec and threads) is made by the first plan: measured from there.
  d.Back(last, 1);
  ASSERT_TRUE(WaitFor([&] { return d.Find(last - 1) != nullptr; }));
  const size_t before = AnonymousBytes();
  ASSERT_GT(before, 0u);

  // A clock slow enough never to run ahead: the test shows each frame as it comes.
  d.Reverse(last, 1e-3, ShuttleDecoder::Clock::now());
  for (int64_t want = last - 1; want >= last - 300; --want) {
    ASSERT_TRUE(WaitFor([&] { return d.Find(want) != nullptr; })) << "frame " << want;
    d.Shown(want);
  }
  // The decoder waits for room once the next frame would pass the ceiling.
  ASSERT_TRUE(WaitFor([&] { return d.CacheBytes() + d.BytesPerFrame() > kCeiling; }))
      << d.CacheBytes() << " bytes kept";
  const size_t spent = AnonymousBytes() - std::min(before, AnonymousBytes());
  EXPECT_LE(d.PeakCacheBytes(), kCeiling);
  // Give or take the heap's rounding and the pages of the decoder's packets and pictures.
  constexpr size_t kLeeway = size_t(1) << 20;
  if (kMemoryBounds) {
    EXPECT_LE(spent, d.CacheBytes() + kLeeway)
        << "the cache counts " << d.CacheBytes() << " bytes, the process spent " << spent;
  }
}

// Frames of every size, made and freed in mixed order: each keeps its bytes to itself, aligned
// for the converters, and costs at least its size and little more.
TEST(ShuttleMemoryTest, FramesOfEverySizeKeepTheirBytesApart) {
  using platform::FrameBytes;
  using platform::PlaneLayout;
  const size_t sizes[] = {
      PlaneLayout::For(2, 2).Bytes(), PlaneLayout::For(16, 16).Bytes(), 4096,
      FrameBytes::kOwnPagesFrom - 64, FrameBytes::kOwnPagesFrom,        PlaneLayout::For(320, 180).Bytes()};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_GE(FrameBytes::CostOf(size), size);
    EXPECT_LE(FrameBytes::CostOf(size), size + size / 14 + 64);
  }
  // Of each size, enough to fill a few blocks.
  std::vector<std::pair<FrameBytes, uint8_t>> frames;
  std::vector<uint8_t> want;
  auto make = [&](size_t size, size_t i) {
    FrameBytes b(size);
    const auto mark = uint8_t(i * 37 + 1);
    std::memset(b.data(), mark, b.size());
    frames.emplace_back(std::move(b), mark);
  };
  size_t i = 0;
  for (size_t size : sizes)
    for (size_t n = 0; n < std::max<size_t>(8, 3 * FrameBytes::kBlockBytes / size); ++n) make(size, i++);
  // Every other one goes, and as many new ones take their places.
  const size_t made = frames.size();
  for (size_t k = 0; k < made; k += 2) {
    const size_t size = frames[k].first.size();
    frames[k].first = FrameBytes();
    make(size, i++);
  }
  for (const auto& [b, mark] : frames) {
    if (!b.data()) continue;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b.data()) % PlaneLayout::kAlign, 0u);
    want.assign(b.size(), mark);
    ASSERT_EQ(std::memcmp(b.data(), want.data(), b.size()), 0) << "a frame of " << b.size() << " bytes";
  }
}

}  // namespace
