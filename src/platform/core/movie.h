#pragma once

// An opened movie of the playback service. It knows its natural (display) size and duration;
// the playback engine behind a movie opened from a file is reached only by the platform's
// MoviePlayer control. A movie made with Movie::WithSize has no engine: it stands in for a
// film of that size wherever only the size matters.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform {

class MovieEngine;  // the platform's playback engine, defined by the user-interface layer

class Movie {
 public:
  static std::shared_ptr<Movie> WithSize(int32_t width, int32_t height, double duration = 0);

  Movie(int32_t width, int32_t height, double duration, std::shared_ptr<MovieEngine> engine);
  ~Movie();

  // The display size in pixels: anamorphic films report their display width, films turned by
  // 90 or 270 degrees their sides swapped. 0 × 0 for a film without a picture.
  int32_t BaseMovieWidth() const { return width_; }
  int32_t BaseMovieHeight() const { return height_; }
  // Duration in seconds, the unit of MoviePlayer::Position.
  double Duration() const { return duration_; }

  // The container's metadata tags, keys folded to lower case ("title", "copyright", ...).
  const std::map<std::string, std::string>& Tags() const { return tags_; }
  void Tags(std::map<std::string, std::string> tags) { tags_ = std::move(tags); }

  const std::shared_ptr<MovieEngine>& Engine() const { return engine_; }

 private:
  int32_t width_;
  int32_t height_;
  double duration_;
  std::map<std::string, std::string> tags_;
  std::shared_ptr<MovieEngine> engine_;
};

}  // namespace platform
