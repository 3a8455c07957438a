#pragma once

// Controls placed in a window by window coordinates (from the top left corner of the
// content), also for a control drawn on another control. A control locked to an edge keeps its
// distance from that edge when the window's content is resized; locked to both opposite edges
// it stretches.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/color.h"

namespace platform {

class Window;
class Picture;

class RectControl {
 public:
  virtual ~RectControl();
  RectControl(const RectControl&) = delete;
  RectControl& operator=(const RectControl&) = delete;

  const std::string& Name() const { return name_; }
  Window& Owner() const { return owner_; }
  RectControl* Parent() const { return parent_; }

  int32_t Left() const { return left_; }
  void Left(int32_t v);
  int32_t Top() const { return top_; }
  void Top(int32_t v);
  int32_t Width() const { return width_; }
  void Width(int32_t v);
  int32_t Height() const { return height_; }
  void Height(int32_t v);
  // Whether the control itself is set visible (a control on a hidden parent stays Visible).
  bool Visible() const { return visible_; }
  void Visible(bool v);
  bool Enabled() const { return enabled_; }
  void Enabled(bool v);
  bool LockLeft = false, LockTop = false, LockRight = false, LockBottom = false;
  bool AutoDeactivate = true;
  std::string HelpTag;

  // The window's content was resized from old_w × old_h: apply the locks.
  void ApplyLocks(int32_t old_w, int32_t old_h, int32_t new_w, int32_t new_h);

  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  RectControl(Window& owner, std::string name, RectControl* parent);
  // Called by a subclass's constructor once its widget exists. The geometry, visibility and
  // enabled state set before are applied to the widget then; GeometryChanged is not raised.
  void Attach(std::unique_ptr<Impl> impl);
  virtual void GeometryChanged();

 private:
  Window& owner_;
  std::string name_;
  RectControl* parent_;
  std::unique_ptr<Impl> impl_;
  int32_t left_ = 0, top_ = 0, width_ = 100, height_ = 100;
  bool visible_ = true, enabled_ = true;
};

class RoundRectangle : public RectControl {
 public:
  Color FillColor() const { return fill_; }
  void FillColor(Color c);
  int32_t BorderWidth() const { return border_width_; }
  void BorderWidth(int32_t v);
  Color BorderColor() const { return border_; }
  void BorderColor(Color c);
  int32_t OvalWidth() const { return oval_w_; }
  void OvalWidth(int32_t v);
  int32_t OvalHeight() const { return oval_h_; }
  void OvalHeight(int32_t v);

 private:
  friend class Window;
  RoundRectangle(Window& owner, std::string name, RectControl* parent);
  Color fill_{255, 255, 255}, border_{0, 0, 0};
  int32_t border_width_ = 1, oval_w_ = 16, oval_h_ = 16;
};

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

class ImageWell : public RectControl {
 public:
  const std::shared_ptr<Picture>& Image() const { return image_; }
  void Image(std::shared_ptr<Picture> p);

 private:
  friend class Window;
  ImageWell(Window& owner, std::string name, RectControl* parent);
  std::shared_ptr<Picture> image_;
};

}  // namespace platform
