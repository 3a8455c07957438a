#pragma once

// A label: one line, or wrapped over several, in a chosen font and colour.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/rect_control.h"

namespace platform {

class StaticText : public RectControl {
 public:
  const std::string& Text() const { return text_; }
  void Text(const std::string& t);
  int32_t TextAlign() const { return align_; }  // 0 left, 1 centre, 2 right
  void TextAlign(int32_t a);
  Color TextColor() const { return color_; }
  void TextColor(Color c);
  // A list of families separated by commas; the first one installed is used.
  const std::string& TextFont() const { return font_; }
  void TextFont(const std::string& f);
  int32_t TextSize() const { return size_; }
  void TextSize(int32_t points);
  bool Bold() const { return bold_; }
  void Bold(bool v);
  bool Italic() const { return italic_; }
  void Italic(bool v);
  bool Underline() const { return underline_; }
  void Underline(bool v);
  bool MultiLine() const { return multiline_; }
  void MultiLine(bool v);
  std::string DataSource, DataField;

  // Mouse press at (x, y) in window coordinates; true stops the platform's own handling.
  std::function<bool(int32_t, int32_t)> MouseDown;

 private:
  friend class Window;
  StaticText(Window& owner, std::string name, RectControl* parent);
  void Restyle();
  std::string text_, font_ = "System";
  int32_t align_ = 0, size_ = 12;
  Color color_{0, 0, 0};
  bool bold_ = false, italic_ = false, underline_ = false, multiline_ = false;
};

}  // namespace platform
