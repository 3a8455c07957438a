// Reads movie elements out of arbitrary bytes, writes each record back as XML and reads that
// again: the text must be well-formed and give the same record.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "platform/core/xml.h"
#include "records/vodmovie.h"

namespace {

using fuzzsupport::Fail;

// The characters of a text that an XML 1.0 document can hold, in order: well-formed UTF-8 of
// code points other than the C0 controls (but tab, LF and CR), the surrogates, U+FFFE and U+FFFF.
// The writer leaves out everything else, which the lenient reader may well have let in.
std::string Carriable(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
      ++i;
      continue;
    }
    uint32_t cp = n == 1 ? b0 : (b0 & (0x7F >> n));
    bool ok = true;
    for (size_t k = 1; k < n && ok; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kLeast[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE &&
         cp != 0xFFFF && (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r');
    if (ok) {
      out.append(text, i, n);
      i += n;
    } else {
      ++i;
    }
  }
  return out;
}

// The writer puts a value's line ends into the text as they stand, and an XML reader turns every
// CR LF and lone CR into LF. A CR can only reach a value through a character reference such as
// "&#13;", so, besides what XML cannot carry, it is the one change a text may go through.
void SameText(const char* field, const std::string& first, const std::string& again) {
  if (platform::ReplaceLineEndings(Carriable(first), "\n") != again) {
    Fail(std::string(field) + " changed from '" + first + "' to '" + again + "'");
  }
}

// A price is written with Str, which gives "0" for minus zero and a text that reads back as 0
// for an infinity (Val reads no number from "inf"). Neither is a price a catalogue can mean,
// so those two are compared as what they read back as; every other value must come back with
// the same bits.
void SamePrice(const char* field, double first, double again) {
  if (std::isnan(first) && std::isnan(again)) return;
  if (std::isinf(first) && again == 0) return;
  if (first == 0 && again == 0) return;
  if (std::memcmp(&first, &again, sizeof first) != 0) {
    Fail(std::string(field) + " changed from " + platform::Str(first) + " to " + platform::Str(again));
  }
}

void CheckRoundTrip(const platform::XmlNode& node) {
  const auto& folder = fuzzsupport::TempFolder();
  VODMovie first;
  try {
    first.ReadNode(node, folder);
  } catch (const platform::NilObjectException&) {
    return;  // the reader's only failure; nothing was written yet
  }
  fuzzsupport::CheckMovieFileStaysInside(first, folder);

  const std::string text = first.DumpXML();
  platform::XmlDocument again_doc;
  try {
    again_doc.LoadXml(text);
  } catch (const platform::XmlException& e) {
    Fail(std::string("DumpXML gave text that is not well-formed (") + e.what() + "):\n" + text);
  }
  const platform::XmlNode movie = again_doc.Child(0);
  if (movie.IsNil() || movie.Name() != "movie") Fail("DumpXML's root is not a movie element:\n" + text);

  VODMovie again;
  try {
    again.ReadNode(movie, folder);
  } catch (const platform::NilObjectException&) {
    Fail("reading DumpXML's text raised:\n" + text);
  }

  SameText("title", first.title, again.title);
  SameText("director", first.director, again.director);
  SameText("id", first.id, again.id);
  SameText("aspectratio", first.aspectratio, again.aspectratio);
  SamePrice("pricerent", first.pricerent, again.pricerent);
  SamePrice("pricesale", first.pricesale, again.pricesale);
  SamePrice("pricedvd", first.pricedvd, again.pricedvd);
  if (first.duration != again.duration) {
    Fail("duration changed from " + platform::Str(first.duration) + " to " + platform::Str(again.duration));
  }
  SameText("languages", first.languages, again.languages);
  SameText("shortd", first.shortd, again.shortd);
  SameText("shorte", first.shorte, again.shorte);
  SameText("trailer", first.trailer, again.trailer);
  SameText("shortf", first.shortf, again.shortf);
  SameText("sample", first.sample, again.sample);
  if (!again.subtitles.empty()) Fail("DumpXML wrote the subtitles");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::TempFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::XmlDocument doc;
  try {
    doc.LoadXml(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const platform::XmlException&) {
    return 0;
  }
  // The reader never looks at the element's own name, so the document node and the root are
  // read too, besides every movie element under the root.
  CheckRoundTrip(doc);
  const platform::XmlNode root = doc.Child(0);
  if (root.IsNil()) return 0;
  CheckRoundTrip(root);
  const int32_t count = root.ChildCount();
  for (int32_t i = 0; i < count; ++i) {
    const platform::XmlNode child = root.Child(i);
    if (platform::TextEquals(child.Name(), "movie")) CheckRoundTrip(child);
  }
  return 0;
}
