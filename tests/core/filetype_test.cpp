/*
 * Tests the process-wide registry of file types: a FileType is registered the first time ToText is
 * called, withdrawn when any of its four fields changes or when it is destroyed, and registered
 * again by the next ToText. Registrations are read back from RegisteredFileTypes, which lists
 * every type in the process, so each test uses its own name prefix and the helper keeps only
 * entries under it.
 */
#include "platform/core/filetype.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// The registrations made under a name prefix, as "name|extensions|type|creator".
std::vector<std::string> Registrations(const std::string& prefix) {
  std::vector<std::string> out;
  // Keeps entries whose name starts with prefix (rfind at position 0), in the registry's order, so
  // types of other tests stay out.
  for (const auto& t : RegisteredFileTypes()) {
    if (t.name.rfind(prefix, 0) == 0) {
      out.push_back(t.name + "|" + t.extensions + "|" + t.mac_type + "|" + t.mac_creator);
    }
  }
  return out;
}

void Fill(FileType& t, const char* name, const char* ext, const char* type, const char* creator) {
  t.Name(name);
  t.Extensions(ext);
  t.MacType(type);
  t.MacCreator(creator);
}

TEST(FileType, ToTextRegistersOnceInOrder) {
  auto a = std::make_unique<FileType>();
  auto b = std::make_unique<FileType>();
  auto c = std::make_unique<FileType>();
  Fill(*a, "ft1/Film", ".film", "FILM", "LUMX");
  Fill(*b, "ft1/Film2", ".film", "????", "????");
  Fill(*c, "ft1/any", "", "????", "????");
  EXPECT_FALSE(a->Registered());
  EXPECT_TRUE(Registrations("ft1/").empty());
  // ToText returns the name, registering on the first call only.
  EXPECT_EQ(a->ToText(), "ft1/Film");
  EXPECT_EQ(b->ToText(), "ft1/Film2");
  EXPECT_EQ(c->ToText(), "ft1/any");
  EXPECT_EQ(a->ToText(), "ft1/Film");  // no second registration
  EXPECT_TRUE(a->Registered());
  EXPECT_EQ(Registrations("ft1/"),
            (std::vector<std::string>{"ft1/Film|.film|FILM|LUMX", "ft1/Film2|.film|????|????",
                                      "ft1/any||????|????"}));
  b.reset();  // destruction withdraws the registration
  EXPECT_EQ(Registrations("ft1/"),
            (std::vector<std::string>{"ft1/Film|.film|FILM|LUMX", "ft1/any||????|????"}));
}

TEST(FileType, EverySetterWithdrawsTheRegistration) {
  struct Case {
    const char* what;
    void (FileType::*set)(const std::string&);
    const char* registered_after;
  } cases[] = {
      {"Name", &FileType::Name, "ft2/New|.film|FILM|LUMX"},
      {"Extensions", &FileType::Extensions, "ft2/Film|ft2/New|FILM|LUMX"},
      {"MacType", &FileType::MacType, "ft2/Film|.film|ft2/New|LUMX"},
      {"MacCreator", &FileType::MacCreator, "ft2/Film|.film|FILM|ft2/New"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileType t;
    Fill(t, "ft2/Film", ".film", "FILM", "LUMX");
    t.ToText();
    ASSERT_EQ(Registrations("ft2/").size(), 1u);
    (t.*c.set)("ft2/New");
    EXPECT_FALSE(t.Registered());
    EXPECT_TRUE(Registrations("ft2/").empty());
    t.ToText();  // registers again, with the new value
    EXPECT_EQ(Registrations("ft2/"), std::vector<std::string>{c.registered_after});
  }
  // Each loop's t is destroyed at the end of its turn, so nothing is left registered.
  EXPECT_TRUE(Registrations("ft2/").empty());
}

TEST(FileType, TwoTypesOfTheSameNameAreSeparateRegistrations) {
  // Registrations belong to objects, not names: both stay listed until one of them changes.
  FileType a, b;
  Fill(a, "ft3/Same", ".a", "", "");
  Fill(b, "ft3/Same", ".b", "", "");
  a.ToText();
  b.ToText();
  a.Extensions(".c");  // withdraws a's registration only
  EXPECT_EQ(Registrations("ft3/"), std::vector<std::string>{"ft3/Same|.b||"});
}

}  // namespace
