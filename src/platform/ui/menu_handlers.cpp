/*
 * Maps menu item names to their handlers, replacing on rebinding.
 */
#include "platform/ui/menu_handlers.h"

#include "platform/core/text.h"

namespace platform {

void MenuHandlers::Bind(const std::string& item_name, MenuHandler handler) {
  handlers_[item_name] = std::move(handler);
}

MenuHandler MenuHandlers::Find(const std::string& item_name) const {
  auto it = handlers_.find(item_name);
  if (it != handlers_.end()) return it->second;
  // Without an exact match, the first binding in key order that TextEquals accepts wins.
  for (const auto& [name, handler] : handlers_)
    if (TextEquals(name, item_name)) return handler;
  return {};
}

}  // namespace platform
