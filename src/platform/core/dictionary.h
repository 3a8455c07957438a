#pragma once

// The framework's dictionary with text keys. Keys compare with the framework's string equality
// (letter case ignored); a key keeps the spelling it was first entered with.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/text.h"

namespace platform {

template <class V>
class Dictionary {
 public:
  // Enters value under key, replacing the value under an equal key.
  void Value(std::string_view key, V value) {
    auto folded = FoldCase(key);
    auto it = map_.find(folded);
    if (it == map_.end()) {
      map_.emplace(std::move(folded), Entry{std::string(key), std::move(value)});
    } else {
      it->second.value = std::move(value);
    }
  }
  const V& Value(std::string_view key) const {
    auto it = map_.find(FoldCase(key));
    if (it == map_.end()) throw KeyNotFoundException("Key not found: " + std::string(key));
    return it->second.value;
  }
  bool HasKey(std::string_view key) const { return map_.count(FoldCase(key)) != 0; }
  int32_t Count() const { return static_cast<int32_t>(map_.size()); }
  void Remove(std::string_view key) { map_.erase(FoldCase(key)); }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& [folded, entry] : map_) keys.push_back(entry.key);
    return keys;
  }

 private:
  struct Entry {
    std::string key;
    V value;
  };
  std::unordered_map<std::string, Entry> map_;
};

}  // namespace platform
