/*
 * Keeps a menu item's caption, shortcut and enabled state, passing each change to the toolkit
 * action once one exists, and holds the item's children as an owned tree searched by name.
 */
#include "platform/ui/menu.h"

#include "platform/core/text.h"
#include "platform/ui/qt/menu_actions.h"

namespace platform {

MenuItem::MenuItem() : impl_(std::make_unique<Impl>()) {}

MenuItem::~MenuItem() = default;

void MenuItem::Text(const std::string& v) {
  text_ = v;
  if (impl_->action) ApplyText(impl_->action.get(), v);
}

void MenuItem::KeyboardShortcut(const std::string& v) {
  shortcut_ = v;
  if (impl_->action) impl_->action->setShortcut(ParseShortcut(v));
}

void MenuItem::Enabled(bool v) {
  enabled_ = v;
  if (impl_->action) impl_->action->setEnabled(v);
}

void MenuItem::Append(std::shared_ptr<MenuItem> item) {
  // A null item or the item itself is ignored; appending an item to itself would make it own
  // itself.
  if (!item || item.get() == this) return;
  item->parent_ = this;
  children_.push_back(std::move(item));
}

std::shared_ptr<MenuItem> MenuItem::Item(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

std::shared_ptr<MenuItem> MenuItem::Child(const std::string& name) const {
  for (const auto& c : children_)
    if (TextEquals(c->Name(), name)) return c;
  return nullptr;
}

std::shared_ptr<MenuItem> MenuItem::Find(const std::string& name) const {
  for (const auto& c : children_) {
    if (TextEquals(c->Name(), name)) return c;
    // Depth first: each child is checked before anything below it, and a child's whole subtree
    // before the next child.
    if (auto below = c->Find(name)) return below;
  }
  return nullptr;
}

void MenuItem::ResetEnabled() {
  Enabled(auto_enable_);
  for (const auto& c : children_) c->ResetEnabled();
}

MenuItem::Impl& MenuItem::impl() { return *impl_; }

}  // namespace platform
