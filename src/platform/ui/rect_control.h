#pragma once

// Controls placed in a window by window coordinates (from the top left corner of the
// content), also for a control drawn on another control. A control locked to an edge keeps its
// distance from that edge when the window's content is resized; locked to both opposite edges
// it stretches.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Window;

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
  // Has the control's widget drawn anew (nothing once the window has closed).
  void Repaint() const;

 private:
  Window& owner_;
  std::string name_;
  RectControl* parent_;
  std::unique_ptr<Impl> impl_;
  int32_t left_ = 0, top_ = 0, width_ = 100, height_ = 100;
  bool visible_ = true, enabled_ = true;
};

}  // namespace platform
