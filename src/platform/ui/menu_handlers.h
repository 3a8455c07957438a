#pragma once

// Menu item names bound to handlers, as a window and the application each keep them.

#include <map>
#include <string>

#include "platform/ui/menu.h"

namespace platform {

class MenuHandlers {
 public:
  // Binds the name to the handler, replacing an earlier binding of the same name.
  void Bind(const std::string& item_name, MenuHandler handler);
  // The handler bound to that name, else one bound to the name in other letter case, else an
  // empty function.
  MenuHandler Find(const std::string& item_name) const;

 private:
  std::map<std::string, MenuHandler> handlers_;
};

}  // namespace platform
