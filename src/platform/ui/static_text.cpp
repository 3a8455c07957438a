#include "platform/ui/static_text.h"

#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/window.h"

namespace platform {

StaticText::StaticText(Window& owner, std::string name, RectControl* parent)
    : RectControl(owner, std::move(name), parent) {
  Attach(MakeImpl<StaticTextWidget>(this));
  Restyle();
}

void StaticText::Restyle() {
  auto* w = static_cast<StaticTextWidget*>(impl().widget.data());
  if (w == nullptr) return;
  QFont f(ResolveFamily(font_));
  // Sizes are given in points of a 72-dpi screen, the unit the window layouts were drawn in, so
  // a point is one pixel here; otherwise text would outgrow the 16-pixel status line.
  if (size_ > 0) f.setPixelSize(size_);
  f.setBold(bold_);
  f.setItalic(italic_);
  f.setUnderline(underline_);
  w->font_ = f;
  Impl::Place(*this);
  w->update();
}

void StaticText::Text(const std::string& t) {
  if (Owner().Closed() || t == text_) return;
  text_ = t;
  if (!multiline_) Impl::Place(*this);
  Repaint();
}

void StaticText::TextAlign(int32_t a) {
  align_ = a;
  Repaint();
}

void StaticText::TextColor(Color c) {
  color_ = c;
  Repaint();
}

void StaticText::TextFont(const std::string& f) {
  font_ = f;
  Restyle();
}

void StaticText::TextSize(int32_t points) {
  size_ = points;
  Restyle();
}

void StaticText::Bold(bool v) {
  bold_ = v;
  Restyle();
}

void StaticText::Italic(bool v) {
  italic_ = v;
  Restyle();
}

void StaticText::Underline(bool v) {
  underline_ = v;
  Restyle();
}

void StaticText::MultiLine(bool v) {
  multiline_ = v;
  Repaint();
}

}  // namespace platform
