#pragma once

// Small helpers shared by the fuzz targets.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/core/folderitem.h"
#include "records/vodmovie.h"

namespace fuzzsupport {

// Reports a broken expectation and stops, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz expectation failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// An empty folder made once per process for trailer file names; nothing is ever written to it,
// and it is removed when the process ends normally.
inline const std::shared_ptr<platform::FolderItem>& TempFolder() {
  struct Holder {
    std::shared_ptr<platform::FolderItem> folder;
    Holder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "vidarno-fuzz-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
      folder = std::make_shared<platform::FolderItem>(pattern);
    }
    ~Holder() {
      std::error_code ec;
      std::filesystem::remove(folder->Path(), ec);
    }
  };
  static const Holder holder;
  return holder.folder;
}

// A trailer file name is looked up inside the folder and never names anything outside it.
inline void CheckMovieFileStaysInside(const VODMovie& movie,
                                      const std::shared_ptr<platform::FolderItem>& folder) {
  if (movie.moviefile == nullptr || folder == nullptr) return;
  const std::string path = movie.moviefile->NativePath();
  if (path.empty()) return;  // an unsafe name gives an item that names no path
  if (std::filesystem::path(path).parent_path() != folder->Path()) {
    Fail("trailer '" + movie.trailer + "' names a file outside the folder: " + path);
  }
}

}  // namespace fuzzsupport
