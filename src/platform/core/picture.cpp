#include "platform/core/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <mutex>

#include "platform/core/picture_impl.h"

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
  return width > 0 && height > 0 && width <= max_side && height <= max_side && width * height * 4 <= max_bytes;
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

void Graphics::DrawPicture(const Picture& picture, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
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
  static std::once_flag limit_once;
  std::call_once(limit_once, [] { QImageReader::setAllocationLimit(static_cast<int>(kMaxDecodedBytes >> 20)); });

  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
  QImageReader reader(&buffer, "jpeg");
  reader.setDecideFormatFromContent(false);
  // A header that claims a huge image is refused before anything is allocated for it.
  const QSize size = reader.size();
  if (!size.isValid() || !Decodable(size.width(), size.height())) return nullptr;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return nullptr;
  if (!Decodable(image.width(), image.height())) return nullptr;

  // Colour JPEGs decode to RGB32, which becomes premultiplied ARGB in place; only greyscale
  // ones need a second buffer.
  image.convertTo(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return nullptr;
  auto picture = std::make_shared<Picture>(0, 0);
  picture->impl().image = std::move(image);
  return picture;
}

}  // namespace platform
