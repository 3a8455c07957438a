#include "platform/ui/qt/menu_actions.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <set>

#include "platform/ui/qt/menu_routing.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

// Every item's action holder alive, so that the actions can go before the toolkit does.
std::set<MenuItem::Impl*>& Holders() {
  static std::set<MenuItem::Impl*> holders;
  return holders;
}

// A chosen item goes to the front window, the one the user is working in.
void ChooseItem(MenuItem* item) {
  const std::string name = item->Name();
  detail::RouteMenuItem(Window::FrontWindow(), name);
}

QMenu* BuildMenu(MenuItem& item, QWidget* parent, QWidget* window) {
  QAction* action = ActionOf(item);
  auto* menu = new QMenu(action->text(), parent);
  menu->setEnabled(action->isEnabled());
  // Each window has its own menus, but their captions and states follow the shared action.
  QObject::connect(action, &QAction::changed, menu, [menu, action] {
    menu->setTitle(action->text());
    menu->setEnabled(action->isEnabled());
  });
  QPointer<QWidget> owner_window(window);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [owner_window] {
    std::shared_ptr<Window> front;
    if (Window* w = WindowOfWidget(owner_window.data())) {
      front = w->weak_from_this().lock();
    } else if (!owner_window) {
      front = Window::FrontWindow();
    }
    detail::RunEnablingCycle(front);
  });
  for (int32_t i = 0; i < item.Count(); ++i) {
    auto child = item.Item(i);
    if (!child) continue;
    if (child->Count() > 0) {
      menu->addMenu(BuildMenu(*child, menu, window));
    } else {
      QAction* a = ActionOf(*child);
      menu->addAction(a);
      window->addAction(a);
    }
  }
  return menu;
}

}  // namespace

MenuItem::Impl::Impl() { Holders().insert(this); }

MenuItem::Impl::~Impl() { Holders().erase(this); }

// "Cmd+" is Ctrl on Linux; with it, "Option+" is Shift, because Ctrl+Alt combinations belong
// to the desktop (lock screen, workspaces). Alone, "Option+" is Alt.
QKeySequence ParseShortcut(const std::string& text) {
  if (text.empty()) return {};
  const QStringList parts = ToQString(text).split('+');
  const QString key = parts.last().trimmed();
  if (key.isEmpty()) return {};
  bool cmd = false, option = false, shift = false, ctrl = false;
  for (int i = 0; i + 1 < parts.size(); ++i) {
    const QString m = parts[i].trimmed().toLower();
    if (m == "cmd" || m == "command")
      cmd = true;
    else if (m == "option" || m == "alt")
      option = true;
    else if (m == "shift")
      shift = true;
    else if (m == "ctrl" || m == "control")
      ctrl = true;
  }
  QStringList mods;
  if (cmd) mods << "Ctrl";
  if (ctrl) mods << "Meta";
  if (option && !cmd) mods << "Alt";
  if (shift || (option && cmd)) mods << "Shift";
  mods << key.toUpper();
  return QKeySequence::fromString(mods.join('+'), QKeySequence::PortableText);
}

// The caption "-" makes a separator and nothing else: a separator's text would be drawn beside
// its line (styles show it as a section title).
void ApplyText(QAction* a, const std::string& text) {
  const bool separator = text == "-";
  a->setSeparator(separator);
  a->setText(separator ? QString() : ToQString(text));
}

QAction* ActionOf(MenuItem& item) {
  auto& impl = item.impl();
  if (!impl.action) {
    auto a = std::make_unique<QAction>();
    ApplyText(a.get(), item.Text());
    a->setShortcut(ParseShortcut(item.KeyboardShortcut()));
    a->setShortcutContext(Qt::WindowShortcut);
    a->setMenuRole(QAction::NoRole);
    a->setEnabled(item.Enabled());
    MenuItem* p = &item;
    QObject::connect(a.get(), &QAction::triggered, a.get(), [p](bool) { ChooseItem(p); });
    impl.action = std::move(a);
  }
  return impl.action.get();
}

void FillQtMenuBar(QMenuBar* qbar, QWidget* window, platform::MenuBar& model) {
  for (int32_t i = 0; i < model.Count(); ++i) {
    auto item = model.Item(i);
    if (!item) continue;
    if (item->Count() > 0 || item->Parent() == &model) {
      qbar->addMenu(BuildMenu(*item, qbar, window));
    } else {
      QAction* a = ActionOf(*item);
      qbar->addAction(a);
      window->addAction(a);
    }
  }
}

namespace detail {

void ReleaseMenuActions() {
  for (MenuItem::Impl* holder : Holders()) holder->action.reset();
}

std::string ToolkitShortcut(MenuItem& item) {
  return ActionOf(item)->shortcut().toString(QKeySequence::PortableText).toStdString();
}

}  // namespace detail

}  // namespace platform
