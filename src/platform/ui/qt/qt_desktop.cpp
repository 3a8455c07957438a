#include "platform/ui/qt/qt_desktop.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QStringList>
#include <QUrl>

#include "platform/core/folderitem.h"
#include "platform/ui/qt/qt_convert.h"

namespace platform {

namespace {

class QtDesktop : public DesktopServices {
 public:
  void MsgBox(const std::string& text) override {
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), ToQString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }

  void Beep() override { QApplication::beep(); }

  void ShowURL(const std::string& address) override {
    // fromUserInput would mangle a mail address whose subject holds blanks; the tolerant parser
    // keeps the address as given and encodes only what must be encoded.
    QDesktopServices::openUrl(QUrl(ToQString(address), QUrl::TolerantMode));
  }

  void Quit(int code) override {
    // Posted, so that the steps after the caller's Quit still run before the loop ends.
    auto* instance = QCoreApplication::instance();
    if (instance == nullptr) return;
    QMetaObject::invokeMethod(
        instance, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  }

  std::shared_ptr<FolderItem> GetOpenFolderItem(const std::vector<FileFilter>& filters) override {
    QStringList parts;
    for (const auto& filter : filters) {
      QStringList patterns;
      for (const auto& ext : filter.extensions) {
        QString e = ToQString(ext);
        if (e.startsWith('.')) e.remove(0, 1);
        if (!e.isEmpty()) patterns << QStringLiteral("*.") + e;
      }
      if (patterns.isEmpty()) continue;
      parts << ToQString(filter.name) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
    }
    // The dialog offers the listed file types alone (none registered: it filters nothing).
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(parts);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    const QStringList chosen = dialog.selectedFiles();
    const QString path = chosen.isEmpty() ? QString() : chosen.first();
    if (path.isEmpty()) return nullptr;
    return std::make_shared<FolderItem>(ToStdString(path));
  }

  void ShowPointer() override {
    if (hidden_ == 0) return;
    hidden_ = 0;
    QGuiApplication::restoreOverrideCursor();
  }

  void HidePointer() override {
    // Hides do not nest: one Show always brings the pointer back.
    if (hidden_ != 0) return;
    hidden_ = 1;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  }

 private:
  int hidden_ = 0;
};

}  // namespace

std::shared_ptr<DesktopServices> MakeQtDesktopServices() { return std::make_shared<QtDesktop>(); }

}  // namespace platform
