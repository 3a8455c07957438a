#pragma once

// The framework's text functions. Texts are UTF-8 std::string; every position and length
// counts characters (code points), not bytes. Comparisons ignore letter case, as the
// framework's string equality does.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The framework's string equality: equal when the texts match ignoring letter case
// (ASCII fast path, full Unicode case folding otherwise).
bool TextEquals(std::string_view a, std::string_view b);

// Number of characters.
int64_t Len(std::string_view s);

// The first / last n characters; the whole text when it is shorter, empty for n <= 0.
std::string Left(std::string_view s, int64_t n);
std::string Right(std::string_view s, int64_t n);

// Characters from the 1-based position start, n of them (all the rest when n < 0).
std::string Mid(std::string_view s, int64_t start, int64_t n = -1);

// The text with the first occurrence of find (letter case ignored) replaced; unchanged when
// find is empty or absent.
std::string Replace(std::string_view s, std::string_view find, std::string_view replacement);

// 1-based character position of the first occurrence of find at or after start, 0 when absent
// (letter case ignored). An empty find gives start's position when start is within the text.
int64_t InStr(std::string_view s, std::string_view find);
int64_t InStr(int64_t start, std::string_view s, std::string_view find);

// The n-th field (from 1) of s split at sep; the empty text for a field the text lacks.
std::string NthField(std::string_view s, std::string_view sep, int64_t n);
int64_t CountFields(std::string_view s, std::string_view sep);

// The number at the start of the text, after blanks: optional sign, digits, a decimal point
// and an exponent; locale-independent. 0 when the text starts with no number.
double Val(std::string_view s);

// Decimal texts. The double form is the shortest text that reads back as the same double
// ("12.5", "0.1", "1e+20"); integral doubles have no decimal point ("0", "95").
std::string Str(int32_t v);
std::string Str(int64_t v);
std::string Str(double v);

// The framework's conversion of a double to a 32-bit integer: truncation toward zero,
// saturating at the type's limits; not-a-number gives 0.
int32_t ToInt32(double v);

// The one-character text of a Unicode code point.
std::string Chr(uint32_t code);

// The platform's line end.
std::string EndOfLine();

// Every line ending (CR LF, CR or LF) replaced by replacement.
std::string ReplaceLineEndings(std::string_view s, std::string_view replacement);

// The framework's number pattern. Supports the digit placeholders "0" and "#", a leading "-"
// (sign only for negative values; without it negatives still get a sign), "." for decimals and
// a trailing "%" (value times 100). Format(-1, "-0%") is "-100%".
std::string Format(double v, std::string_view pattern);

// Case folding used by TextEquals and case-insensitive keys.
std::string FoldCase(std::string_view s);

}  // namespace platform
