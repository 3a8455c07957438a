#include "platform/core/picture.h"

#include <turbojpeg.h>

#include <QPainter>

#include <cstddef>
#include <cstring>

#include "platform/core/qt/picture_impl.h"

namespace platform {

namespace {

constexpr int64_t kMaxSide = 32768;
constexpr int64_t kMaxBytes = int64_t{256} << 20;

// Decoded JPEGs come from outside (posters fetched over HTTP), where a few hundred bytes can
// claim a picture of any size. Their ceiling is far above any real poster but keeps the
// decoder's work and memory bounded: 16 megapixels, 64 MiB once decoded.
constexpr int64_t kMaxDecodedSide = 16384;
constexpr int64_t kMaxDecodedBytes = int64_t{64} << 20;

bool Allocatable(int64_t width, int64_t height, int64_t max_side = kMaxSide, int64_t max_bytes = kMaxBytes) {
  return width > 0 && height > 0 && width <= max_side && height <= max_side &&
         width * height * 4 <= max_bytes;
}

bool Decodable(int64_t width, int64_t height) {
  return Allocatable(width, height, kMaxDecodedSide, kMaxDecodedBytes);
}

}  // namespace

Picture::Picture(int32_t width, int32_t height, int32_t /*depth*/) : impl_(std::make_unique<Impl>()) {
  if (Allocatable(width, height)) {
    impl_->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    impl_->image.fill(Qt::transparent);
  }
}

Picture::~Picture() = default;

int32_t Picture::Width() const { return impl_->image.width(); }
int32_t Picture::Height() const { return impl_->image.height(); }

uint32_t Picture::PixelAt(int32_t x, int32_t y) const {
  if (!impl_->image.valid(x, y)) return 0;
  return impl_->image.pixel(x, y);
}

void Graphics::DrawPicture(const Picture& picture, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                           int32_t sy, int32_t sw, int32_t sh) {
  QImage& target = owner_.impl_->image;
  if (target.isNull() || picture.impl_->image.isNull() || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) {
    return;
  }
  // Drawing a picture onto itself reads from a copy.
  const QImage source = &picture == &owner_ ? target.copy() : picture.impl_->image;
  QPainter painter(&target);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(dx, dy, dw, dh), source, QRect(sx, sy, sw, sh));
}

std::shared_ptr<Picture> NewPicture(int32_t width, int32_t height, int32_t depth) {
  if (!Allocatable(width, height)) return nullptr;
  auto picture = std::make_shared<Picture>(width, height, depth);
  if (picture->impl().image.isNull()) return nullptr;  // the allocation failed
  return picture;
}

std::shared_ptr<Picture> DecodeJPEG(std::string_view bytes) {
  // Only JPEG data is decoded: no other format's decoder ever sees downloaded bytes.
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8 || static_cast<unsigned char>(bytes[2]) != 0xFF) {
    return nullptr;
  }
  const std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
  if (decoder == nullptr) return nullptr;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());

  // A header that claims a huge image is refused before anything is allocated for it.
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decoder.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
    return nullptr;
  }
  if (!Decodable(width, height)) return nullptr;

  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  // The pixel count bounds one pass over the picture, but a progressive JPEG may send any number
  // of scans, each a pass over the whole picture in a few bytes: the scan limit refuses those
  // that a real poster never has, so a download cannot keep the decoder busy for minutes.
  constexpr int kFlags = TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS;
  // CMYK pixels take four bytes like the picture's own, so they decode in place and are turned
  // into colours there.
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const int format = cmyk                              ? TJPF_CMYK
                     : Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRA
                                                       : TJPF_ARGB;  // opaque ARGB32

  // A warning still gives the whole picture: data cut short or damaged decodes to what arrived,
  // the rest grey. But once a warning has been given, the decoder reports a later fatal error as
  // a warning too, and rows are written top to bottom only while nothing is fatal: a last row
  // still as it was before decoding tells that the picture was never finished. The mark is a
  // pattern no decoded row has (its alpha is 0, and as inks it is noise).
  const auto last_row = static_cast<std::size_t>(width) * 4;
  unsigned char* const last = image.scanLine(height - 1);
  for (std::size_t i = 0; i < last_row; ++i)
    last[i] = static_cast<unsigned char>((i % 4 == 3) ? 0 : i * 37 + 11);
  const auto unfinished = [&] {
    for (std::size_t i = 0; i < last_row; ++i) {
      if (last[i] != static_cast<unsigned char>((i % 4 == 3) ? 0 : i * 37 + 11)) return false;
    }
    return true;
  };
  if (tjDecompress2(decoder.get(), data, size, image.bits(), width, static_cast<int>(image.bytesPerLine()),
                    height, format, kFlags) != 0 &&
      (tjGetErrorCode(decoder.get()) != TJERR_WARNING || unfinished())) {
    return nullptr;
  }

  if (cmyk) {
    // Inks as Adobe's applications write them, inverted, so each channel is its ink times black.
    for (int y = 0; y < height; ++y) {
      auto* row = image.scanLine(y);
      for (int x = 0; x < width; ++x) {
        unsigned char* in = row + static_cast<std::size_t>(x) * 4;
        const int k = in[3];
        const QRgb rgb = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
        std::memcpy(in, &rgb, sizeof rgb);
      }
    }
  }
  auto picture = std::make_shared<Picture>(0, 0);
  picture->impl().image = std::move(image);
  return picture;
}

}  // namespace platform
