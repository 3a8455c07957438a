#pragma once

#include <memory>

#include "platform/ui/menu.h"

// The program's one menu bar: File, Edit, Player and Help.
class MenuBar1 : public platform::MenuBar {
 public:
  MenuBar1();
};

// The single instance, made on the first call.
std::shared_ptr<MenuBar1> GetMenuBar1();
