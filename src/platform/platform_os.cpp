/*
 * Answers the run-time's questions about the desktop and the user from environment variables, SDL,
 * the interface list and xdg-open. A URL is cleaned, checked and then started through
 * Platform_RunProgram. Language and region both begin with Platform_UserLocale and take different
 * parts of the same locale name. Where the system gives no answer, the functions fall back to
 * fixed values such as "--", an empty string or 96, so callers need no error path for them.
 */
#include "platform/platform_os.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>

#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/sdl_library.h"

std::string Platform_CleanURL(const std::string& url) {
  std::string s = url;
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  size_t at = 0;
  while ((at = s.find("//", at)) != std::string::npos) {
    if (at > 0 && s[at - 1] == ':') {
      ++at;  // a scheme's two slashes stay
    } else {
      // The position stays put after an erase, so the same place is tested again and a longer run
      // shrinks step by step: a///b becomes a//b, then a/b.
      s.erase(at, 1);
    }
  }
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '"') {
      out += "%22";
    } else {
      out += c;
    }
  }
  return out;
}

bool Platform_LaunchURL(const char* url, const char** why) {
  // A null URL counts as an empty one and is refused below.
  const std::string clean = Platform_CleanURL(url ? url : "");
  if (clean.empty() || clean[0] == '-') {
    *why = "OpenURL: Refused a URL that would be an option of the opener.\n";
    return false;
  }
  // The opener is not waited for, so true means that xdg-open started, not that the URL was shown.
  if (!Platform_RunProgram({"xdg-open", clean}, std::string(), false, nullptr)) {
    *why = "OpenURL: Could not start xdg-open.\n";
    return false;
  }
  return true;
}

namespace {

// The codes the run-time answers; any other language is "--".
// Kept as characters, not pointers: a table of pointers is relocated at start.
constexpr char kLanguages[][4] = {
    "af",  "sq",  "gsw", "am",  "ar",  "hy",  "as",  "az",  "ba", "eu",  "be",  "bn",  "br",  "bg",  "ku",
    "chr", "ca",  "zh",  "co",  "hr",  "cs",  "da",  "prs", "dv", "nl",  "en",  "et",  "fo",  "fil", "fi",
    "fr",  "fy",  "gl",  "ka",  "de",  "el",  "kl",  "gu",  "ha", "haw", "he",  "hi",  "hu",  "is",  "ig",
    "id",  "iu",  "ga",  "xh",  "zu",  "it",  "ja",  "kn",  "kk", "kh",  "qut", "rw",  "kok", "ko",  "ky",
    "lo",  "lv",  "lt",  "dsb", "lb",  "mk",  "ms",  "ml",  "mt", "mi",  "arn", "mr",  "moh", "mn",  "ne",
    "no",  "oc",  "or",  "ps",  "pl",  "pt",  "ff",  "pa",  "quz", "ro", "rm",  "ru",  "sah", "smn", "sa",
    "nso", "tn",  "si",  "sk",  "sl",  "es",  "sw",  "sv",  "syr", "tg", "tzm", "ta",  "tt",  "te",  "th",
    "bo",  "ti",  "tr",  "tk",  "uk",  "hsb", "ur",  "ug",  "uz", "vi",  "cy",  "wo",  "ii",  "yo",
};

// Norwegian's two written forms and the old Hebrew, Indonesian and Yiddish
// codes name languages of the table.
const char* Alias(const std::string& lang) {
  if (lang == "nb" || lang == "nn") return "no";
  if (lang == "iw") return "he";
  if (lang == "in") return "id";
  // The table holds no fa, ckb or km, so these are answered with codes that it does hold.
  if (lang == "fa") return "prs";
  if (lang == "ckb") return "ku";
  if (lang == "km") return "kh";
  return nullptr;
}

}  // namespace

// The result points to a string literal or into kLanguages, both of static lifetime, so it
// outlives the locale passed in and must not be freed.
const char* Platform_LanguageOfLocale(const char* locale) {
  if (!locale) return "--";
  std::string lang;
  for (const char* p = locale; *p && *p != '_' && *p != '.' && *p != '@' && *p != '-'; ++p) {
    // Lower-cases ASCII letters only, without asking the C locale: "PT-br" stops at the hyphen and
    // gives "pt", while "C.UTF-8" gives "c", which is not in the table and ends as "--".
    lang += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
  }
  if (const char* alias = Alias(lang)) return alias;
  for (const char* code : kLanguages) {
    if (lang == code) return code;
  }
  return "--";
}

std::string Platform_RegionOfLocale(const char* locale) {
  if (!locale) return std::string();
  const char* underscore = std::strchr(locale, '_');
  if (!underscore) return std::string();
  std::string region;
  // Letter case is kept and the length ends at 20 characters. "sr_RS@latin" gives "RS"; "zh-TW"
  // has no underscore and gave an empty string above.
  for (const char* p = underscore + 1; *p && *p != '.' && *p != '@' && region.size() < 20; ++p) region += *p;
  return region;
}

std::string Platform_UserLocale() {
  // This is the order in which POSIX lets the variables override each other; one set to an empty
  // string counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return std::string();
}

const char* Platform_GetLanguage() { return Platform_LanguageOfLocale(Platform_UserLocale().c_str()); }

std::string Platform_GetRegion() { return Platform_RegionOfLocale(Platform_UserLocale().c_str()); }

namespace {

float Dpi(bool vertical) {
  // Sdl_Loaded() does not load the library, so asking for the density never brings SDL in: until
  // something else has used it, the answer is 96.
  if (!Platform_HasDisplay() || !Sdl_Loaded() || SDL_GetNumVideoDisplays() <= 0) return 96.0f;
  float d = 0.0f, h = 0.0f, v = 0.0f;
  if (SDL_GetDisplayDPI(0, &d, &h, &v) != 0) return 96.0f;
  const float value = vertical ? v : h;
  // A density of zero or less is treated as unknown, so a caller can divide by the result.
  return value > 0.0f ? value : 96.0f;
}

}  // namespace

float Platform_GetDpiX() { return Dpi(false); }
float Platform_GetDpiY() { return Dpi(true); }

bool Platform_IsNetworkConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (const ifaddrs* a = list; a && !up; a = a->ifa_next) {
    // getifaddrs may list an interface without an address; such an entry says nothing here and is
    // passed over.
    if (!a->ifa_addr) continue;
    // IFF_UP means the interface is enabled and IFF_RUNNING that it is operational; both are
    // needed. The loop ends at the first match, and the whole list is still freed below.
    up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return up;
}

const char* Platform_GetUserName() { return "player"; }
