// Playback control: the Player menu's five commands, the keyboard shuttle and the player's
// notifications.
//
// The menu commands decide from the player's own rate and set only that; the keys decide from
// myrate, the rate the window believes in, and set both. A key writes myrate after its calls on
// the player, so whatever a notification set meanwhile is overwritten by the key's own value.

#include <algorithm>
#include <string>

#include "platform/core/movie.h"
#include "platform/core/text.h"
#include "player/main_window.h"

namespace {

// Key texts of the codes the platform gives Escape and the arrow keys.
constexpr uint32_t kEscape = 27;
constexpr uint32_t kLeftArrow = 28;
constexpr uint32_t kRightArrow = 29;
constexpr uint32_t kUpArrow = 30;
constexpr uint32_t kDownArrow = 31;

// The fastest shuttle speed, forward and reverse.
constexpr double kShuttleLimit = 32;
// Fast Forward and Rewind double the rate only while it is below this magnitude.
constexpr double kMenuDoublingLimit = 16;
// The ten-second jumps of the up and down arrows.
constexpr double kJumpSeconds = 10;

}  // namespace

// --- menu commands ---

bool Main::PlayerPlay_Action() {
  auto& player = Player();
  if (player.Movie() != nullptr) {
    player.Rate(1);
    player.Play();
    player.Rate(1);
  }
  return false;
}

bool Main::PlayerStop_Action() {
  auto& player = Player();
  if (player.Movie() != nullptr) player.Stop();
  return false;
}

bool Main::PlayerReversePlay_Action() {
  auto& player = Player();
  if (player.Movie() != nullptr) {
    player.Rate(-1);
    player.Play();
    player.Rate(-1);
  }
  return false;
}

bool Main::PlayerFastForward_Action() {
  auto& player = Player();
  if (player.Movie() != nullptr) {
    const double r = player.Rate();
    // The limit is tested before the doubling, so 12 still becomes 24.
    if (r < 1) {
      player.Rate(2);
    } else if (r < kMenuDoublingLimit) {
      player.Rate(r * 2);
    }
  }
  return false;
}

bool Main::PlayerRewind_Action() {
  auto& player = Player();
  if (player.Movie() != nullptr) {
    const double r = player.Rate();
    if (r > -1) {
      player.Rate(-2);
    } else if (r > -kMenuDoublingLimit) {
      player.Rate(r * 2);
    }
  }
  return false;
}

// --- keyboard ---

bool Main::KeyDown(const std::string& key) {
  using platform::TextEquals;
  auto& player = Player();
  const auto movie_present = [&player] { return player.Movie() != nullptr; };

  if (TextEquals(key, "1") || TextEquals(key, platform::Chr(kEscape))) {
    if (FullScreen()) SetFullScreen(false);
  } else if (TextEquals(key, " ")) {
    if (movie_present()) {
      if (myrate == 0) {
        player.Play();
        player.Rate(1);
        myrate = 1;
      } else {
        player.Stop();
        myrate = 0;
      }
    }
  } else if (TextEquals(key, "L")) {
    if (movie_present()) {
      if (myrate < 1) {
        player.Rate(1);
        player.Play();
        player.Rate(1);
        myrate = 1;
      } else {
        const double r = std::min(myrate * 2, kShuttleLimit);
        player.Rate(r);
        myrate = r;
      }
    }
  } else if (TextEquals(key, "K")) {
    if (movie_present()) {
      player.Stop();
      myrate = 0;
    }
  } else if (TextEquals(key, "J")) {
    if (movie_present()) {
      if (myrate > -1) {
        player.Rate(-1);
        player.Play();
        player.Rate(-1);
        myrate = -1;
      } else {
        const double r = std::max(myrate * 2, -kShuttleLimit);
        player.Rate(r);
        myrate = r;
      }
    }
  } else if (TextEquals(key, "S")) {
    player.Stop();
    if (movie_present()) player.Position(player.Movie()->Duration());
    myrate = 0;
  } else if (TextEquals(key, "A")) {
    player.Stop();
    if (movie_present()) player.Position(0);
    myrate = 0;
  } else if (TextEquals(key, platform::Chr(kRightArrow))) {
    player.StepFrames(1);
    myrate = 0;
  } else if (TextEquals(key, platform::Chr(kLeftArrow))) {
    player.StepFrames(-1);
    myrate = 0;
  } else if (TextEquals(key, platform::Chr(kDownArrow))) {
    // Not clamped here: the engine holds positions to the film's bounds.
    player.Position(player.Position() + kJumpSeconds);
    myrate = 0;
  } else if (TextEquals(key, platform::Chr(kUpArrow))) {
    player.Position(player.Position() - kJumpSeconds);
    myrate = 0;
  }

  // While the film moves, the info line is brought back to life a second after the key.
  if (myrate != 0) {
    TCTimer().Period(1000);
    TCTimer().Mode(2);
  }
  return true;
}

// --- the player's notifications ---

void Main::Player_Play() { myrate = 1; }

void Main::Player_Stop() { myrate = 0; }

void Main::Player_Open() { Player().PlayerType = 1; }
