// The shuttle's conversions write only the memory laid out for them. libswscale's x86 converters
// write whole blocks of pixels past the end of a line, and AddressSanitizer cannot see writes
// made inside it: every buffer here is exactly the size the layout gives, followed by guard
// bytes that must come back untouched, at every width a window can be dragged to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/qt/shuttle_av.h"
#include "platform/ui/shuttle_decoder.h"

namespace {

using platform::PlaneLayout;
using platform::ShuttleFrame;

constexpr size_t kGuard = 256;
constexpr uint8_t kGuardByte = 0xA5;

// An aligned buffer of `size` bytes followed by guard bytes.
struct Guarded {
  explicit Guarded(size_t size) : size(size) {
    data.reset(
        static_cast<uint8_t*>(std::aligned_alloc(PlaneLayout::kAlign, PlaneLayout::Padded(size + kGuard))));
    std::memset(data.get() + size, kGuardByte, kGuard);
  }
  bool GuardIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (data[size + i] != kGuardByte) return false;
    return true;
  }
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> data;
  size_t size;
};

// A kept frame of the given size: grey with a gradient, so that every converter path runs.
std::unique_ptr<ShuttleFrame> MakeFrame(int w, int h) {
  auto f = std::make_unique<ShuttleFrame>();
  f->width = w;
  f->height = h;
  f->layout = PlaneLayout::For(w, h);
  f->planes = platform::FrameBytes(f->layout.Bytes());
  uint8_t* p = f->planes.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[size_t(y) * f->layout.luma_stride + size_t(x)] = uint8_t(60 + (x + y) % 160);
  std::memset(p + f->layout.U(), 128, 2 * f->layout.ChromaBytes());
  return f;
}

TEST(ShuttleConvertTest, ToBgrxStaysInsideThePictureAtEveryWidth) {
  for (int w = 16; w <= 1928; ++w) {
    for (int h : {2, 9}) {
      auto f = MakeFrame(w, h);
      Guarded out(PlaneLayout::BgrxBytes(w, h));
      ASSERT_TRUE(platform::ShuttleDecoder::ToBgrx(*f, out.data.get())) << w << "x" << h;
      ASSERT_TRUE(out.GuardIntact()) << "written past the picture at " << w << "x" << h;
      // The last pixel of the last line is the frame's, not left unwritten.
      const uint8_t* last = out.data.get() + size_t(h - 1) * PlaneLayout::BgrxStride(w) + size_t(w - 1) * 4;
      EXPECT_NE(last[0] | last[1] | last[2], 0) << w << "x" << h;
    }
  }
}

TEST(ShuttleConvertTest, ScalingIntoPlanesStaysInsideTheFrameAtEveryWidth) {
  // A decoded picture of a common film size, scaled to every width a view can have.
  const int sw = 640, sh = 360;
  AVFrame* src = av_frame_alloc();
  ASSERT_TRUE(src);
  src->width = sw;
  src->height = sh;
  src->format = AV_PIX_FMT_YUV420P;
  ASSERT_GE(av_frame_get_buffer(src, 0), 0);
  for (int y = 0; y < sh; ++y) std::memset(src->data[0] + y * src->linesize[0], 16 + y % 200, size_t(sw));
  for (int y = 0; y < sh / 2; ++y) {
    std::memset(src->data[1] + y * src->linesize[1], 100, size_t(sw / 2));
    std::memset(src->data[2] + y * src->linesize[2], 150, size_t(sw / 2));
  }
  SwsContext* sws = nullptr;
  for (int w = 16; w <= 1928; ++w) {
    const int h = 6;
    const PlaneLayout layout = PlaneLayout::For(w, h);
    Guarded out(layout.Bytes());
    // The slack after each plane's last line stays as it was, too: lines padded to 64 bytes
    // hold the converter's blocks.
    std::memset(out.data.get(), kGuardByte, layout.Bytes());
    ASSERT_TRUE(platform::ScaleToPlanes(&sws, *src, layout, out.data.get())) << w;
    ASSERT_TRUE(out.GuardIntact()) << "written past the frame at width " << w;
    const size_t luma_end = layout.luma_stride * size_t(h), chroma_end = layout.chroma_stride * size_t(h / 2);
    const std::pair<size_t, size_t> slacks[] = {{luma_end, layout.U()},
                                                {layout.U() + chroma_end, layout.V()},
                                                {layout.V() + chroma_end, layout.Bytes()}};
    for (const auto& [from, to] : slacks)
      for (size_t i = from; i < to; ++i)
        ASSERT_EQ(out.data[i], kGuardByte) << "width " << w << ": a plane overran into byte " << i;
  }
  sws_freeContext(sws);
  av_frame_free(&src);
}

}  // namespace
