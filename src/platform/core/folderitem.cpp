/*
 * A FolderItem holds either a filesystem path or, in its invalid state, only a name. An invalid
 * item never exists, is never a directory, has an empty native path and no parent, and its
 * children are invalid too. Filesystem errors in Exists and Directory are caught through
 * error_code and read as false.
 */
#include "platform/core/folderitem.h"

#include <system_error>

namespace platform {

namespace fs = std::filesystem;

FolderItem::FolderItem(fs::path path) : path_(std::move(path)) {}

FolderItem::FolderItem(Invalid, std::string name) : invalid_name_(std::move(name)), valid_(false) {}

std::string FolderItem::Name() const {
  if (!valid_) return invalid_name_;
  // "/films/" names the folder "films", as "/films" does.
  fs::path p = path_;
  while (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

bool FolderItem::Exists() const {
  if (!valid_) return false;
  std::error_code ec;
  return fs::exists(path_, ec);
}

bool FolderItem::Directory() const {
  if (!valid_) return false;
  std::error_code ec;
  return fs::is_directory(path_, ec);
}

std::string FolderItem::NativePath() const { return valid_ ? path_.string() : std::string(); }

std::shared_ptr<FolderItem> FolderItem::Child(std::string_view name) const {
  const bool unsafe = name.empty() || name == "." || name == ".." ||
                      name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos;
  if (unsafe || !valid_) {
    // Built with new because make_shared cannot reach the private constructor.
    return std::shared_ptr<FolderItem>(new FolderItem(Invalid{}, std::string(name)));
  }
  return std::make_shared<FolderItem>(path_ / fs::path(std::string(name)));
}

std::shared_ptr<FolderItem> FolderItem::Parent() const {
  if (!valid_) return nullptr;
  fs::path p = path_;
  while (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
  fs::path parent = p.parent_path();
  // Stops at the top: parent_path of "/" is "/" itself, and a one-part relative path such as
  // "films" has an empty parent, so both give null.
  if (parent.empty() || parent == p) return nullptr;
  return std::make_shared<FolderItem>(parent);
}

}  // namespace platform
