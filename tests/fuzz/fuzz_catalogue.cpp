// The whole catalogue walk over arbitrary bytes: malformed text may only raise XmlException,
// and a walk that ends gives a list and a dictionary that agree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/core/dictionary.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "platform/core/threading.h"
#include "platform/core/xml.h"
#include "player/catalogue_walk.h"

namespace {

using fuzzsupport::Fail;
using Dict = platform::Dictionary<std::shared_ptr<VODMovie>>;

// How often a walk yields: once per child of a `movies` root, and the record reader once per
// child of each `movie` element it reads.
uint64_t ExpectedYields(const std::string& text) {
  platform::XmlDocument doc;
  doc.LoadXml(text);
  const platform::XmlNode root = doc.Child(0);
  if (!platform::TextEquals(root.Name(), "movies")) return 0;
  const int32_t count = root.ChildCount();
  uint64_t yields = static_cast<uint64_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    const platform::XmlNode child = root.Child(i);
    if (platform::TextEquals(child.Name(), "movie")) yields += static_cast<uint64_t>(child.ChildCount());
  }
  return yields;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::TempFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Inputs of odd length walk without a local folder, as a program without one does.
  const std::shared_ptr<platform::FolderItem> folder = size % 2 == 0 ? fuzzsupport::TempFolder() : nullptr;

  std::shared_ptr<Dict> dict;
  std::vector<std::shared_ptr<VODMovie>> movies;
  const uint64_t yields_before = platform::YieldCount();
  try {
    movies = WalkCatalogue(text, folder, dict);
  } catch (const platform::XmlException&) {
    if (dict != nullptr) Fail("malformed text made a dictionary");
    return 0;
  }
  const uint64_t yields = platform::YieldCount() - yields_before;
  if (yields != ExpectedYields(text)) {
    Fail("the walk yielded " + platform::Str(static_cast<int64_t>(yields)) + " times");
  }

  if (movies.empty()) {
    if (dict != nullptr) Fail("a walk without records made a dictionary");
    return 0;
  }
  if (dict == nullptr) Fail("records were read but no dictionary was made");
  // Each id maps to the last record in document order that bears an equal id.
  for (size_t i = 0; i < movies.size(); ++i) {
    const auto& movie = movies[i];
    if (movie == nullptr) Fail("a nil record in the list");
    fuzzsupport::CheckMovieFileStaysInside(*movie, folder);
    if (!dict->HasKey(movie->id)) Fail("id '" + movie->id + "' is missing from the dictionary");
    std::shared_ptr<VODMovie> last;
    for (size_t j = i; j < movies.size(); ++j) {
      if (platform::TextEquals(movies[j]->id, movie->id)) last = movies[j];
    }
    if (dict->Value(movie->id) != last) Fail("id '" + movie->id + "' holds an earlier record");
  }
  if (dict->Count() > static_cast<int32_t>(movies.size())) Fail("the dictionary holds more ids than records");
  return 0;
}
