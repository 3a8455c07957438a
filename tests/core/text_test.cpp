/*
 * Checks the text helpers against tables of inputs and expected results, with each failure
 * labelled by its input. Positions and lengths count code points, and each byte that does not
 * begin a well-formed UTF-8 sequence counts as one character of its own. Positions are 1-based, as
 * Mid and InStr show, and case is ignored by comparing folded text. Str and Val must round-trip a
 * double exactly, and the numeric helpers have fixed rules for sign, rounding and overflow.
 */
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace platform;

namespace {

TEST(Text, CharacterCountsAndSlicesCountCodePointsNotBytes) {
  // "Ärger": 5 characters, 6 bytes; "\xff" is a stray byte, one character of its own;
  // "\xe2\x82" a truncated three-byte sequence, two characters.
  struct Case {
    std::string s;
    int64_t len;
    std::string left2, right2, mid2_2;
  } cases[] = {
      {"", 0, "", "", ""},
      {"abc", 3, "ab", "bc", "bc"},
      {"\xc3\x84rger", 5, "\xc3\x84r", "er", "rg"},
      {"a\xf0\x9f\x8e\xac"
       "b",
       3, "a\xf0\x9f\x8e\xac",
       "\xf0\x9f\x8e\xac"
       "b",
       "\xf0\x9f\x8e\xac"
       "b"},
      {"\xff"
       "ab",
       3,
       "\xff"
       "a",
       "ab", "ab"},
      {"x\xe2\x82", 3, "x\xe2", "\xe2\x82", "\xe2\x82"},
      {"\xc0\xaf", 2, "\xc0\xaf", "\xc0\xaf", "\xaf"},  // an overlong "/" is two stray bytes
  };
  // In the emoji case, Left(s, 2) is "a" plus the whole four-byte sequence, because the sequence
  // counts as one character. In the overlong case, Mid(s, 2, 2) gives only "\xaf", because just
  // one character is left from position 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(Len(c.s), c.len);
    EXPECT_EQ(Left(c.s, 2), c.left2);
    EXPECT_EQ(Right(c.s, 2), c.right2);
    EXPECT_EQ(Mid(c.s, 2, 2), c.mid2_2);
  }
}

// Counts past the end clamp to the whole text, and a zero or negative count gives "". Mid starts
// at a 1-based position: Mid("abcdef", 3) begins at 'c', and a start past the end gives "".
TEST(Text, SlicesAtTheirLimits) {
  EXPECT_EQ(Right("film.film", 5), ".film");
  EXPECT_EQ(Right("ab", 5), "ab");
  EXPECT_EQ(Left("ab", 0), "");
  EXPECT_EQ(Right("ab", -1), "");
  EXPECT_EQ(Mid("abcdef", 3), "cdef");
  EXPECT_EQ(Mid("abcdef", 0, 2), "ab");
  EXPECT_EQ(Mid("abc", 9, 2), "");
}

TEST(Text, TextEqualsIgnoresLetterCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"title", "TITLE", true},
      {"Title", "title", true},
      {"title", "titles", false},
      {"titles", "title", false},
      {"", "", true},
      {"a", "", false},
      {"[", "{", false},  // differ by the case bit but are not letters
      {"@", "`", false},
      {"\xc3\x84rger", "\xc3\xa4RGER", true},          // Ärger / äRGER
      {"\xce\xa3\xce\xbf", "\xcf\x83\xce\xbf", true},  // Σο / σο
      {"\xe2\x84\xaa", "k", true},                     // KELVIN SIGN folds to k
      {"\xc3\x84rger", "Arger", false},
      {"\xff", "\xfe", false},  // stray bytes compare as themselves
      {"a\xff", "A\xff", true},
      // Regression: folding dropped a U+FEFF that began a non-ASCII run, so it vanished.
      {"\xef\xbb\xbf"
       "movie",
       "movie", false},
      {"\xef\xbb\xbf", "", false},
  };
  // Each pair is checked in both orders and through FoldCase, so TextEquals must be symmetric and
  // must agree with comparing the two folded texts.
  for (const auto& c : cases) {
    EXPECT_EQ(TextEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(TextEquals(c.b, c.a), c.equal) << c.b << " / " << c.a;
    EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.equal) << c.a << " / " << c.b;
  }
}

// The match ignores case, and an empty search text leaves the input unchanged. For example,
// "a.film.film" loses only its first ".film" and becomes "a.film".
TEST(Text, ReplaceTakesOnlyTheFirstOccurrenceIgnoringCase) {
  struct Case {
    const char* s;
    const char* find;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"a.film.film", ".film", "", "a.film"},
      {"Movie.FILM", ".film", "", "Movie"},
      {"movie.mov", ".film", "", "movie.mov"},
      {"abc", "", "x", "abc"},
      {"\xc3\x84rger \xc3\xa4rger", "\xc3\xa4RGER", "x", "x \xc3\xa4rger"},
      {"\xc3\xa9t\xc3\xa9", "T", "-", "\xc3\xa9-\xc3\xa9"},
      {"\xff.film", ".FILM", "", "\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(Replace(c.s, c.find, c.replacement), c.result) << c.s;
}

// The result is the 1-based character position of the match, or 0 when nothing is found. A start
// below 1 acts as 1. An empty search text gives the start itself when the start lies within the
// text, and 0 otherwise.
TEST(Text, InStrGivesCharacterPositions) {
  struct Case {
    int64_t start;
    const char* s;
    const char* find;
    int64_t pos;
  } cases[] = {
      {1, "http://host", "://", 5},
      {1, "name.film", "://", 0},
      {1, "abcABC", "C", 3},
      {4, "abcABC", "c", 6},
      {7, "abcABC", "c", 0},
      {0, "abc", "a", 1},
      {1, "\xc3\x84\xc3\x84x://", "://", 4},  // after two 2-byte characters
      {2,
       "\xc3\xa4"
       "a\xc3\xa4",
       "\xc3\x84", 3},
      {2, "abc", "", 2},
      {4, "abc", "", 0},
      {1, "", "", 0},
      {1, "ab", "abc", 0},
      {1,
       "a\xef\xbb\xbf"
       "b",
       "ab", 0},  // regression: U+FEFF between the two was skipped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InStr(c.start, c.s, c.find), c.pos) << c.s << " / " << c.find << " from " << c.start;
  }
  // Without a start argument the search begins at 1.
  EXPECT_EQ(InStr("x://y", "://"), 2);
}

// Fields are numbered from 1, empty fields between two separators still count, and the separator
// is matched ignoring case. Field 0, a missing field or an empty separator gives "". In
// CountFields, a trailing separator adds an empty last field, and an empty text has no fields.
TEST(Text, NthFieldAndCountFields) {
  struct Case {
    const char* s;
    const char* sep;
    int64_t n;
    const char* field;
  } cases[] = {
      {"2008-10-08", "-", 1, "2008"},
      {"2008-10-08", "-", 3, "08"},
      {"2008-10-08-x", "-", 3, "08"},
      {"2008-10", "-", 3, ""},
      {"a--b", "-", 2, ""},
      {"a--b", "-", 3, "b"},
      {"a::b", "::", 2, "b"},
      {"abc", "-", 1, "abc"},
      {"abc", "-", 0, ""},
      {"abc", "", 1, ""},
      {"1x2X3", "x", 3, "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NthField(c.s, c.sep, c.n), c.field) << c.s << " field " << c.n;
  }
  EXPECT_EQ(CountFields("2008-10-08", "-"), 3);
  EXPECT_EQ(CountFields("a-", "-"), 2);
  EXPECT_EQ(CountFields("", "-"), 0);
}

// Val reads an optional sign, digits, an optional fraction, and an exponent only when digits
// follow it. It stops at the first character that cannot continue the number, so "0x1A" and "inf"
// give 0.
TEST(Text, ValReadsTheLeadingNumber) {
  struct Case {
    const char* s;
    double v;
  } cases[] = {
      {"95", 95},       {"12.50", 12.5}, {"abc", 0}, {"", 0},    {" 7x", 7},  {"\t-3.25", -3.25},
      {"+4", 4},        {".5", 0.5},     {"5.", 5},  {".", 0},   {"-", 0},    {"1e3", 1000},
      {"2.5E-1", 0.25}, {"1e+2x", 100},  {"3e", 3},  {"3e+", 3}, {"0x1A", 0}, {"inf", 0},
      {"1,5", 1},       {"\n5", 0},  // only blanks and tabs are skipped
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(c.s), c.v) << '"' << c.s << '"';
  // An exponent out of range gives a signed infinity, and an underflow gives zero.
  EXPECT_EQ(Val("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Val("-1e999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Val("1e-999"), 0.0);
}

TEST(Text, StrGivesTheShortestTextThatReadsBack) {
  struct Case {
    double v;
    const char* s;
  } cases[] = {
      {0, "0"}, {-0.0, "0"}, {95, "95"}, {12.5, "12.5"}, {0.1, "0.1"}, {-3.75, "-3.75"}, {1e20, "1e+20"},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.v), c.s);
  EXPECT_EQ(Str(int32_t{-42}), "-42");
  EXPECT_EQ(Str(int64_t{1} << 40), "1099511627776");

  // The fixed seed keeps the 2000 random values the same on every run. The list that follows adds
  // the smallest denormal, the largest double and a value with a long shortest form.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  for (int i = 0; i < 2000; ++i) {
    const double v = dist(rng);
    EXPECT_EQ(Val(Str(v)), v) << Str(v);
  }
  for (double v : {1e-300, 5e-324, 1.7976931348623157e308, 0.30000000000000004}) {
    EXPECT_EQ(Val(Str(v)), v) << Str(v);
  }
}

// Values are truncated toward zero and clamped to the int32 range. Infinity clamps to the maximum,
// and NaN gives 0.
TEST(Text, ToInt32TruncatesAndSaturates) {
  struct Case {
    double v;
    int32_t i;
  } cases[] = {
      {95, 95},
      {2.9, 2},
      {-2.9, -2},
      {2147483647.5, 2147483647},
      {1e12, 2147483647},
      {-1e12, -2147483647 - 1},
      {std::numeric_limits<double>::infinity(), 2147483647},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInt32(c.v), c.i) << c.v;
}

// In a pattern, '0' forces a digit, '#' prints a digit only when needed, '%' multiplies by 100 and
// ',' groups thousands. Other characters are copied as they stand. A pattern's leading '-' adds no
// sign to a positive value.
TEST(Text, FormatPatterns) {
  struct Case {
    double v;
    const char* pattern;
    const char* s;
  } cases[] = {
      {2, "-0%", "200%"},      {-1, "-0%", "-100%"}, {0, "-0%", "0%"}, {0.5, "-0%", "50%"},
      {-0.001, "-0%", "0%"},  // rounds to zero: no sign
      {0.125, "0.00", "0.12"}, {1.5, "0.##", "1.5"}, {1, "0.##", "1"}, {3.14159, "#.00", "3.14"},
      {0.5, "#.0", ".5"},      {7, "000", "007"},    {-7, "0", "-7"},  {1234567, "#,##0", "1,234,567"},
      {2.5, "x0y", "x2y"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.v, c.pattern), c.s) << c.v << " " << c.pattern;
}

// CR LF is one ending, so "\r\r\n" holds two endings: a lone CR, then CR LF.
TEST(Text, ReplaceLineEndingsTakesEachEndingOnce) {
  EXPECT_EQ(ReplaceLineEndings("a\r\nb\rc\nd", " "), "a b c d");
  EXPECT_EQ(ReplaceLineEndings("\n\r\n\r", "|"), "|||");
  EXPECT_EQ(ReplaceLineEndings("\r\r\n", "<br>"), "<br><br>");
  EXPECT_EQ(ReplaceLineEndings("plain", " "), "plain");
}

// Surrogates and code points above 0x10FFFF give an empty string.
TEST(Text, ChrEncodesUtf8) {
  EXPECT_EQ(Chr(27), "\x1b");
  EXPECT_EQ(Chr(0xC4), "\xc3\x84");
  EXPECT_EQ(Chr(0x20AC), "\xe2\x82\xac");
  EXPECT_EQ(Chr(0x1F3AC), "\xf0\x9f\x8e\xac");
  EXPECT_EQ(Len(Chr(0x1F3AC)), 1);
  EXPECT_EQ(Chr(0xD800), "");
  EXPECT_EQ(Chr(0x110000), "");
}

}  // namespace
