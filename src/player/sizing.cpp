// Screen modes and sizing the film at its own aspect ratio.
#include <algorithm>

#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "player/main_window.h"

namespace {

using platform::ToInt32;

// The band kept below the player's bounds for its controller bar.
int32_t ControllerBand(const platform::MoviePlayer& player) { return player.Controller() == 2 ? 16 : 0; }

}  // namespace

void Main::ForceAspectRatio(double scale) {
  auto& player = Player();
  const auto movie = player.Movie();
  if (!movie) return;

  const int32_t c = ControllerBand(player);
  const int32_t bw = movie->BaseMovieWidth();
  const int32_t bh = movie->BaseMovieHeight();
  const bool picture = bw > 0 && bh > 0;
  const double r = picture ? static_cast<double>(bw) / static_cast<double>(bh) : 0.0;

  if (!picture) {
    // A film without a picture has no shape to keep: the player takes no height and only its
    // controller band shows, at the full width. In window mode the window keeps its width and
    // becomes a slim strip; in full screen the band is centred on the screen.
    const int32_t w = Width();
    if (FullScreen()) {
      player.Top(ToInt32((Height() - c) / 2.0));
      player.Left(0);
      player.Width(w);
      player.Height(0);
    } else {
      Height(std::clamp(c + 16, MinHeight(), MaxHeight()));
      player.Top(0);
      player.Left(0);
      player.Width(Width());
      player.Height(0);
    }
  } else if (scale > 0) {
    if (scale == 0.5) {
      player.Width(ToInt32(bw / 2.0));
      player.Height(ToInt32(bh / 2.0));
    } else if (scale == 1) {
      player.Width(bw);
      player.Height(bh);
    }
    const int32_t pw = player.Width();
    const int32_t ph = player.Height();
    if (FullScreen()) {
      const int32_t W = Width();
      const int32_t H = Height();
      player.Top(ToInt32((H - ph - c) / 2.0));
      player.Left(ToInt32((W - pw) / 2.0));
    } else {
      Width(pw);
      Height(ph + c);
      player.Top(0);
      player.Left(0);
    }
  } else if (FullScreen()) {
    const int32_t W = Width();
    const int32_t H = Height();
    if (static_cast<double>(W) / static_cast<double>(H) < r) {
      // Letterbox: the full width, centred vertically together with the band.
      const int32_t w = W;
      const int32_t hc = ToInt32(W / r + c);
      const int32_t top = ToInt32((H - hc) / 2.0);
      player.Top(top);
      player.Left(0);
      player.Width(w);
      player.Height(ToInt32(w / r));
    } else {
      // Pillarbox: the picture and its band take the full height.
      const int32_t h = H - c;
      const int32_t w = ToInt32(r * h);
      const int32_t left = ToInt32((W - w) / 2.0);
      player.Top(0);
      player.Left(left);
      player.Width(w);
      player.Height(h);
    }
  } else {
    // Window mode: the width stays, the height follows from it.
    const int32_t m = ToInt32(Width() / r + c);
    Height(ToInt32((m + 16) - c / 2.0));
    player.Top(0);
    player.Left(0);
    player.Width(Width());
    player.Height(m - c);
  }

  SetStatus(StatusLabel().Text());
  RefreshRect(0, player.Top() + player.Height() + c, Width(), Height(), true);
}

void Main::SetFullScreen(bool on) {
  FullScreen(on);
  MenuBarVisible(!on);
  HasBackColor(on);
  StatusLabel().Visible(!on);
  if (on) {
    ForceAspectRatio(-1);
    MouseTimer().Mode(1);
  } else {
    SetNormalScreen();
  }
}

void Main::SetNormalScreen() {
  const auto movie = Player().Movie();
  if (!movie) return;
  // A film without a picture keeps the window's width; a width of 0 is below its limits.
  if (movie->BaseMovieWidth() > 0) Width(movie->BaseMovieWidth());
  ForceAspectRatio(-1);
}

void Main::SetController() {
  auto& player = Player();
  if (!player.Movie()) return;
  player.Controller(showcontroller ? 2 : 0);
  player.Movie(player.Movie());
  ForceAspectRatio(-1);
}

void Main::Resized() { ForceAspectRatio(-1); }

void Main::MouseMove(int32_t /*x*/, int32_t /*y*/) {
  platform::Desktop()->ShowPointer();
  MouseTimer().Mode(1);
}

void Main::MouseTimer_Action() {
  if (FullScreen()) platform::Desktop()->HidePointer();
}

bool Main::PlayerFullScreen_Action() {
  if (FullScreen()) {
    SetFullScreen(false);
    ForceAspectRatio(1);
  } else {
    SetFullScreen(true);
    ForceAspectRatio(0);
  }
  return false;
}

bool Main::PlayerOriginalSize_Action() {
  ForceAspectRatio(1);
  return false;
}

bool Main::PlayerHalfSize_Action() {
  ForceAspectRatio(0.5);
  return false;
}

bool Main::PlayerShowController_Action() {
  showcontroller = !showcontroller;
  SetController();
  return false;
}

bool Main::PlayerReframe_Action() {
  SetFullScreen(false);
  return false;
}

bool Main::PlayerFittoScreen_Action() {
  SetFullScreen(true);
  SetFullScreen(false);
  return false;
}
