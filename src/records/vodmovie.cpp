// The movie record's own operations: the file-kind test, the aspect-ratio label, the identifier
// taken from the file name and the outdated-version notice.

#include "records/vodmovie.h"

#include "platform/core/desktop.h"
#include "platform/core/text.h"
#include "settings/settings.h"

namespace {

// The suffix of the program's own movie files.
constexpr char kFilmSuffix[] = ".film";

// The text as one segment of an address's path (RFC 3986): every byte but the unreserved
// letters, digits and "-._~" as %XX, so that a blank, "#", "?", "%", "/" or a letter beyond
// ASCII (its UTF-8 bytes) can neither end the path nor change its meaning.
std::string PathSegment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

bool VODMovie::IsLockedMovie() const {
  if (moviefile == nullptr) return false;
  return platform::TextEquals(platform::Right(moviefile->Name(), 5), kFilmSuffix);
}

void VODMovie::Download() {}

void VODMovie::GetMovieInfo() {
  if (moviefile == nullptr || !moviefile->Exists()) {
    platform::MsgBox("Missing movie file");
    return;
  }
  id = platform::Replace(moviefile->Name(), kFilmSuffix, "");
}

void VODMovie::SetAspectRatio(const std::shared_ptr<platform::Movie>& movie) {
  if (movie == nullptr) return;
  // A height of 0 gives an infinite quotient (wide) or, with a width of 0 too, not-a-number,
  // which compares false and so gives the narrow label.
  const double ratio =
      static_cast<double>(movie->BaseMovieWidth()) / static_cast<double>(movie->BaseMovieHeight());
  aspectratio = ratio > 1.7 ? "16:9" : "4:3";
}

void VODMovie::ErrorVersion(const std::string& text) {
  const std::string eol = platform::EndOfLine();
  const std::string message =
      "Error outdated version of Vidarno Player" + eol + eol + text + eol +
      "Vidarno Player will quit now and open your browser to download the new version.";
  platform::MsgBox(message);
  platform::ShowURL(std::string("http://") + settings::kProductWebHost + "/download.php");
  platform::Quit(0);
}

std::string VODMovie::CoverURL(const std::string& id) {
  return std::string("http://") + settings::kFirmWebHost + "/cover160/" + PathSegment(id) + ".jpg";
}
