// The status line and the info line at the bottom of the player window.
#include "platform/core/date.h"
#include "platform/core/text.h"
#include "player/main_window.h"

void Main::SetStatus(const std::string& text) {
  auto& label = StatusLabel();
  if (Player().Visible()) {
    // Under the movie, 3 pixels above the bottom edge; an empty line takes no room.
    label.Top(Height() - 19);
    label.Left(5);
    label.Height(16);
    label.TextAlign(0);
    label.Visible(!text.empty());
    label.Text(text);
    return;
  }
  // On the idle screen the line runs to the window's right edge and stays one line.
  label.Top(Height() - 26);
  label.Left(10);
  label.Height(16);
  label.Width(Width() - 10);
  label.TextAlign(0);
  const std::string one_line = platform::ReplaceLineEndings(text, " ");
  label.Text(one_line);
  label.Visible(true);
}

void Main::TCTimer_Action() {
  platform::Date date;
  const double position = Player().Position();
  // However the timer was armed, it runs every half second from its first firing on.
  TCTimer().Mode(2);
  TCTimer().Period(500);
  date.TotalSeconds(position);
  if (showinfo && currentvm) {
    SetStatus(date.LongTime() + " " + platform::Format(myrate, "-0%"));
  } else {
    SetStatus("");
  }
}
