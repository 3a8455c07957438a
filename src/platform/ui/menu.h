#pragma once

// Menus: one model tree shared by the application and every window. Each window's menu bar
// shows the same items, so captions and enabled states are shared.
//
// Shortcut texts: "Cmd+X" is Ctrl+X on Linux, "Cmd+Option+X" is Ctrl+Shift+X. In a caption "&"
// marks the mnemonic letter, and the caption "-" is a separator.
//
// Enabling cycle: before a menu opens or a shortcut is dispatched, the platform resets every
// item (AutoEnable true: enabled, false: disabled) and raises EnableMenuItems on the front
// window. A chosen item goes to the front window's handler bound to its name, else to the
// application's, else (QuitMenuItem) quits.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class MenuItem : public std::enable_shared_from_this<MenuItem> {
 public:
  MenuItem();
  virtual ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  const std::string& Name() const { return name_; }
  void Name(const std::string& v) { name_ = v; }
  const std::string& Text() const { return text_; }
  void Text(const std::string& v);
  const std::string& KeyboardShortcut() const { return shortcut_; }
  void KeyboardShortcut(const std::string& v);
  bool AutoEnable() const { return auto_enable_; }
  void AutoEnable(bool v) { auto_enable_ = v; }
  bool Enabled() const { return enabled_; }
  void Enabled(bool v);
  void Enable() { Enabled(true); }

  // The item's class, as the menu tree names it.
  virtual std::string ClassName() const { return "MenuItem"; }

  // Adds an item after the ones already there (on a bar: a menu; on a menu: an item).
  void Append(std::shared_ptr<MenuItem> item);
  int32_t Count() const { return static_cast<int32_t>(children_.size()); }
  std::shared_ptr<MenuItem> Item(int32_t index) const;
  // The direct child of that name, or nil.
  std::shared_ptr<MenuItem> Child(const std::string& name) const;
  // The item of that name anywhere below this one, or nil.
  std::shared_ptr<MenuItem> Find(const std::string& name) const;
  MenuItem* Parent() const { return parent_; }

  // Resets this item and every item below it from AutoEnable.
  void ResetEnabled();

  struct Impl;  // the toolkit's action for this item
  Impl& impl();

 private:
  std::string name_, text_, shortcut_;
  bool auto_enable_ = true;
  bool enabled_ = true;
  MenuItem* parent_ = nullptr;
  std::vector<std::shared_ptr<MenuItem>> children_;
  std::unique_ptr<Impl> impl_;
};

class QuitMenuItem : public MenuItem {
 public:
  std::string ClassName() const override { return "QuitMenuItem"; }
};

class AppleMenuItem : public MenuItem {
 public:
  std::string ClassName() const override { return "AppleMenuItem"; }
};

class MenuBar : public MenuItem {
 public:
  std::string ClassName() const override { return "MenuBar"; }
};

using MenuHandler = std::function<bool()>;

}  // namespace platform
