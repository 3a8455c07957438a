#include "player/filetypes1.h"

#include <vector>

namespace FileTypes1 {

std::shared_ptr<platform::FileType> pLumetraFilm;
std::shared_ptr<platform::FileType> pLumetraFilm2;
std::shared_ptr<platform::FileType> pSpecialAny;

namespace {

std::shared_ptr<platform::FileType> Register(const char* name, const char* extensions, const char* mac_type,
                                             const char* mac_creator) {
  auto type = std::make_shared<platform::FileType>();
  type->Name(name);
  type->Extensions(extensions);
  type->MacType(mac_type);
  type->MacCreator(mac_creator);
  (void)type->ToText();  // the conversion registers the type; its text is not needed
  return type;
}

}  // namespace

void Initialize() {
  pLumetraFilm = Register("vidarno/Film", ".film", "FILM", "LUMX");
  pLumetraFilm2 = Register("vidarno/Film2", ".film", "????", "????");
  pSpecialAny = Register("special/any", "", "????", "????");
  // The types live for the life of the program. This holder is never destroyed, so that no type
  // withdraws its registration while the program's statics are being torn down.
  static auto* keep = new std::vector<std::shared_ptr<platform::FileType>>();
  *keep = {pLumetraFilm, pLumetraFilm2, pSpecialAny};
}

}  // namespace FileTypes1
