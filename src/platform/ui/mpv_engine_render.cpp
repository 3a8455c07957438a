#include "platform/ui/qt/mpv_engine.h"

#include <mpv/render.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The picture: mpv's frames rendered straight into the memory a paint puts on screen, or into
// Frame() for a paint that draws an image.

namespace platform {

void MovieEngine::SetViewSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width != view_w_ || height != view_h_) {
    frame_current_ = false;
    // A film the shuttle could not serve at one size may be served at another.
    shuttle_refused_ = false;
  }
  view_w_ = width;
  view_h_ = height;
  if (shuttle_) {
    int w, h;
    PictureSize(&w, &h);
    shuttle_->SetSize(w, h);
  }
}

void MovieEngine::RenderFrame() {
  if (!render_) return;
  auto self = shared_from_this();
  const uint64_t flags = mpv_render_context_update(render_.get());
  if (!(flags & MPV_RENDER_UPDATE_FRAME)) return;
  // A redraw of the frame mpv already had (it redraws while a seek starts) is not the frame a
  // seek brings: the shuttle's picture must not give way to it.
  mpv_render_frame_info next{};
  const mpv_render_param info{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &next};
  const bool redraw = mpv_render_context_get_info(render_.get(), info) >= 0 &&
                      (next.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0;
  if (!redraw) NoteMpvFrame();
  frame_pending_ = true;
  frame_current_ = false;
  if (PaintsDirectly && PaintsDirectly()) {
    // mpv's output waits for this frame to be rendered before it goes on; a paint that does
    // not come (a window hidden meanwhile) must not hold playback.
    pending_timer_.start();
  } else {
    RenderIntoFrame();
  }
  if (FrameReady) FrameReady();
}

bool MovieEngine::RenderInto(unsigned char* pixels, int width, int height, size_t stride, bool alpha,
                             bool slack) {
  if (!render_ || !pixels || width <= 0 || height <= 0) return false;
  // mpv converts in place only into pixels and lines aligned to 32 bytes; elsewhere it converts
  // into an image of its own and copies the picture's pixels over. In place, libswscale writes
  // whole blocks of pixels, past the end of a line: without room there, the frame goes into a
  // padded buffer first.
  const bool mpv_copies = reinterpret_cast<uintptr_t>(pixels) % 16 != 0 || stride % 16 != 0;
  const bool own = pixels == buffer_.get() || slack || mpv_copies;
  unsigned char* target = pixels;
  size_t target_stride = stride;
  if (!own) {
    const size_t bytes = PlaneLayout::BgrxBytes(width, height);
    if (scratch_bytes_ < bytes) {
      scratch_.reset(static_cast<unsigned char*>(std::aligned_alloc(PlaneLayout::kAlign, bytes)));
      scratch_bytes_ = scratch_ ? bytes : 0;
      if (!scratch_) return false;
    }
    target = scratch_.get();
    target_stride = PlaneLayout::BgrxStride(width);
  }
  int size[2] = {width, height};
  const bool le = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
  const char* format = alpha ? (le ? "bgra" : "argb") : (le ? "bgr0" : "0rgb");
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SW_SIZE, size},
      {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
      {MPV_RENDER_PARAM_SW_STRIDE, &target_stride},
      {MPV_RENDER_PARAM_SW_POINTER, target},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_render(render_.get(), params) < 0) return false;
  if (target != pixels) {
    for (int row = 0; row < height; ++row)
      std::memcpy(pixels + size_t(row) * stride, target + size_t(row) * target_stride, size_t(width) * 4);
  }
  if (pixels != buffer_.get() && buffer_) {
    // Painted directly: the image of the other way is not needed meanwhile.
    frame_ = QImage();
    buffer_.reset();
    frame_current_ = false;
  }
  if (frame_pending_) {
    frame_pending_ = false;
    pending_timer_.stop();
    ++frames_shown_;
    if (first_frame_ms_ < 0) first_frame_ms_ = life_.elapsed();
  }
  return true;
}

void MovieEngine::UpdateFrame() {
  if (!frame_current_) RenderIntoFrame();
}

void MovieEngine::RenderIntoFrame() {
  int w, h;
  PictureSize(&w, &h);
  if (frame_.width() != w || frame_.height() != h) {
    // Lines and buffer aligned to 64 bytes let mpv convert straight into the buffer; its
    // converters write whole blocks of pixels, past the end of a line.
    const size_t stride = PlaneLayout::BgrxStride(w);
    frame_ = QImage();
    buffer_.reset(static_cast<uchar*>(std::aligned_alloc(PlaneLayout::kAlign, PlaneLayout::BgrxBytes(w, h))));
    if (!buffer_) {
      // No memory for the picture: nothing is drawn until a later frame finds some.
      frame_current_ = false;
      return;
    }
    std::memset(buffer_.get(), 0, stride * size_t(h));
    // "bgr0" is Qt's native RGB32 layout on little-endian machines: painting needs no conversion.
    frame_ = QImage(buffer_.get(), w, h, qsizetype(stride), QImage::Format_RGB32);
  }
  frame_current_ = RenderInto(buffer_.get(), w, h, size_t(frame_.bytesPerLine()));
}

}  // namespace platform
