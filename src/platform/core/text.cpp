#include "platform/core/text.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <vector>

namespace platform {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the character that starts at s[i]. A byte that does not begin a well-formed
// UTF-8 sequence is a character of its own, so broken text never stalls or crashes a walk.
size_t CharLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 1;
  }
  if (i + need >= s.size()) return 1;
  const auto c1 = static_cast<unsigned char>(s[i + 1]);
  if (c1 < lo || c1 > hi) return 1;
  for (size_t k = 2; k <= need; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(s[i + k]))) return 1;
  }
  return need + 1;
}

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Byte offset of the character n characters into s (the end when s is shorter).
size_t ByteOffset(std::string_view s, int64_t n) {
  size_t i = 0;
  while (n > 0 && i < s.size()) {
    i += CharLength(s, i);
    --n;
  }
  return i;
}

// Folds one run of well-formed UTF-8.
void AppendFoldedRun(std::string& out, std::string_view run) {
  if (run.empty()) return;
  if (IsAscii(run)) {
    for (char c : run) out.push_back(AsciiLower(c));
    return;
  }
  // QString::fromUtf8 drops a byte order mark at the start of its input; here U+FEFF is a
  // character like any other and folds to itself.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder(QByteArrayView(run.data(), static_cast<qsizetype>(run.size())));
  const QByteArray folded = text.toCaseFolded().toUtf8();
  out.append(folded.constData(), static_cast<size_t>(folded.size()));
}

// The folded text together with, for every character of the original, where its folded form
// starts (folded) and where it starts in the original (original); both carry an end entry.
struct FoldMap {
  std::string text;
  std::vector<size_t> folded;
  std::vector<size_t> original;
};

FoldMap FoldWithMap(std::string_view s) {
  FoldMap m;
  size_t i = 0;
  while (i < s.size()) {
    const size_t len = CharLength(s, i);
    m.folded.push_back(m.text.size());
    m.original.push_back(i);
    if (len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      m.text.push_back(s[i]);  // a stray byte folds to itself
    } else {
      AppendFoldedRun(m.text, s.substr(i, len));
    }
    i += len;
  }
  m.folded.push_back(m.text.size());
  m.original.push_back(s.size());
  return m;
}

struct Match {
  size_t begin_byte = 0, end_byte = 0;
  int64_t char_index = -1;  // 0-based; -1 when nothing matched
};

// The first case-insensitive occurrence of a non-empty find at or after character start0.
Match FindNoCase(std::string_view s, std::string_view find, int64_t start0) {
  Match none;
  if (IsAscii(s) && IsAscii(find)) {
    if (find.size() > s.size()) return none;
    for (size_t p = static_cast<size_t>(start0); p + find.size() <= s.size(); ++p) {
      size_t k = 0;
      while (k < find.size() && AsciiLower(s[p + k]) == AsciiLower(find[k])) ++k;
      if (k == find.size()) return Match{p, p + find.size(), static_cast<int64_t>(p)};
    }
    return none;
  }
  const FoldMap m = FoldWithMap(s);
  const std::string f = FoldCase(find);
  const size_t chars = m.original.size() - 1;
  for (size_t c = static_cast<size_t>(start0); c < chars; ++c) {
    const size_t at = m.folded[c];
    if (at + f.size() > m.text.size()) break;
    if (m.text.compare(at, f.size(), f) != 0) continue;
    // The match must end on a character boundary of the original.
    auto end =
        std::lower_bound(m.folded.begin() + static_cast<std::ptrdiff_t>(c), m.folded.end(), at + f.size());
    if (end == m.folded.end() || *end != at + f.size()) continue;
    const auto end_char = static_cast<size_t>(end - m.folded.begin());
    return Match{m.original[c], m.original[end_char], static_cast<int64_t>(c)};
  }
  return none;
}

std::string_view TrimLeftBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

std::string FoldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t run_start = 0;
  size_t i = 0;
  while (i < s.size()) {
    const size_t len = CharLength(s, i);
    if (len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      AppendFoldedRun(out, s.substr(run_start, i - run_start));
      out.push_back(s[i]);
      run_start = i + 1;
    }
    i += len;
  }
  AppendFoldedRun(out, s.substr(run_start));
  return out;
}

bool TextEquals(std::string_view a, std::string_view b) {
  // Byte by byte while both sides are ASCII: two different ASCII letters can never fold to the
  // same text, so the first ASCII mismatch decides. Only non-ASCII text takes the folding path.
  size_t i = 0;
  const size_t n = std::min(a.size(), b.size());
  for (; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca >= 0x80 || cb >= 0x80) break;
    if (ca != cb && AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  if (i == a.size() && i == b.size()) return true;
  if (i == n) return false;  // one is a strict prefix; folding never gives the empty text
  // Everything before i is ASCII on both sides, so i starts a character in both.
  return FoldCase(a.substr(i)) == FoldCase(b.substr(i));
}

int64_t Len(std::string_view s) {
  int64_t count = 0;
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) ++count;
  return count;
}

std::string Left(std::string_view s, int64_t n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, ByteOffset(s, n)));
}

std::string Right(std::string_view s, int64_t n) {
  if (n <= 0) return {};
  const int64_t len = Len(s);
  if (n >= len) return std::string(s);
  return std::string(s.substr(ByteOffset(s, len - n)));
}

std::string Mid(std::string_view s, int64_t start, int64_t n) {
  if (start < 1) start = 1;
  const size_t from = ByteOffset(s, start - 1);
  if (n < 0) return std::string(s.substr(from));
  const std::string_view rest = s.substr(from);
  return std::string(rest.substr(0, ByteOffset(rest, n)));
}

std::string Replace(std::string_view s, std::string_view find, std::string_view replacement) {
  if (find.empty()) return std::string(s);
  const Match m = FindNoCase(s, find, 0);
  if (m.char_index < 0) return std::string(s);
  std::string out;
  out.reserve(s.size() + replacement.size());
  out.append(s.substr(0, m.begin_byte));
  out.append(replacement);
  out.append(s.substr(m.end_byte));
  return out;
}

int64_t InStr(std::string_view s, std::string_view find) { return InStr(1, s, find); }

int64_t InStr(int64_t start, std::string_view s, std::string_view find) {
  if (start < 1) start = 1;
  if (find.empty()) return start <= Len(s) ? start : 0;
  // The search starts at a character index; the ASCII path works on bytes, which are the same.
  const Match m = FindNoCase(s, find, start - 1);
  return m.char_index < 0 ? 0 : m.char_index + 1;
}

// Fields are split at case-insensitive occurrences of sep, as InStr finds them. The empty text
// has no fields; an empty separator makes the whole text the one field.
std::string NthField(std::string_view s, std::string_view sep, int64_t n) {
  if (n < 1 || sep.empty()) return {};
  size_t from = 0;
  for (int64_t field = 1; field < n; ++field) {
    const std::string_view rest = s.substr(from);
    const Match m = FindNoCase(rest, sep, 0);
    if (m.char_index < 0) return {};
    from += m.end_byte;
  }
  const std::string_view rest = s.substr(from);
  const Match m = FindNoCase(rest, sep, 0);
  return std::string(m.char_index < 0 ? rest : rest.substr(0, m.begin_byte));
}

int64_t CountFields(std::string_view s, std::string_view sep) {
  if (s.empty()) return 0;
  if (sep.empty()) return 1;
  int64_t count = 1;
  size_t from = 0;
  for (;;) {
    const Match m = FindNoCase(s.substr(from), sep, 0);
    if (m.char_index < 0) return count;
    from += m.end_byte;
    ++count;
  }
}

double Val(std::string_view text) {
  const std::string_view s = TrimLeftBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const size_t number_start = i;
  auto digits = [&](size_t& p) {
    const size_t from = p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    return p - from;
  };
  size_t mantissa_digits = digits(i);
  if (i < s.size() && s[i] == '.') {
    size_t p = i + 1;
    const size_t fraction = digits(p);
    if (mantissa_digits + fraction > 0) {
      mantissa_digits += fraction;
      i = p;
    }
  }
  if (mantissa_digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t p = i + 1;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    if (digits(p) > 0) i = p;
  }
  const std::string_view span = s.substr(number_start, i - number_start);
  // from_chars takes no "+" in the exponent in every library version; strip it.
  std::string plain(span);
  if (auto e = plain.find_first_of("eE");
      e != std::string::npos && e + 1 < plain.size() && plain[e + 1] == '+') {
    plain.erase(e + 1, 1);
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the C locale's strtod gives the saturated value (HUGE_VAL or 0).
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    value = strtod_l(plain.c_str(), nullptr, c_locale);
  } else if (ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

std::string Str(int32_t v) { return std::to_string(v); }
std::string Str(int64_t v) { return std::to_string(v); }

std::string Str(double v) {
  if (v == 0) return "0";  // also for -0
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

int32_t ToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);  // truncates toward zero
}

std::string Chr(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    if (code >= 0xD800 && code <= 0xDFFF) return {};  // a surrogate is no character
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return out;
}

std::string EndOfLine() { return "\n"; }

std::string ReplaceLineEndings(std::string_view s, std::string_view replacement) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out.append(replacement);
    } else if (s[i] == '\n') {
      out.append(replacement);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The pattern is: literal text, then the number part made of "0", "#", "," and ".", then
// literal text; a "%" in the literal text after the number multiplies the value by 100. A "-"
// leading the pattern only asks for the sign of negative values, which they get anyway.
std::string Format(double v, std::string_view pattern) {
  if (!pattern.empty() && pattern.front() == '-') pattern.remove_prefix(1);
  auto is_number_char = [](char c) { return c == '0' || c == '#' || c == '.' || c == ','; };
  size_t begin = 0;
  while (begin < pattern.size() && !is_number_char(pattern[begin])) ++begin;
  size_t end = begin;
  while (end < pattern.size() && is_number_char(pattern[end])) ++end;
  const std::string_view prefix = pattern.substr(0, begin);
  const std::string_view number = pattern.substr(begin, end - begin);
  const std::string_view suffix = pattern.substr(end);

  if (suffix.find('%') != std::string_view::npos || prefix.find('%') != std::string_view::npos) {
    v *= 100;
  }
  const size_t point = number.find('.');
  const std::string_view int_part = number.substr(0, point);
  const std::string_view frac_part =
      point == std::string_view::npos ? std::string_view{} : number.substr(point + 1);
  const bool grouping = int_part.find(',') != std::string_view::npos;
  int min_int = 0;
  for (char c : int_part) min_int += c == '0';
  int min_frac = 0, max_frac = 0;
  for (char c : frac_part) {
    if (c == '0') {
      ++max_frac;
      min_frac = max_frac;
    } else if (c == '#') {
      ++max_frac;
    }
  }

  std::string digits;
  if (std::isfinite(v)) {
    char buf[400];
    const auto [p, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, max_frac);
    if (ec == std::errc()) digits.assign(buf, p);
  } else {
    digits = std::isnan(v) ? "nan" : "inf";
  }
  std::string whole = digits, frac;
  if (const size_t dot = digits.find('.'); dot != std::string::npos) {
    whole = digits.substr(0, dot);
    frac = digits.substr(dot + 1);
  }
  while (static_cast<int>(frac.size()) > min_frac && !frac.empty() && frac.back() == '0') {
    frac.pop_back();
  }
  if (whole == "0" && min_int == 0) whole.clear();
  while (static_cast<int>(whole.size()) < min_int) whole.insert(whole.begin(), '0');
  if (grouping && whole.size() > 3 && std::isfinite(v)) {
    std::string grouped;
    for (size_t k = 0; k < whole.size(); ++k) {
      if (k > 0 && (whole.size() - k) % 3 == 0) grouped.push_back(',');
      grouped.push_back(whole[k]);
    }
    whole = grouped;
  }
  const bool all_zero = std::isfinite(v) && (whole + frac).find_first_not_of("0,") == std::string::npos;
  std::string out;
  if (v < 0 && !all_zero) out.push_back('-');
  out.append(prefix);
  out.append(whole);
  if (!frac.empty()) {
    out.push_back('.');
    out.append(frac);
  }
  out.append(suffix);
  return out;
}

}  // namespace platform
