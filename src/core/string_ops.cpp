/*
 * Builds the results of the string script functions as new strings from NUL-terminated UTF-8
 * texts; setting a byte is the one change made in place. A character position becomes a count of
 * characters to skip, and a cursor walked that far by the UTF-8 decoder marks the byte range to
 * cut or join. Case mapping decodes each character, maps it by one shared locale and encodes it
 * again. Repeat, replace and format can turn down a result by its size, through the watch guard,
 * before building it.
 */
#include "core/string_ops.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/utf8.h"
#include "core/watch_guard.h"

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

// The cursor after n characters (stops at the terminator).
const char* SkipChars(const char* p, int64_t n) {
  // An n of 0 or less leaves the cursor where it is, and an n beyond the text ends at the
  // terminator, so callers may pass any count without measuring the text first.
  while (n > 0 && *p) {
    UTF8_DecodeChar(&p);
    --n;
  }
  return p;
}

// Position (from 1) clamped below to the first character, as a count of
// characters to skip.
int64_t CharsBefore(int32_t index) { return index < 1 ? 0 : static_cast<int64_t>(index) - 1; }

void AppendChar(std::string* out, uint32_t c) {
  // Four bytes are enough for any code, as the encoder writes at most four and adds no terminator;
  // the length comes from how far end moved.
  char bytes[4];
  char* end = bytes;
  UTF8_EncodeChar(&end, c);
  out->append(bytes, static_cast<size_t>(end - bytes));
}

// Text up to its first zero byte: what a text value keeps.
std::string UpToNul(std::string text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// The user's locale for case mapping, chosen once. A locale whose character
// set is not UTF-8 would not know the characters of our texts, so the
// built-in UTF-8 locale stands in for it. Thread-local use: the process's
// locale is never switched.
locale_t CaseLocale() {
  // The static is initialised once, even when several threads arrive together, and the locale is
  // never freed because callers keep using the handle. It can be null when neither locale can be
  // made; the case functions then map ASCII letters only.
  static const locale_t chosen = [] {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user) {
      if (std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
      freelocale(user);
    }
    return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  }();
  return chosen;
}

// The text is rebuilt rather than changed in place because a mapped character can take a different
// number of bytes. A byte that cannot start a character decodes as U+FFFD and so comes out as
// three bytes.
template <typename Map>
std::string MapChars(const char* text, Map map) {
  std::string out;
  text = OrEmpty(text);
  while (*text) AppendChar(&out, map(UTF8_DecodeChar(&text)));
  return out;
}

}  // namespace

std::string String_Chr(int32_t code) {
  // The shifts work on the unsigned copy, while the range tests use the signed code, so negative
  // codes take the one-byte branch. Code 233 gives C3 A9 and code 8364 (0x20AC) gives E2 82 AC.
  const uint32_t c = static_cast<uint32_t>(code);
  std::string out;
  if (code < 128) {
    out += static_cast<char>(c & 127);
  } else if (code <= 2047) {
    out += static_cast<char>(0xC0 | ((c >> 6) & 31));
    out += static_cast<char>(0x80 | (c & 63));
  } else {
    out += static_cast<char>(0xE0 | ((c >> 12) & 15));
    out += static_cast<char>(0x80 | ((c >> 6) & 63));
    out += static_cast<char>(0x80 | (c & 63));
  }
  // Only the one-byte branch can make a zero byte, for example from code 0 or -128; the cut turns
  // that into the empty text.
  return UpToNul(out);
}

std::string String_AnsiChar(int32_t code) {
  const char byte = static_cast<char>(code & 255);
  return byte ? std::string(1, byte) : std::string();
}

uint32_t String_Ord(const char* text) {
  text = OrEmpty(text);
  return *text ? UTF8_DecodeChar(&text) : 0;
}

int32_t String_Pos(const char* substr, const char* str) {
  str = OrEmpty(str);
  substr = OrEmpty(substr);
  // The search finds an empty pattern at the start of a text, which would give position 1; this
  // test makes it 0.
  if (!*str || !*substr) return 0;
  // UTF8_Position turns the null of a failed search into 0, so no separate test is needed.
  return UTF8_Position(str, UTF8_Find(str, substr));
}

// Both ends are found by walking characters, then the bytes between them are copied. For "héllo",
// index 2 and count 3, one byte is skipped and four are taken, giving "éll".
std::string String_CopyChars(const char* str, int32_t index, int32_t count) {
  if (count <= 0) return std::string();
  const char* start = SkipChars(OrEmpty(str), CharsBefore(index));
  const char* end = SkipChars(start, count);
  return std::string(start, static_cast<size_t>(end - start));
}

std::string String_CharAt(const char* str, int32_t index) { return String_CopyChars(str, index, 1); }

int32_t String_OrdAt(const char* str, int32_t index) {
  const char* at = SkipChars(OrEmpty(str), CharsBefore(index));
  // The terminator is tested before decoding, since the decoder would return 0 there and not the
  // -1 that marks a position past the end.
  return *at ? static_cast<int32_t>(UTF8_DecodeChar(&at)) : -1;
}

int32_t String_ByteAt(const char* str, int32_t index) {
  str = OrEmpty(str);
  const int64_t length = static_cast<int64_t>(std::strlen(str));
  if (length == 0) return 0;
  const int64_t at = std::min(CharsBefore(index), length - 1);
  // The cast to int8_t makes bytes from 128 up negative: the first byte of "é", 0xC3, reads as
  // -61.
  return static_cast<int8_t>(str[at]);
}

bool String_SetByteAt(std::string* text, int32_t index, int32_t byte) {
  // Widened before the subtraction, so the lowest 32-bit index cannot overflow.
  const int64_t at = static_cast<int64_t>(index) - 1;
  if (at < 0 || at >= static_cast<int64_t>(text->size())) return false;
  (*text)[static_cast<size_t>(at)] = static_cast<char>(byte & 255);
  *text = UpToNul(*text);
  return true;
}

std::string String_DeleteChars(const char* str, int32_t index, int32_t count) {
  str = OrEmpty(str);
  const int64_t at = static_cast<int64_t>(index) - 1;
  const int64_t length = UTF8_Length(str);
  // Unlike the copy, an index below 1 is not clamped here: it deletes nothing.
  if (at < 0 || at >= length || count <= 0) return str;
  const char* start = SkipChars(str, at);
  const char* end = SkipChars(start, count);
  // Joins the bytes before start to those from end on. "Hello" with index 2 and count 3 keeps "H"
  // and "o"; a count past the end leaves only the front part.
  return std::string(str, static_cast<size_t>(start - str)) + end;
}

std::string String_Insert(const char* substr, const char* str, int32_t index) {
  str = OrEmpty(str);
  // A position past the end stops at the terminator, so substr is then appended.
  const char* at = SkipChars(str, CharsBefore(index));
  std::string out(str, static_cast<size_t>(at - str));
  out += OrEmpty(substr);
  out += at;
  return out;
}

std::string String_Lower(const char* text) {
  const locale_t locale = CaseLocale();
  return MapChars(text, [locale](uint32_t c) -> uint32_t {
    if (!locale) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    const wint_t w = static_cast<wint_t>(c);
    // Only characters the locale classes as upper case are mapped; the others pass through
    // unchanged.
    return iswupper_l(w, locale) ? static_cast<uint32_t>(towlower_l(w, locale)) : c;
  });
}

std::string String_Upper(const char* text) {
  const locale_t locale = CaseLocale();
  return MapChars(text, [locale](uint32_t c) -> uint32_t {
    if (!locale) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    const wint_t w = static_cast<wint_t>(c);
    return iswlower_l(w, locale) ? static_cast<uint32_t>(towupper_l(w, locale)) : c;
  });
}

namespace {

struct AsciiCaseTable {
  unsigned char map[128];
  bool usable = true;
};

// The two tables (lower, upper), made on first use: kept apart from the
// look-up, which every case mapping of an ASCII text makes.
[[gnu::noinline]] const AsciiCaseTable* MakeAsciiCaseTables() {
  static std::array<AsciiCaseTable, 2> both{};
  for (int u = 0; u < 2; ++u) {
    // Starts at 1 because a zero byte would make an empty text, whose mapped size of 0 would mark
    // the table unusable; entry 0 is set after the loop.
    for (int c = 1; c < 128; ++c) {
      const char text[2] = {static_cast<char>(c), 0};
      const std::string mapped = u ? String_Upper(text) : String_Lower(text);
      if (mapped.size() != 1 || static_cast<unsigned char>(mapped[0]) >= 128) {
        both[u].usable = false;
        break;
      }
      both[u].map[c] = static_cast<unsigned char>(mapped[0]);
    }
    both[u].map[0] = 0;
  }
  return both.data();
}

}  // namespace

const unsigned char* String_AsciiCaseTable(bool upper) {
  // The tables keep the mapping of the locale chosen at first use and live as long as the program,
  // so callers may hold on to the pointer.
  static const AsciiCaseTable* const tables = MakeAsciiCaseTables();
  const AsciiCaseTable& table = tables[upper ? 1 : 0];
  return table.usable ? table.map : nullptr;
}

std::string String_Repeat(const char* str, int32_t count) {
  str = OrEmpty(str);
  if (count <= 0) return std::string();
  const size_t length = std::strlen(str);
  // The product is taken in 64 bits and checked before anything is reserved; a refusal returns the
  // empty text.
  if (!WatchGuard_Affords(static_cast<uint64_t>(length) * static_cast<uint64_t>(count))) return std::string();
  std::string out;
  out.reserve(length * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out.append(str, length);
  return out;
}

std::string String_Filter(const char* text, bool letters, bool digits) {
  text = OrEmpty(text);
  std::string out;
  while (*text) {
    const uint32_t c = UTF8_DecodeChar(&text);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    // The cast loses nothing, as only ASCII codes pass the tests. With digits alone, "a1-é2" gives
    // "12".
    if ((letters && letter) || (digits && digit)) out += static_cast<char>(c);
  }
  return out;
}

namespace {

// The bytes of what String_Replace makes, found without making it.
uint64_t ReplacedBytes(const char* str, const char* substr, int32_t patternLength, size_t newLength, bool all) {
  uint64_t bytes = 0;
  const char* rest = str;
  while (*rest) {
    const char* at = UTF8_Find(rest, substr);
    if (!at) break;
    bytes += static_cast<uint64_t>(at - rest) + newLength;
    rest = SkipChars(at, patternLength);
    if (!all) break;
  }
  return bytes + std::strlen(rest);
}

}  // namespace

std::string String_Replace(const char* str, const char* substr, const char* newstr, bool all) {
  str = OrEmpty(str);
  substr = OrEmpty(substr);
  newstr = OrEmpty(newstr);
  // An empty pattern would match at every step without moving rest forward, so replacing all would
  // never end.
  if (!*substr) return str;
  const int32_t patternLength = UTF8_Length(substr);
  // A watch learns the size first: a few replacements can make gigabytes.
  if (WatchGuard_Active() &&
      !WatchGuard_Affords(ReplacedBytes(str, substr, patternLength, std::strlen(newstr), all))) {
    return std::string();
  }
  std::string out;
  const char* rest = str;
  while (*rest) {
    const char* at = UTF8_Find(rest, substr);
    if (!at) break;
    out.append(rest, static_cast<size_t>(at - rest));
    out += newstr;
    // Moves past the match in the source, so the search never sees the inserted text.
    rest = SkipChars(at, patternLength);
    if (!all) break;
  }
  out += rest;
  return out;
}

// "aa" is counted twice in "aaa": the matches start at bytes 0 and 1.
int32_t String_Count(const char* substr, const char* str) {
  str = OrEmpty(str);
  substr = OrEmpty(substr);
  int32_t count = 0;
  // Each search starts one byte after the previous match, so overlapping
  // occurrences count.
  for (const char* p = str; *p;) {
    const char* at = UTF8_Find(p, substr);
    if (!at) break;
    ++count;
    p = at + 1;
  }
  return count;
}

bool String_Format(double x, int32_t total, int32_t decimals, std::string* out) {
  out->clear();
  const int64_t width = static_cast<int64_t>(total) + decimals;
  const int64_t precision = decimals < 0 ? 0 : decimals;
  // The longest the text can be: the padded width, or the sign, the whole
  // digits, the point and the decimals.
  const int64_t wholeDigits = std::snprintf(nullptr, 0, "%.0f", std::fabs(x));
  // One place is always counted for a sign. For x = 3.14159, total 5 and decimals 2, this is 1 + 1
  // + 3 = 5 and the width is 7, so longest is 7 and the text is three spaces and "3.14".
  const int64_t number = 1 + wholeDigits + (precision > 0 ? 1 + precision : 0);
  const int64_t longest = std::max(number, width < 0 ? -width : width);
  if (longest > static_cast<int64_t>(kStringMaxBytes) || !WatchGuard_Affords(static_cast<uint64_t>(longest))) {
    return false;
  }
  // The narrowing is exact: the check above has limited both the width, of either sign, and the
  // precision to the range of int.
  const int w = static_cast<int>(width);
  const int p = static_cast<int>(precision);
  const int length = std::snprintf(nullptr, 0, "%*.*f", w, p, x);
  if (length <= 0) return length == 0;
  // One byte more than the text, because snprintf also writes a terminator; the second resize
  // drops it.
  out->resize(static_cast<size_t>(length) + 1);
  std::snprintf(out->data(), out->size(), "%*.*f", w, p, x);
  out->resize(static_cast<size_t>(length));
  return true;
}
