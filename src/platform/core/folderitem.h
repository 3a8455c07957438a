#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A reference to a file or folder that may or may not exist.
class FolderItem {
 public:
  explicit FolderItem(std::filesystem::path path);

  // The last component of the path.
  std::string Name() const;
  bool Exists() const;
  bool Directory() const;
  std::string NativePath() const;
  std::filesystem::path Path() const { return path_; }

  // The item of that name inside this folder. A name that could reach outside the folder (one
  // holding a path separator or a NUL, ".", "..", or the empty text) gives an item that never
  // exists and names no path.
  std::shared_ptr<FolderItem> Child(std::string_view name) const;
  std::shared_ptr<FolderItem> Parent() const;

 private:
  struct Invalid {};
  FolderItem(Invalid, std::string name);

  std::filesystem::path path_;
  std::string invalid_name_;  // set only for an item made from an unsafe name
  bool valid_ = true;
};

}  // namespace platform
