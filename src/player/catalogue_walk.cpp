#include "player/catalogue_walk.h"

#include "platform/core/text.h"
#include "platform/core/threading.h"
#include "platform/core/xml.h"

std::vector<std::shared_ptr<VODMovie>> WalkCatalogue(
    const std::string& text, const std::shared_ptr<platform::FolderItem>& folder,
    std::shared_ptr<platform::Dictionary<std::shared_ptr<VODMovie>>>& dict) {
  std::vector<std::shared_ptr<VODMovie>> movies;
  platform::XmlDocument document;
  document.LoadXml(text);
  // A document always has a first node once it has loaded: the parser refuses text without a
  // root element. That node may still be a comment before the root, which is not `movies`.
  const platform::XmlNode root = document.Child(0);
  if (!platform::TextEquals(root.Name(), "movies")) return movies;

  const int32_t count = root.ChildCount();
  for (int32_t i = 0; i < count; ++i) {
    const platform::XmlNode child = root.Child(i);
    if (platform::TextEquals(child.Name(), "movie")) {
      auto record = std::make_shared<VODMovie>();
      record->ReadNode(child, folder);
      movies.push_back(record);
      if (dict == nullptr) dict = std::make_shared<platform::Dictionary<std::shared_ptr<VODMovie>>>();
      dict->Value(record->id, record);
    }
    platform::YieldToNextThread();
  }
  return movies;
}
