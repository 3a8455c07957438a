// The record's catalogue form: reading a `movie` element, writing one, and the date texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "platform/core/threading.h"
#include "platform/core/xml.h"
#include "records/vodmovie.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The first element of a parsed text; the node keeps its document alive.
platform::XmlNode Element(const std::string& xml) {
  // Loads the text and walks the document's top-level nodes in order, returning the first whose
  // name does not start with '#', so that any node named that way before the root element is
  // passed over.
  platform::XmlDocument doc;
  doc.LoadXml(xml);
  for (platform::XmlNode n = doc.FirstChild(); !n.IsNil(); n = n.NextSibling()) {
    if (n.Name().rfind('#', 0) != 0) return n;
  }
  // With no element found, the test is marked failed but goes on with a default node, which the
  // nil-element test shows makes ReadNode raise.
  ADD_FAILURE() << "no element in " << xml;
  return {};
}

// The item holds only a path; nothing on disk is created or checked here.
std::shared_ptr<platform::FolderItem> Item(const std::string& path) {
  return std::make_shared<platform::FolderItem>(path);
}

// Lines joined by the platform's line end, with none after the last.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : platform::EndOfLine()) + lines[i];
  return text;
}

// Each test gets its own temporary folder; folder_ can read dir_.path() in its initializer only
// because dir_ is declared first and members are built in declaration order.
class CatalogueFormTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  std::shared_ptr<platform::FolderItem> folder_ = Item(dir_.path());
};

// ---- Reading ----

TEST_F(CatalogueFormTest, ReadNodeFillsTheRecordAndWritesItBackInTableOrder) {
  // Source order differs from the table; subtitles and elements outside the table are read or
  // skipped but never written back.
  const auto node = Element(
      "<movie>"
      "<trailer>http://www.lumetra.example/t/heidi.mov</trailer><title>Heidi</title>"
      "<subtitles>de, fr</subtitles><shortf>F</shortf><shorte>E</shorte><shortd>D</shortd>"
      "<sample>heidi-sample.mov</sample><pricesale>19.9</pricesale><pricerent>3.5</pricerent>"
      "<pricedvd>12.50</pricedvd><languages>German</languages><id>heidi-01</id>"
      "<duration>95</duration><director>A. Gsell</director><aspectratio>4:3</aspectratio>"
      "<posterurl>http://elsewhere/p.jpg</posterurl><copyright>(c) none</copyright>"
      "</movie>");
  VODMovie movie;
  movie.posterurl = "kept";
  // The trailer text contains "://", so it is stored as text only and no movie file is made, which
  // is why moviefile stays null.
  movie.ReadNode(node, folder_);

  EXPECT_EQ(movie.title, "Heidi");
  EXPECT_EQ(movie.director, "A. Gsell");
  EXPECT_EQ(movie.id, "heidi-01");
  EXPECT_EQ(movie.aspectratio, "4:3");
  EXPECT_EQ(movie.pricerent, 3.5);
  EXPECT_EQ(movie.pricesale, 19.9);
  EXPECT_EQ(movie.pricedvd, 12.5);
  EXPECT_EQ(movie.duration, 95);
  EXPECT_EQ(movie.languages, "German");
  EXPECT_EQ(movie.subtitles, "de, fr");
  EXPECT_EQ(movie.shortd, "D");
  EXPECT_EQ(movie.shorte, "E");
  EXPECT_EQ(movie.shortf, "F");
  EXPECT_EQ(movie.sample, "heidi-sample.mov");
  EXPECT_EQ(movie.trailer, "http://www.lumetra.example/t/heidi.mov");
  EXPECT_EQ(movie.moviefile, nullptr);
  EXPECT_EQ(movie.posterurl, "kept");
  EXPECT_EQ(movie.copyright, "");

  // Output follows the fixed table order, which is alphabetical, not the source order; pricedvd
  // reads "12.5" because it is written from the stored double, not copied from the source text
  // "12.50".
  EXPECT_EQ(movie.DumpXML(), Lines({
                                 "\t<movie>",
                                 "\t\t<aspectratio>4:3</aspectratio>",
                                 "\t\t<director>A. Gsell</director>",
                                 "\t\t<duration>95</duration>",
                                 "\t\t<id>heidi-01</id>",
                                 "\t\t<languages>German</languages>",
                                 "\t\t<pricedvd>12.5</pricedvd>",
                                 "\t\t<pricerent>3.5</pricerent>",
                                 "\t\t<pricesale>19.9</pricesale>",
                                 "\t\t<sample>heidi-sample.mov</sample>",
                                 "\t\t<shortd>D</shortd>",
                                 "\t\t<shorte>E</shorte>",
                                 "\t\t<shortf>F</shortf>",
                                 "\t\t<title>Heidi</title>",
                                 "\t\t<trailer>http://www.lumetra.example/t/heidi.mov</trailer>",
                                 "\t</movie>",
                             }));
}

TEST_F(CatalogueFormTest, ReadNodeSkipsOtherNodesAndYieldsAfterEveryChild) {
  // The element's own name is not looked at; text, comments, instructions and unknown elements
  // among the children change nothing.
  const auto node = Element(
      "<film>stray text<!-- a note --><foo>bar</foo><id>A</id><?pi data?><error>e</error>tail</film>");
  VODMovie movie;
  // The yield counter is read before and after, so only ReadNode's own yields are counted; this
  // node has seven children (two texts, a comment, foo, id, an instruction and error), each
  // yielding once.
  const uint64_t before = platform::YieldCount();
  movie.ReadNode(node, folder_);
  EXPECT_EQ(platform::YieldCount() - before, static_cast<uint64_t>(node.ChildCount()));
  EXPECT_EQ(movie.id, "A");
  // An element named error among the children is not read into the error field.
  EXPECT_EQ(movie.error, "");
  EXPECT_EQ(movie.title, "");
  EXPECT_EQ(movie.moviefile, nullptr);
  VODMovie expected;
  expected.id = "A";
  // Comparing against a record holding only the id shows that none of the other children changed
  // any written field.
  EXPECT_EQ(movie.DumpXML(), expected.DumpXML());
}

TEST_F(CatalogueFormTest, ReadNodeComparesNamesIgnoringCase) {
  VODMovie movie;
  movie.ReadNode(Element("<movie><TITLE>Up</TITLE><Duration>7</Duration></movie>"), folder_);
  EXPECT_EQ(movie.title, "Up");
  EXPECT_EQ(movie.duration, 7);
}

TEST_F(CatalogueFormTest, ReadNodeTakesTheFirstChildNodeValueUnchanged) {
  struct Case {
    const char* xml;
    const char* title;
  };
  // Each case checks one way the first child node's value can differ from the element's full text.
  const Case cases[] = {
      {"<movie><title>  Heidi \n</title></movie>", "  Heidi \n"},  // nothing is trimmed
      {"<movie><title>a<!--c-->b</title></movie>", "a"},           // only the first node counts
      {"<movie><title><![CDATA[x<y]]></title></movie>", "x<y"},
      {"<movie><title>Tom &amp; Jerry &lt;1&gt;</title></movie>", "Tom & Jerry <1>"},
      {"<movie><title><b>bold</b> tail</title></movie>", ""},  // an element's value is empty
  };
  for (const Case& c : cases) {
    VODMovie movie;
    movie.ReadNode(Element(c.xml), folder_);
    EXPECT_EQ(movie.title, c.title) << c.xml;
  }
}

TEST_F(CatalogueFormTest, ReadNodeReadsNumbersThroughVal) {
  struct Case {
    const char* text;
    int32_t duration;
    double price;
  };
  // Numbers are read like Val: leading blanks are skipped and reading stops at the first character
  // that cannot continue a number. Text with no number gives 0. The integer truncates toward zero
  // ("-3.9" gives -3, "12.50" gives 12) and clamps, so 1e12 becomes 2147483647.
  const Case cases[] = {
      {"95", 95, 95}, {"12.50", 12, 12.5}, {" 7 min", 7, 7},
      {"abc", 0, 0},  {"-3.9", -3, -3.9},  {"1e12", 2147483647, 1e12},  // saturates in the integer
  };
  for (const Case& c : cases) {
    VODMovie movie;
    const std::string t = c.text;
    movie.ReadNode(Element("<movie><duration>" + t + "</duration><pricedvd>" + t + "</pricedvd><pricerent>" +
                           t + "</pricerent><pricesale>" + t + "</pricesale></movie>"),
                   folder_);
    EXPECT_EQ(movie.duration, c.duration) << t;
    EXPECT_EQ(movie.pricedvd, c.price) << t;
    EXPECT_EQ(movie.pricerent, c.price) << t;
    EXPECT_EQ(movie.pricesale, c.price) << t;
  }
}

// Within one element a repeated id overwrites the earlier one; a second ReadNode without an id
// leaves "b", since fields are only set, never reset.
TEST_F(CatalogueFormTest, ReadNodeNeverClearsTheRecordAndLaterValuesWin) {
  VODMovie movie;
  movie.ReadNode(Element("<movie><id>a</id><title>First</title><id>b</id></movie>"), folder_);
  EXPECT_EQ(movie.id, "b");
  movie.ReadNode(Element("<movie><director>D</director><title>Second</title></movie>"), folder_);
  EXPECT_EQ(movie.id, "b");
  EXPECT_EQ(movie.title, "Second");
  EXPECT_EQ(movie.director, "D");
}

TEST_F(CatalogueFormTest, ReadNodeStoresAnEmptyElementAsEmptyAndReadsOn) {
  VODMovie movie;
  movie.director = "Old";
  movie.duration = 12;
  movie.pricerent = 4.5;
  const auto node = Element(
      "<movie><title>A</title><director/><duration></duration><pricerent/><subtitles/><id>x</id></movie>");
  // Six children give six yields even though four of them are empty; an empty element has no first
  // child and still overwrites the old value with "" or 0.
  const uint64_t before = platform::YieldCount();
  EXPECT_NO_THROW(movie.ReadNode(node, folder_));
  EXPECT_EQ(platform::YieldCount() - before, 6u);
  EXPECT_EQ(movie.title, "A");
  EXPECT_EQ(movie.director, "");
  EXPECT_EQ(movie.duration, 0);
  EXPECT_EQ(movie.pricerent, 0);
  EXPECT_EQ(movie.subtitles, "");
  EXPECT_EQ(movie.id, "x");
}

TEST_F(CatalogueFormTest, ReadNodeOfNilElementRaisesAndChangesNothing) {
  VODMovie movie;
  movie.title = "Heidi";
  // A default-constructed XmlNode is nil; the exception comes before any field is touched, so the
  // title survives.
  EXPECT_THROW(movie.ReadNode(platform::XmlNode(), folder_), platform::NilObjectException);
  EXPECT_EQ(movie.title, "Heidi");
}

// ---- The trailer rule ----

TEST_F(CatalogueFormTest, TrailerWithSchemeSeparatorIsTextOnlyOtherwiseAFileInTheFolder) {
  // Only Heidi.mov exists in the folder, so the file-naming cases can be told apart by whether the
  // resulting item exists.
  dir_.File("Heidi.mov", "x");
  struct Case {
    const char* text;
    bool names_file;
  };
  const Case cases[] = {
      {"http://www.lumetra.example/t.mov", false},
      {"rtsp://stream/a", false},
      {"Heidi://x", false},  // "://" counts wherever it stands
      {"x.mov://", false},
      {"Heidi.mov", true},
      {"trailer one.mov", true},
      {"http:/x.mov", true},
  };
  // The previous item points at a path that does not exist, so comparing pointers tells a kept
  // file from a newly made one.
  const auto previous = Item("/nowhere/previous.mov");
  for (const Case& c : cases) {
    VODMovie movie;
    movie.moviefile = previous;
    movie.ReadNode(Element(std::string("<movie><trailer>") + c.text + "</trailer></movie>"), folder_);
    EXPECT_EQ(movie.trailer, c.text);
    if (!c.names_file) {
      EXPECT_EQ(movie.moviefile, previous) << c.text;
    } else if (std::string(c.text).find('/') == std::string::npos) {
      ASSERT_NE(movie.moviefile, nullptr);
      EXPECT_EQ(movie.moviefile->Path(), fs::path(dir_.path()) / c.text);
    } else {
      // A text with '/' but no "://" still names a file: a new item is made, yet it does not
      // resolve to anything that exists.
      ASSERT_NE(movie.moviefile, previous) << c.text;
      EXPECT_FALSE(movie.moviefile->Exists()) << c.text;
    }
  }
  // Outside the loop, a bare name that exists in the folder gives an item that exists.
  VODMovie movie;
  movie.ReadNode(Element("<movie><trailer>Heidi.mov</trailer></movie>"), folder_);
  ASSERT_NE(movie.moviefile, nullptr);
  EXPECT_TRUE(movie.moviefile->Exists());
}

// The second trailer contains "://", so it replaces the trailer text but leaves the file set by
// the first.
TEST_F(CatalogueFormTest, SecondTrailerAddressKeepsTheFileOfTheFirst) {
  VODMovie movie;
  movie.ReadNode(Element("<movie><trailer>Heidi.mov</trailer><trailer>http://host/t.mov</trailer></movie>"),
                 folder_);
  EXPECT_EQ(movie.trailer, "http://host/t.mov");
  ASSERT_NE(movie.moviefile, nullptr);
  EXPECT_EQ(movie.moviefile->Path(), fs::path(dir_.path()) / "Heidi.mov");
}

// An empty trailer names no file: the file of an earlier trailer stays.
TEST_F(CatalogueFormTest, EmptyTrailerKeepsTheMovieFile) {
  // Both the self-closing and the open-close form of an empty element are checked, and the id
  // after it shows reading goes on.
  dir_.File("Heidi.mov", "x");
  for (const char* empty : {"<trailer/>", "<trailer></trailer>"}) {
    VODMovie movie;
    movie.ReadNode(Element(std::string("<movie><trailer>Heidi.mov</trailer>") + empty + "<id>H</id></movie>"),
                   folder_);
    EXPECT_EQ(movie.trailer, "") << empty;
    ASSERT_NE(movie.moviefile, nullptr) << empty;
    EXPECT_EQ(movie.moviefile->Path(), fs::path(dir_.path()) / "Heidi.mov") << empty;
    EXPECT_TRUE(movie.moviefile->Exists()) << empty;
    EXPECT_EQ(movie.id, "H") << empty;
  }
}

// With a null folder a bare file name cannot be resolved: no exception, the old file stays, and
// later children are still read.
TEST_F(CatalogueFormTest, TrailerFileNameWithoutFolderKeepsTheMovieFileAndReadsOn) {
  VODMovie movie;
  const auto previous = Item("/nowhere/previous.mov");
  movie.moviefile = previous;
  EXPECT_NO_THROW(movie.ReadNode(Element("<movie><trailer>Heidi.mov</trailer><id>H</id></movie>"), nullptr));
  EXPECT_EQ(movie.trailer, "Heidi.mov");
  EXPECT_EQ(movie.moviefile, previous);
  EXPECT_EQ(movie.id, "H");
}

// The secret file lies in dir_, one level above the films folder that ReadNode is given as the
// base.
TEST_F(CatalogueFormTest, TrailerNameCannotReachOutsideTheFolder) {
  // A secret file beside the folder, which a trailer name must not reach.
  const std::string inner = dir_.path() + "/films";
  fs::create_directory(inner);
  const std::string secret = dir_.File("secret.film", "x");
  // The cases climb out with "..", give an absolute path, name the parent itself, climb twice, and
  // climb through a subfolder.
  const std::string cases[] = {"../secret.film", secret, "..", "../../etc/passwd", "sub/../../secret.film"};
  for (const std::string& text : cases) {
    VODMovie movie;
    // Each record gets a fresh item for the films folder as its base.
    movie.ReadNode(Element("<movie><trailer>" + text + "</trailer></movie>"), Item(inner));
    EXPECT_EQ(movie.trailer, text);
    ASSERT_NE(movie.moviefile, nullptr) << text;
    // An item is still made for each name, but it must not exist and its path must contain neither
    // target, so no escaping name is resolved.
    EXPECT_FALSE(movie.moviefile->Exists()) << text;
    EXPECT_EQ(movie.moviefile->NativePath().find("secret"), std::string::npos) << text;
    EXPECT_EQ(movie.moviefile->NativePath().find("etc/passwd"), std::string::npos) << text;
  }
}

// ---- Writing ----

TEST_F(CatalogueFormTest, DumpXMLOfANewRecord) {
  // A new record writes empty strings and 0 for every number, still in table order, with subtitles
  // left out.
  const std::string text = VODMovie().DumpXML();
  EXPECT_EQ(text, Lines({
                      "\t<movie>",
                      "\t\t<aspectratio></aspectratio>",
                      "\t\t<director></director>",
                      "\t\t<duration>0</duration>",
                      "\t\t<id></id>",
                      "\t\t<languages></languages>",
                      "\t\t<pricedvd>0</pricedvd>",
                      "\t\t<pricerent>0</pricerent>",
                      "\t\t<pricesale>0</pricesale>",
                      "\t\t<sample></sample>",
                      "\t\t<shortd></shortd>",
                      "\t\t<shorte></shorte>",
                      "\t\t<shortf></shortf>",
                      "\t\t<title></title>",
                      "\t\t<trailer></trailer>",
                      "\t</movie>",
                  }));
  // Begins with a tab, ends with the closing tag and no line end.
  EXPECT_EQ(text.front(), '\t');
  // 8 is the length of "</movie>", so this checks the very end of the text.
  EXPECT_EQ(text.substr(text.size() - 8), "</movie>");
}

// Only &, < and > are escaped; quotes and apostrophes pass through, and "&amp;" is escaped again,
// since written values are not treated as already escaped.
TEST_F(CatalogueFormTest, DumpXMLEscapesMarkupCharactersOnly) {
  VODMovie movie;
  movie.title = "Tom & Jerry <1> \"quoted\" 'it's'";
  movie.director = "&amp;";
  movie.subtitles = "<never written>";
  const std::string text = movie.DumpXML();
  EXPECT_NE(text.find("\t\t<title>Tom &amp; Jerry &lt;1&gt; \"quoted\" 'it's'</title>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\t\t<director>&amp;amp;</director>"), std::string::npos) << text;
  EXPECT_EQ(text.find("subtitles"), std::string::npos);
}

// What XML 1.0 cannot carry is left out, so that any XML reader takes the text; tabs and line
// ends stay, and a CR reads back as LF by XML's own line-end rule.
TEST_F(CatalogueFormTest, DumpXMLLeavesOutWhatXmlCannotCarry) {
  using namespace std::string_literals;
  // Each case gives the stored value, the exact text written for it, and what reading that text
  // back yields.
  struct Case {
    std::string value;
    std::string written;
    std::string read_back;
  };
  // Removed control and invalid bytes vanish without a replacement character; the "[0m" left from
  // an escape sequence is ordinary text and stays.
  const Case cases[] = {
      {"bell\x07!", "bell!", "bell!"},
      {"nul\0here"s, "nulhere", "nulhere"},
      {"\x01\x08\x0b\x0c\x1b[0m\x1f", "[0m", "[0m"},
      {"tab\tline\nend", "tab\tline\nend", "tab\tline\nend"},
      {"cr\r\nlf\rx", "cr\r\nlf\rx", "cr\nlf\nx"},
      {"\xC3\x85sa \xE2\x82\xAC \xF0\x9F\x8E\xAC", "\xC3\x85sa \xE2\x82\xAC \xF0\x9F\x8E\xAC",
       "\xC3\x85sa \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
      // Not UTF-8: a Latin-1 byte, a cut sequence, an overlong "/", a surrogate, U+FFFE, U+FFFF.
      {"caf\xE9 \xC3", "caf ", "caf "},
      {"\xC0\xAF\xED\xA0\x80\xEF\xBF\xBE\xEF\xBF\xBFok", "ok", "ok"},
      {"a&b<\x07>", "a&amp;b&lt;&gt;", "a&b<>"},
  };
  for (const Case& c : cases) {
    // The value is printed escaped in failure messages, since many cases hold control or invalid
    // bytes.
    SCOPED_TRACE(testing::PrintToString(c.value));
    VODMovie movie;
    movie.title = c.value;
    movie.shortd = c.value;
    const std::string text = movie.DumpXML();
    EXPECT_NE(text.find("\t\t<title>" + c.written + "</title>"), std::string::npos) << text;
    VODMovie copy;
    // ReadNode must accept every written text; ASSERT stops the case if it throws.
    ASSERT_NO_THROW(copy.ReadNode(Element(text), folder_));
    EXPECT_EQ(copy.title, c.read_back);
    EXPECT_EQ(copy.shortd, c.read_back);
    // The read-back value holds no CR, so writing it again yields none either.
    EXPECT_EQ(copy.DumpXML().find('\r'), std::string::npos);
  }
}

// Record a tests markup, "]]>", kept outer blanks, non-ASCII letters and fractions such as 0.1 and
// 1/3; record b tests extreme numbers.
TEST_F(CatalogueFormTest, WrittenRecordReadsBackTheSameValues) {
  VODMovie a;
  a.title = "Tom & Jerry <1> ]]> \"x\"";
  a.director = "  Åsa Öberg  ";
  a.id = "a/b c?d";
  a.aspectratio = "16:9";
  a.pricerent = 12.5;
  a.pricesale = 0.1;
  a.pricedvd = 1.0 / 3.0;
  a.duration = -95;
  a.languages = "English, Deutsch";
  a.shortd = "first line\nsecond line";
  a.shorte = "<p>markup</p>";
  a.shortf = "&lt;";
  a.sample = "sample.mov";
  a.trailer = "rtsp://stream/trailer.mov";

  VODMovie b;
  b.pricerent = 1e20;
  b.pricesale = -0.5;
  b.pricedvd = 123456789.125;
  b.duration = 2147483647;
  b.trailer = "http://x/y?a=1&b=2";

  for (const VODMovie* original : {&a, &b}) {
    const std::string text = original->DumpXML();
    VODMovie copy;
    copy.ReadNode(Element(text), folder_);
    EXPECT_EQ(copy.title, original->title);
    EXPECT_EQ(copy.director, original->director);
    EXPECT_EQ(copy.id, original->id);
    EXPECT_EQ(copy.aspectratio, original->aspectratio);
    // Doubles are compared exactly, so the written number text must carry enough digits to read
    // back the same double.
    EXPECT_EQ(copy.pricerent, original->pricerent);
    EXPECT_EQ(copy.pricesale, original->pricesale);
    EXPECT_EQ(copy.pricedvd, original->pricedvd);
    EXPECT_EQ(copy.duration, original->duration);
    EXPECT_EQ(copy.languages, original->languages);
    EXPECT_EQ(copy.shortd, original->shortd);
    EXPECT_EQ(copy.shorte, original->shorte);
    EXPECT_EQ(copy.shortf, original->shortf);
    EXPECT_EQ(copy.sample, original->sample);
    EXPECT_EQ(copy.trailer, original->trailer);
    // Writing the copy again must give the identical text, so write and read together are stable.
    EXPECT_EQ(copy.DumpXML(), text);
  }
}

// ---- Date texts ----

int32_t TimeOfDay(const platform::Date& d) { return d.Hour() * 3600 + d.Minute() * 60 + d.Second(); }

TEST_F(CatalogueFormTest, GetDateReadsYearMonthDayAtTheCurrentTimeOfDay) {
  // Months of 31 days, so that setting the fields one after the other never passes through a
  // day the month lacks, whatever today is.
  struct Case {
    const char* text;
    int32_t year, month, day;
    const char* sql;
  };
  const Case cases[] = {
      {"2008-10-08", 2008, 10, 8, "2008-10-08"},
      {"2008-10-08-99", 2008, 10, 8, "2008-10-08"},  // a fourth field is ignored
      {"1999-12-31 23:59", 1999, 12, 31, "1999-12-31"},
      {"2024-1-5", 2024, 1, 5, "2024-01-05"},
  };
  for (const Case& c : cases) {
    // Dates taken before and after the call bracket the current time that GetDate uses for the
    // time of day.
    const platform::Date before;
    const platform::Date date = VODMovie::GetDate(c.text);
    const platform::Date after;
    EXPECT_EQ(date.Year(), c.year) << c.text;
    EXPECT_EQ(date.Month(), c.month) << c.text;
    EXPECT_EQ(date.Day(), c.day) << c.text;
    // If midnight passes during the call, before's time of day is greater than after's and the
    // bracket check is skipped.
    if (TimeOfDay(before) <= TimeOfDay(after)) {  // not across midnight
      EXPECT_GE(TimeOfDay(date), TimeOfDay(before)) << c.text;
      EXPECT_LE(TimeOfDay(date), TimeOfDay(after)) << c.text;
    }
    // MakeDateString pads month and day to two digits, so "2024-1-5" comes back as "2024-01-05".
    EXPECT_EQ(VODMovie::MakeDateString(&date), c.sql) << c.text;
  }
}

// A null date gives the empty string instead of a formatted one.
TEST_F(CatalogueFormTest, MakeDateStringOfNoDateIsEmpty) { EXPECT_EQ(VODMovie::MakeDateString(nullptr), ""); }

}  // namespace
