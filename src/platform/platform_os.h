// What the platform services ask of the operating system: opening a URL with
// the desktop's opener, the user's language and region, the screen's pixel
// density and the network state.
#pragma once

#include <string>

// The URL as it is handed to the opener: backslashes become slashes, runs of
// slashes shrink to one except the two after a colon, and double quotes are
// percent-encoded.
std::string Platform_CleanURL(const std::string& url);
// Runs xdg-open with the cleaned URL as its one argument (no shell). A URL
// that is empty or whose first character is '-' is refused, so it never
// becomes an option of the opener. On failure, why is set to a line that says
// what went wrong.
bool Platform_LaunchURL(const char* url, const char** why);

// The language code of a locale name ("da_DK.UTF-8" gives "da"); "--" when
// its language is not one the run-time knows.
const char* Platform_LanguageOfLocale(const char* locale);
// The territory of a locale name ("da_DK.UTF-8" gives "DK"), empty without.
std::string Platform_RegionOfLocale(const char* locale);
// The user's locale: LC_ALL, LC_MESSAGES or LANG, the first that is set.
std::string Platform_UserLocale();
const char* Platform_GetLanguage();
std::string Platform_GetRegion();

// Pixels per inch of the first screen; 96 without a display.
float Platform_GetDpiX();
float Platform_GetDpiY();
// A network interface other than loopback is up.
bool Platform_IsNetworkConnected();
const char* Platform_GetUserName();
