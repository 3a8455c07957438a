/*
 * Keeps a process-wide list of registered file types, each entry a copy of one FileType's four
 * fields plus a pointer to its owner. ToText adds the entry on its first call; any setter or the
 * destructor removes it, so a changed type is entered again with its new fields at the next
 * ToText. RegisteredFileTypes copies the list out under the lock.
 */
#include "platform/core/filetype.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

struct Registration {
  const FileType* owner;
  RegisteredFileType type;
};

// The registry is never destroyed: file types held in globals unregister from their destructors,
// which run after function-local statics of this file would already be gone.
std::mutex& RegistryMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::vector<Registration>& Registry() {
  static auto* r = new std::vector<Registration>;
  return *r;
}

}  // namespace

FileType::~FileType() { Unregister(); }

void FileType::Unregister() {
  // An unregistered type skips the lock; otherwise every entry owned by this object is erased.
  if (!registered_) return;
  std::lock_guard lock(RegistryMutex());
  auto& r = Registry();
  r.erase(std::remove_if(r.begin(), r.end(), [this](const Registration& e) { return e.owner == this; }),
          r.end());
  registered_ = false;
}

void FileType::Name(const std::string& v) {
  Unregister();
  name_ = v;
}

void FileType::Extensions(const std::string& v) {
  Unregister();
  extensions_ = v;
}

void FileType::MacType(const std::string& v) {
  Unregister();
  mac_type_ = v;
}

void FileType::MacCreator(const std::string& v) {
  Unregister();
  mac_creator_ = v;
}

std::string FileType::ToText() {
  if (!registered_) {
    std::lock_guard lock(RegistryMutex());
    // A snapshot of the fields; it cannot go stale because every setter unregisters first.
    Registry().push_back({this, {name_, extensions_, mac_type_, mac_creator_}});
    registered_ = true;
  }
  return name_;
}

std::vector<RegisteredFileType> RegisteredFileTypes() {
  std::lock_guard lock(RegistryMutex());
  std::vector<RegisteredFileType> out;
  for (const auto& e : Registry()) out.push_back(e.type);
  return out;
}

}  // namespace platform
