/*
 * Builds Movie objects: WithSize makes one with a null engine that carries only size and duration,
 * and the constructor stores every field, leaving the tags empty.
 */
#include "platform/core/movie.h"

namespace platform {

std::shared_ptr<Movie> Movie::WithSize(int32_t width, int32_t height, double duration) {
  return std::make_shared<Movie>(width, height, duration, nullptr);
}

Movie::Movie(int32_t width, int32_t height, double duration, std::shared_ptr<MovieEngine> engine)
    : width_(width), height_(height), duration_(duration), engine_(std::move(engine)) {}

Movie::~Movie() = default;

}  // namespace platform
