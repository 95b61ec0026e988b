// utf8proc, loaded the first time a character's case or class beyond ASCII is
// asked for rather than when every game starts. Should the library be
// missing, the answers are those of a character it does not know: its own
// case, no category.
#pragma once

#include <utf8proc.h>

#define QZ_UTF8PROC_FUNCTIONS(X) \
  X(utf8proc_get_property)       \
  X(utf8proc_toupper)            \
  X(utf8proc_tolower)

struct UnicodeLibrary {
#define QZ_UTF8PROC_MEMBER(name) decltype(&::name) name;
  QZ_UTF8PROC_FUNCTIONS(QZ_UTF8PROC_MEMBER)
#undef QZ_UTF8PROC_MEMBER
};

// The table, loaded on the first call. Safe from any thread.
const UnicodeLibrary& Unicode_Library();
