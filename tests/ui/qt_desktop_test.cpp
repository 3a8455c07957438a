// The desktop services over Qt: the open-file dialog as the user sees it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>

#include <functional>

#include "platform/core/desktop.h"
#include "platform/core/filetype.h"
#include "platform/core/folderitem.h"
#include "platform/ui/qt/qt_desktop.h"
#include "support/test_support.h"

namespace {

using platform::FileType;

std::unique_ptr<FileType> Registered(const char* name, const char* extensions) {
  auto type = std::make_unique<FileType>();
  type->Name(name);
  type->Extensions(extensions);
  type->ToText();
  return type;
}

// Runs `answer` on the open-file dialog once it shows (the dialog runs its own modal loop).
class DialogAnswer {
 public:
  explicit DialogAnswer(std::function<void(QFileDialog&)> answer) : answer_(std::move(answer)) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      // No answer taken after 5 s: end the modal loop so that the test fails instead of hanging.
      if (++ticks_ > 500) {
        poll_.stop();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
      }
      if (seen) return;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(top);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        seen = true;
        answer_(*dialog);
        return;
      }
    });
    poll_.start();
  }
  bool seen = false;

 private:
  std::function<void(QFileDialog&)> answer_;
  QTimer poll_;
  int ticks_ = 0;
};

class QtDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { recording_ = platform::SetDesktopServices(platform::MakeQtDesktopServices()); }
  void TearDown() override { platform::SetDesktopServices(recording_); }
  std::shared_ptr<platform::DesktopServices> recording_;
};

TEST_F(QtDesktopTest, TheOpenDialogOffersTheListedFileTypesAndNothingElse) {
  const auto film = Registered("qtdesktoptest/Film", ".film");
  const auto same_ending = Registered("qtdesktoptest/Film2", ".film");
  const auto other = Registered("qtdesktoptest/Clip", ".mov;.mp4");
  struct Case {
    const char* list;
    const char* want;  // the dialog's filters, joined by ";;"
  } cases[] = {
      {"Qtdesktoptest/film;", "Qtdesktoptest/film (*.film)"},
      {"qtdesktoptest/clip;qtdesktoptest/film;",
       "qtdesktoptest/clip (*.mov *.mp4);;qtdesktoptest/film (*.film)"},
  };
  for (const auto& c : cases) {
    std::string offered;
    DialogAnswer answer([&](QFileDialog& d) {
      offered = d.nameFilters().join(QStringLiteral(";;")).toStdString();
      d.reject();
    });
    EXPECT_EQ(platform::GetOpenFolderItem(c.list), nullptr) << c.list << ": cancelled";
    EXPECT_TRUE(answer.seen) << c.list;
    EXPECT_EQ(offered, c.want) << c.list;
  }
}

TEST_F(QtDesktopTest, TheFileChosenInTheOpenDialogComesBack) {
  const auto film = Registered("qtdesktoptest/Chosen", ".film");
  testsupport::TempDir dir;
  const std::string path = dir.File("chosen.film", "x");
  DialogAnswer answer([&](QFileDialog& d) {
    // As the user would: the path typed into the name field, then Open.
    auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    QMetaObject::invokeMethod(&d, "accept");
  });
  const auto chosen = platform::GetOpenFolderItem("qtdesktoptest/chosen;");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->NativePath(), path);
}

}  // namespace
