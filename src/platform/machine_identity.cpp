/*
 * Takes the machine's identity from the first of two system files that yields a non-empty line,
 * with a fixed text when neither does.
 */
#include "platform/machine_identity.h"

#include <cstdio>

namespace {

bool ReadFirstLine(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  // Longer lines are cut to 255 characters.
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  out = got ? line : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return !out.empty();
}

}  // namespace

void Platform_GetMachineGuid(std::string& out) {
  if (ReadFirstLine("/etc/machine-id", out) || ReadFirstLine("/var/lib/dbus/machine-id", out)) return;
  out = "NOT SUPPORTED";
}
