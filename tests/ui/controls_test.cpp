// Controls: placement by window coordinates, locks, stacking, painting and the label's mouse.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/core/picture.h"
#include "platform/core/qt/picture_impl.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/window_widgets.h"
#include "platform/ui/test_hooks.h"
#include "ui_fixture.h"

namespace {

using platform::Window;
using uitest::RecordingWindow;

// Each test gets a fresh RecordingWindow after the base set-up. WidgetOf reaches the Qt widget
// behind a control, so tests check what the toolkit holds and not only the control's own
// properties.
class ControlsTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    w = Window::Create<RecordingWindow>();
  }
  static QWidget* WidgetOf(const platform::RectControl& c) { return c.impl().widget; }
  std::shared_ptr<RecordingWindow> w;
};

TEST_F(ControlsTest, AControlOnAnotherIsPlacedByWindowCoordinates) {
  auto& panel = w->NewControl<platform::RoundRectangle>("RoundRectangle1");
  panel.Left(19);
  panel.Top(14);
  panel.Width(601);
  panel.Height(343);
  auto& text = w->NewControl<platform::StaticText>("StaticText1", &panel);
  text.Left(28);
  text.Top(318);
  text.Width(154);
  text.Height(37);
  EXPECT_EQ(WidgetOf(text)->parentWidget(), WidgetOf(panel));
  // The child widget is placed relative to the panel: the window position 28,318 minus the panel's
  // 19,14 gives 9,304.
  EXPECT_EQ(WidgetOf(text)->geometry(), QRect(9, 304, 154, 37));
  EXPECT_EQ(WidgetOf(panel)->parentWidget(), platform::ContentWidget(*w));

  // Moving the panel keeps the label at its window coordinates.
  panel.Left(40);
  EXPECT_EQ(text.Left(), 28);
  // Only the widget moves: 28 − 40 gives −12, so the label stays where it was in the window and
  // its Left stays 28.
  EXPECT_EQ(WidgetOf(text)->geometry().topLeft(), QPoint(-12, 304));

  // Hiding the panel hides what is drawn on it, which stays Visible itself.
  panel.Visible(false);
  EXPECT_TRUE(text.Visible());
  // Qt's isVisible needs every ancestor to be visible, so the hidden panel hides the label's
  // widget while the label's own flag stays true.
  EXPECT_FALSE(WidgetOf(text)->isVisible());
}

TEST_F(ControlsTest, LockedControlsFollowTheUsersResizeButNotTheCodes) {
  struct Case {
    const char* name;
    bool l, t, r, b;
    QRect want;  // after the content goes from 640 × 400 to 700 × 450
  } cases[] = {
      {"none", false, false, false, false, QRect(10, 20, 100, 50)},
      {"all four", true, true, true, true, QRect(10, 20, 160, 100)},
      {"right", false, false, true, false, QRect(70, 20, 100, 50)},
      {"bottom", false, false, false, true, QRect(10, 70, 100, 50)},
      {"left and right", true, false, true, false, QRect(10, 20, 160, 50)},
  };
  for (const auto& c : cases) {
    auto win = Window::Create<RecordingWindow>();
    auto& r = win->NewControl<platform::RoundRectangle>("R");
    r.Left(10);
    r.Top(20);
    r.Width(100);
    r.Height(50);
    r.LockLeft = c.l;
    r.LockTop = c.t;
    r.LockRight = c.r;
    r.LockBottom = c.b;
    // 640 × 400 gives the user's resize a known starting size; the trip to 900 and back shows that
    // a size set by code moves no locked control.
    win->Width(640);
    win->Height(400);
    win->Width(900);  // code sizes leave the controls where the code put them
    win->Width(640);
    EXPECT_EQ(QRect(r.Left(), r.Top(), r.Width(), r.Height()), QRect(10, 20, 100, 50)) << c.name;
    // The user's resize adds 60 to the width and 50 to the height. A right lock alone moves the
    // control by 60 (10 → 70), left and right together stretch it (100 → 160), and all four also
    // stretch the height (50 → 100).
    platform::test_hooks::SimulateUserResize(*win, 700, 450);
    EXPECT_EQ(QRect(r.Left(), r.Top(), r.Width(), r.Height()), c.want) << c.name;
    EXPECT_EQ(WidgetOf(r)->geometry(), c.want) << c.name;
    win->Close();
  }
}

// Seen by the mouse; labels, which let it through, have their own test.
TEST_F(ControlsTest, LaterControlsLieAbove) {
  auto& a = w->NewControl<platform::RoundRectangle>("A");
  auto& b = w->NewControl<platform::ImageWell>("B");
  auto& c = w->NewControl<platform::RoundRectangle>("C");
  // The casts give the braced list a single element type.
  for (auto* ctl : {static_cast<platform::RectControl*>(&a), static_cast<platform::RectControl*>(&b),
                    static_cast<platform::RectControl*>(&c)}) {
    ctl->Left(0);
    ctl->Top(0);
    ctl->Width(50);
    ctl->Height(50);
  }
  // childAt gives the topmost visible child at a point. C, made last, lies on top, and hiding it
  // exposes B, which was made before it.
  EXPECT_EQ(platform::ContentWidget(*w)->childAt(10, 10), WidgetOf(c));
  c.Visible(false);
  EXPECT_EQ(platform::ContentWidget(*w)->childAt(10, 10), WidgetOf(b));
}

TEST_F(ControlsTest, SettingsBeforeTheWidgetExistsAreApplied) {
  // A control's geometry and visibility hold from its first moment, whatever its class.
  auto& well = w->NewControl<platform::ImageWell>("ImageWell1");
  // Visibility is set before any geometry, yet the widget must end up hidden and also show every
  // later setting.
  well.Visible(false);
  well.Left(8);
  well.Top(350);
  well.Width(32);
  well.Height(32);
  EXPECT_FALSE(WidgetOf(well)->isVisible());
  EXPECT_EQ(WidgetOf(well)->geometry(), QRect(8, 350, 32, 32));
  well.Visible(true);
  EXPECT_TRUE(WidgetOf(well)->isVisible());
}

TEST_F(ControlsTest, RoundRectanglePaintsFillAndBorder) {
  auto& r = w->NewControl<platform::RoundRectangle>("R");
  r.Width(100);
  r.Height(60);
  r.FillColor(platform::RGB(255, 0, 0));
  r.BorderColor(platform::RGB(0, 0, 255));
  r.BorderWidth(2);
  r.OvalWidth(32);
  r.OvalHeight(32);
  // grab renders the widget into an image, so colours can be read back without showing a window.
  const QImage shot = WidgetOf(r)->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(50, 30)), QColor(255, 0, 0)) << "inside";
  EXPECT_EQ(QColor(shot.pixel(50, 0)), QColor(0, 0, 255)) << "the top border";
  // With a 32-pixel oval the corner pixel lies outside the rounded shape, so it must be
  // transparent or at least not the red fill.
  EXPECT_EQ(qAlpha(shot.pixel(0, 0)) == 0 || QColor(shot.pixel(0, 0)) != QColor(255, 0, 0), true)
      << "the corner is rounded off";
}

TEST_F(ControlsTest, ImageWellPaintsItsPictureUnscaledAtTheTopLeft) {
  auto& well = w->NewControl<platform::ImageWell>("W");
  well.Width(40);
  well.Height(40);
  auto pic = platform::NewPicture(10, 10);
  ASSERT_TRUE(pic);
  pic->impl().image.fill(QColor(0, 255, 0));
  well.Image(pic);
  const QImage shot = WidgetOf(well)->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(0, 255, 0));
  // 20,20 lies outside the 10 × 10 picture; only a picture scaled up to the well would cover it in
  // green.
  EXPECT_NE(QColor(shot.pixel(20, 20)), QColor(0, 255, 0)) << "not scaled up to the well";
}

TEST_F(ControlsTest, StaticTextDrawsItsTextInItsColour) {
  auto& t = w->NewControl<platform::StaticText>("L");
  t.Width(200);
  t.Height(30);
  t.TextColor(platform::RGB(255, 255, 255));
  // Neither family exists. The white pixels counted before any text is set give the baseline, so
  // more than 10 extra show that glyphs were drawn.
  t.TextFont("No Such Family, Also Missing");
  t.TextSize(13);
  t.Bold(true);
  auto white_pixels = [&] {
    const QImage shot = WidgetOf(t)->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (QColor(shot.pixel(x, y)) == QColor(255, 255, 255)) ++n;
    return n;
  };
  const int empty = white_pixels();
  t.Text("00:00:01 1.0x");
  EXPECT_GT(white_pixels(), empty + 10) << "a missing family falls back to a font that draws";
}

// A click on a label raises its MouseDown with window coordinates; where labels overlap, only
// the topmost one hears it, and a label on a hidden panel hears nothing.
TEST_F(ControlsTest, LabelMouseDownGetsWindowCoordinatesOnTheTopmostLabel) {
  auto& panel = w->NewControl<platform::RoundRectangle>("Panel");
  panel.Left(300);
  panel.Top(20);
  panel.Width(200);
  panel.Height(100);
  auto& on_panel = w->NewControl<platform::StaticText>("OnPanel", &panel);
  on_panel.Left(310);
  on_panel.Top(30);
  on_panel.Width(100);
  on_panel.Height(20);
  auto& lower = w->NewControl<platform::StaticText>("Lower");
  lower.Left(40);
  lower.Top(300);
  lower.Width(200);
  lower.Height(40);
  auto& status = w->NewControl<platform::StaticText>("StatusLabel");
  status.Left(74);
  status.Top(320);
  status.Width(365);
  status.Height(24);
  std::vector<std::string> heard;
  for (platform::StaticText* t : {&on_panel, &lower, &status}) {
    t->MouseDown = [&heard, t](int32_t x, int32_t y) {
      heard.push_back(t->Name() + " " + std::to_string(x) + "," + std::to_string(y));
      return false;
    };
  }
  Settle();
  struct Case {
    int32_t x, y;
    bool hide_panel;
    const char* heard;  // empty: no label
  };
  // StatusLabel (74–439 × 320–344) was made after Lower (40–240 × 300–340) and lies above it:
  // 100,330 is in both and goes to StatusLabel, while 50,330 is left of 74 and reaches Lower.
  // 450,40 is on the panel but outside OnPanel's 310–410, and 600,200 is on no control.
  const Case cases[] = {
      {79, 326, false, "StatusLabel 79,326"},
      {438, 343, false, "StatusLabel 438,343"},
      {50, 310, false, "Lower 50,310"},
      {50, 330, false, "Lower 50,330"},
      {100, 330, false, "StatusLabel 100,330"},
      {320, 40, false, "OnPanel 320,40"},
      {320, 40, true, ""},
      {450, 40, false, ""},
      {600, 200, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // Visibility is set in every case, so a panel hidden for one case is shown again for the next.
    panel.Visible(!c.hide_panel);
    heard.clear();
    platform::test_hooks::SimulateClick(*w, c.x, c.y);
    // An empty expected string means that no label may hear the click.
    EXPECT_EQ(heard, c.heard[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.heard});
  }
}

TEST_F(ControlsTest, MouseMovesOverContentAndControlsReachTheWindowOnce) {
  auto& panel = w->NewControl<platform::RoundRectangle>("P");
  panel.Left(100);
  panel.Top(100);
  panel.Width(200);
  panel.Height(100);
  auto& label = w->NewControl<platform::StaticText>("T", &panel);
  label.Left(120);
  label.Top(110);
  label.Width(50);
  label.Height(20);
  platform::test_hooks::SimulateMouseMove(*w, 5, 6);
  platform::test_hooks::SimulateMouseMove(*w, 150, 150);
  // The last move lies over the label on the panel, yet the window records it once, not once for
  // each widget under the pointer.
  platform::test_hooks::SimulateMouseMove(*w, 130, 115);  // over the label on the panel
  EXPECT_EQ(w->moves, (std::vector<std::pair<int32_t, int32_t>>{{5, 6}, {150, 150}, {130, 115}}));
}

}  // namespace
