/*
 * Holds the start-up settings and a capped parameter list, and reads leading integers from text
 * without ever reporting an error.
 */
#include "core/startup_settings.h"

#include <climits>
#include <vector>

StartupSettings g_startupSettings;

namespace {

std::vector<std::string> g_parameters;

}  // namespace

void Parameter_Clear() { g_parameters.clear(); }

void Parameter_Add(const std::string& token) {
  if (g_parameters.size() < kParameterListMax) g_parameters.push_back(token);
}

int Parameter_Count() { return static_cast<int>(g_parameters.size()); }

bool Parameter_Get(int index, std::string& out) {
  // On failure out keeps its former value.
  if (index < 0 || index >= static_cast<int>(g_parameters.size())) return false;
  out = g_parameters[index];
  return true;
}

int Text_LeadingInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  bool any = false;
  while (*p >= '0' && *p <= '9') {
    any = true;
    // Growth stops once value reaches 2^40, which is already beyond int, so long digit runs cannot
    // overflow and still clamp below. "-12ab" gives -12.
    if (value < 1LL << 40) value = value * 10 + (*p - '0');
    ++p;
  }
  if (!any) return 0;
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
