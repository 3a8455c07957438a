// The record's catalogue form: reading and writing a `movie` element, and the date texts.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "platform/core/threading.h"
#include "records/vodmovie.h"

namespace {

// The child elements of a `movie` element, in the order names are compared and lines written.
enum Element {
  kAspectRatio,
  kDirector,
  kDuration,
  kId,
  kLanguages,
  kPriceDvd,
  kPriceRent,
  kPriceSale,
  kSample,
  kShortD,
  kShortE,
  kShortF,
  kSubtitles,
  kTitle,
  kTrailer,
  kElementCount
};

constexpr std::array<std::string_view, kElementCount> kElementNames = {
    "aspectratio", "director", "duration", "id",     "languages", "pricedvd", "pricerent", "pricesale",
    "sample",      "shortd",   "shorte",   "shortf", "subtitles", "title",    "trailer"};

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The element a child node's name selects, or kElementCount for none.
int Select(std::string_view name) {
  for (int i = 0; i < kElementCount; ++i) {
    // Names of other lengths can still be equal when they are not ASCII (case folding may
    // change a character's byte length), so only an all-ASCII name may skip on length.
    if (name.size() != kElementNames[i].size() && IsAscii(name)) continue;
    if (platform::TextEquals(name, kElementNames[i])) return i;
  }
  return kElementCount;
}

// Stores an element's text into the record.
void Store(VODMovie& movie, int element, std::string text,
           const std::shared_ptr<platform::FolderItem>& folder) {
  switch (element) {
    case kAspectRatio: movie.aspectratio = std::move(text); break;
    case kDirector: movie.director = std::move(text); break;
    case kDuration: movie.duration = platform::ToInt32(platform::Val(text)); break;
    case kId: movie.id = std::move(text); break;
    case kLanguages: movie.languages = std::move(text); break;
    case kPriceDvd: movie.pricedvd = platform::Val(text); break;
    case kPriceRent: movie.pricerent = platform::Val(text); break;
    case kPriceSale: movie.pricesale = platform::Val(text); break;
    case kSample: movie.sample = std::move(text); break;
    case kShortD: movie.shortd = std::move(text); break;
    case kShortE: movie.shorte = std::move(text); break;
    case kShortF: movie.shortf = std::move(text); break;
    case kSubtitles: movie.subtitles = std::move(text); break;
    case kTitle: movie.title = std::move(text); break;
    case kTrailer:
      // A trailer without "://" is a file name in the local folder. Without a folder, or with an
      // empty trailer, there is nothing to name, so the movie file stays as it was.
      if (!text.empty() && platform::InStr(text, "://") == 0 && folder != nullptr) {
        movie.moviefile = folder->Child(text);
      }
      movie.trailer = std::move(text);
      break;
    default: break;
  }
}

// The value an element line carries; the empty text for subtitles, which is never written.
std::string Written(const VODMovie& movie, int element) {
  switch (element) {
    case kAspectRatio: return movie.aspectratio;
    case kDirector: return movie.director;
    case kDuration: return platform::Str(movie.duration);
    case kId: return movie.id;
    case kLanguages: return movie.languages;
    case kPriceDvd: return platform::Str(movie.pricedvd);
    case kPriceRent: return platform::Str(movie.pricerent);
    case kPriceSale: return platform::Str(movie.pricesale);
    case kSample: return movie.sample;
    case kShortD: return movie.shortd;
    case kShortE: return movie.shorte;
    case kShortF: return movie.shortf;
    case kTitle: return movie.title;
    case kTrailer: return movie.trailer;
    default: return {};
  }
}

// The length of the UTF-8 sequence that starts at text[i] when it encodes a character XML 1.0
// can carry, else 0.
size_t XmlCharLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
  size_t length;
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates, the two non-characters at the end of the first plane, and
  // anything past U+10FFFF are no characters of an XML document.
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) return 0;
  return length;
}

// A value as element text that reads back as written: the three characters that would break
// the markup are escaped, and what XML 1.0 cannot carry at all (control characters but tab and
// the line ends, NUL, bytes that are not UTF-8) is left out. A CR does stay, but any XML reader
// hands it back as LF (and CR LF as one LF): that is XML's own rule for line ends.
std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = XmlCharLength(text, i);
    if (length == 0) {
      ++i;
      continue;
    }
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.append(text, i, length); break;
    }
    i += length;
  }
  return out;
}

}  // namespace

void VODMovie::ReadNode(const platform::XmlNode& node, const std::shared_ptr<platform::FolderItem>& folder) {
  if (node.IsNil()) throw platform::NilObjectException();
  const int32_t count = node.ChildCount();
  for (int32_t i = 0; i < count; ++i) {
    const platform::XmlNode child = node.Child(i);
    const int element = Select(child.NameView());
    if (element != kElementCount) {
      // Only the first child node carries the value; an element without one is empty.
      const platform::XmlNode first = child.FirstChild();
      Store(*this, element, first.IsNil() ? std::string() : first.Value(), folder);
    }
    platform::YieldToNextThread();
  }
}

std::string VODMovie::DumpXML() const {
  const std::string tab = platform::Chr(9);
  const std::string eol = platform::EndOfLine();
  std::string text = tab + "<movie>";
  for (int i = 0; i < kElementCount; ++i) {
    if (i == kSubtitles) continue;
    const std::string name(kElementNames[i]);
    text += eol + tab + tab + "<" + name + ">" + EscapeText(Written(*this, i)) + "</" + name + ">";
  }
  text += eol + tab + "</movie>";
  return text;
}

platform::Date VODMovie::GetDate(const std::string& text) {
  platform::Date date;
  date.Year(platform::ToInt32(platform::Val(platform::NthField(text, "-", 1))));
  date.Month(platform::ToInt32(platform::Val(platform::NthField(text, "-", 2))));
  date.Day(platform::ToInt32(platform::Val(platform::NthField(text, "-", 3))));
  return date;
}

std::string VODMovie::MakeDateString(const platform::Date* date) {
  if (date == nullptr) return {};
  return date->SQLDate();
}
