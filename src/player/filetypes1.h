#pragma once

#include <memory>

#include "platform/core/filetype.h"

// The program's file types, registered once at start-up.
namespace FileTypes1 {

extern std::shared_ptr<platform::FileType> pLumetraFilm;   // the movie file, "vidarno/Film"
extern std::shared_ptr<platform::FileType> pLumetraFilm2;  // "vidarno/Film2"
extern std::shared_ptr<platform::FileType> pSpecialAny;    // "special/any"

void Initialize();

}  // namespace FileTypes1
