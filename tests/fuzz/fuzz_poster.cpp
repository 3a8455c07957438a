// Decodes arbitrary bytes as a poster and places a copy as the idle screen does, on the
// window's design size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"

namespace {

using fuzzsupport::Fail;

// The idle screen of the design size: the red panel and the window's content height.
constexpr int32_t kPanelLeft = 19;
constexpr int32_t kPanelTop = 14;
constexpr int32_t kPanelWidth = 601;
constexpr int32_t kWindowHeight = 400;
constexpr int32_t kBottomMargin = 16 + 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto p = platform::DecodeJPEG(std::string_view(reinterpret_cast<const char*>(data), size));
  if (p == nullptr) return 0;
  const int32_t pw = p->Width();
  const int32_t ph = p->Height();
  if (pw <= 0 || ph <= 0) Fail("a decoded poster without pixels");

  const int32_t w = platform::ToInt32(std::min(static_cast<double>(pw), 320.0));
  const int32_t h = platform::ToInt32(std::min(static_cast<double>(ph), 180.0));
  const int32_t left = platform::ToInt32(kPanelLeft + static_cast<double>(kPanelWidth - w) / 2.0);
  const int32_t top = platform::ToInt32(
      kPanelTop + static_cast<double>((kWindowHeight - kBottomMargin - kPanelTop) - h) / 2.0);
  // The capped poster always fits the panel's width and the space above the bottom margin.
  if (left < kPanelLeft || left + w > kPanelLeft + kPanelWidth) Fail("the poster leaves the panel");
  if (top < kPanelTop || top + h > kWindowHeight - kBottomMargin) Fail("the poster leaves the idle screen");

  const auto copy = platform::NewPicture(w, h, 32);
  if (copy == nullptr || copy->Width() != w || copy->Height() != h)
    Fail("NewPicture failed for a capped size");
  copy->Graphics().DrawPicture(*p, 0, 0, w, h, 0, 0, pw, ph);
  // A JPEG has no transparency, so the scaled copy is opaque in its corners.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, h - 1}}) {
    if ((copy->PixelAt(x, y) >> 24) != 0xFF) Fail("the scaled poster is not opaque");
  }
  return 0;
}
