// The byte offset of a data member, for code that reaches fields by address
// (native code, field tables): a data member pointer holds it on the
// platforms the runtime builds for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename C, typename T>
int32_t MemberOffset(T C::*member) {
  static_assert(sizeof member == sizeof(ptrdiff_t), "a data member pointer is its offset");
  ptrdiff_t offset;
  std::memcpy(&offset, &member, sizeof offset);
  return static_cast<int32_t>(offset);
}
