#pragma once

// A bitmap with a drawing surface. Safe to make and draw on any thread; a given picture is used
// by one thread at a time.

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

class Picture;

class Graphics {
 public:
  // Draws the source rectangle of picture scaled to fill the destination rectangle.
  void DrawPicture(const Picture& picture, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                   int32_t sy, int32_t sw, int32_t sh);

 private:
  friend class Picture;
  explicit Graphics(Picture& owner) : owner_(owner) {}
  Picture& owner_;
};

class Picture {
 public:
  // A transparent picture of that size; depth 32 is the only depth.
  Picture(int32_t width, int32_t height, int32_t depth = 32);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  int32_t Depth() const { return 32; }
  platform::Graphics& Graphics() { return graphics_; }

  // ARGB colour of one pixel, for tests and checks.
  uint32_t PixelAt(int32_t x, int32_t y) const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  friend class Graphics;
  std::unique_ptr<Impl> impl_;
  platform::Graphics graphics_{*this};
};

// NewPicture: nil when the size is not positive or too large to allocate.
std::shared_ptr<Picture> NewPicture(int32_t width, int32_t height, int32_t depth = 32);

// Decodes JPEG bytes into a picture; nil for anything that is not a decodable JPEG.
std::shared_ptr<Picture> DecodeJPEG(std::string_view bytes);

}  // namespace platform
