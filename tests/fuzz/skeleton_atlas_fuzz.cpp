// Feeds arbitrary bytes to the skeleton kit's atlas reader and looks up every
// region it kept.
#include <cstddef>
#include <cstdint>
#include <string>

#include "skeleton/atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  skel::Atlas atlas;
  std::string error;
  if (skel::Atlas_Read(reinterpret_cast<const char*>(data), size, "", &atlas, &error)) {
    for (const skel::AtlasRegion& r : atlas.regions) {
      if (atlas.FindRegion(r.name) == nullptr || r.page < 0 || static_cast<size_t>(r.page) >= atlas.pages.size()) {
        __builtin_trap();
      }
    }
    skel::Atlas_Dispose(&atlas);
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
