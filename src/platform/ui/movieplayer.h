#pragma once

// The movie player control and opening a movie file. Playback runs on libmpv; the picture is
// drawn by the control. The Play, Stop and Open notifications are raised on the event loop:
// Play by every Play that leaves the film moving, Stop by a Stop of a moving film and when the
// film stops by itself (at its end or start), also when the controller bar plays or stops it.
// Setting the rate raises neither.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/controls.h"

namespace platform {

class Movie;
class FolderItem;

// Opens a file as a movie, by its content (never by its name's suffix). Synchronous for the
// caller: the interface stays drawn meanwhile, but no user input is handled until it returns.
// Gives the movie, or nil with *error saying why (missing, unreadable, not a movie). Tags gives
// the file's metadata tags even when it cannot be played, as far as they could be read.
struct MovieOpenResult {
  std::shared_ptr<Movie> movie;
  std::string error;
  std::map<std::string, std::string> tags;  // keys folded to lower case
  // The program quit while the file was opening: the open was given up, nothing failed.
  bool abandoned = false;
};
MovieOpenResult OpenMovie(const FolderItem& file);

class MoviePlayer : public RectControl {
 public:
  ~MoviePlayer() override;

  const std::shared_ptr<platform::Movie>& Movie() const { return movie_; }
  // Puts a movie into the player (nil empties it). Setting the movie the player holds again
  // keeps its position and rate and applies the current Controller setting.
  void Movie(std::shared_ptr<platform::Movie> m);

  void Play();
  void Stop();
  // Speed factor: 0 stopped, positive forward, negative reverse play; takes effect at once.
  // Values beyond ±32 are held at ±32. Reads what the film really plays at: 0 once it has
  // stopped by itself, and 0 after a forward rate set at its end.
  double Rate() const;
  void Rate(double r);
  // Playing position in seconds. Positions before the start or past the end are held to the
  // film's bounds by the engine.
  double Position() const;
  void Position(double seconds);
  // Steps the shown picture by n frames (negative: back); stops playback first.
  void StepFrames(int32_t n);
  // 2: a controller bar in the 16-pixel band below the control's bounds; 0: none.
  int32_t Controller() const { return controller_; }
  void Controller(int32_t c);
  bool IsPlaying() const;

  // Design values with no further meaning here.
  bool AutoPlay = false;
  int32_t PlayerType = 1;
  bool Looping = false;
  bool Palindrome = false;
  bool AutoResize = false;
  bool Border = true;
  bool Speaker = true;
  bool HasStep = true;

  std::function<void()> PlayEvent;
  std::function<void()> StopEvent;
  std::function<void()> OpenEvent;

  // Frames shown since the movie was set (tests and benchmarks).
  uint64_t FramesShown() const;

  // Tests and benchmarks: called on the event loop after each paint of the picture, with its
  // pixels as painted (32-bit, bytes B, G, R, X; valid during the call only) and the rectangle
  // they fill in the control, in device pixels. The pixels are usually the window's buffer
  // itself; when the paint draws the engine's image instead, they are that image, which the
  // paint scaled to the rectangle.
  struct PaintedPicture {
    const uint8_t* pixels = nullptr;
    size_t stride = 0;
    int32_t pixel_width = 0, pixel_height = 0;
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool direct = false;  // rendered straight into the window's buffer
  };
  std::function<void(const PaintedPicture&)> PicturePainted;

  // Tests and CI have no sound to spare: films opened from now on play without their sound
  // track (a film with nothing but sound plays on a silent output).
  static void DisableAudio(bool off);

  struct Parts;

 private:
  friend class Window;
  MoviePlayer(Window& owner, std::string name, RectControl* parent);
  void GeometryChanged() override;

  std::shared_ptr<platform::Movie> movie_;
  int32_t controller_ = 2;
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform
