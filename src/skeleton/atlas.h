// The texture atlas of a skeleton: pages (images) and the named regions cut
// from them. Read from the atlas text described in formats.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skel {

struct AtlasPage {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::string format;
  std::string filter;
  std::string repeat;
  // The run-time's texture id, set by the host's page callback; -1 for none.
  int64_t texture = -1;
};

struct AtlasRegion {
  std::string name;
  int32_t page = 0;  // index into Atlas::pages
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t originalWidth = 0;
  int32_t originalHeight = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t index = -1;
  bool rotate = false;
  // Texture coordinates of the region's corners (u, v top-left; u2, v2
  // bottom-right), from the page size.
  float u = 0.0f;
  float v = 0.0f;
  float u2 = 0.0f;
  float v2 = 0.0f;
};

struct Atlas {
  std::vector<AtlasPage> pages;
  std::vector<AtlasRegion> regions;

  // The first region of that name, or null.
  const AtlasRegion* FindRegion(const std::string& name) const;
};

// What the kit asks of its host: the page textures and whole files.
struct Host {
  // Makes the page's texture from the image at path (folder + page name) and
  // may set the page's size; leaves texture -1 when it cannot.
  void (*createPageTexture)(AtlasPage* page, const std::string& path) = nullptr;
  void (*disposePageTexture)(AtlasPage* page) = nullptr;
  // Reads a whole file; false when it cannot.
  bool (*readFile)(const std::string& path, std::vector<uint8_t>* bytes) = nullptr;
};

// The host callbacks every reader uses; all null until the host sets them.
Host& GetHost();

// Reads an atlas text. Pages get their textures through the host, named
// folder + page name. False with error set for bad text.
bool Atlas_Read(const char* text, size_t length, const std::string& folder, Atlas* out, std::string* error);
// Reads the atlas file at path through the host; its folder names the pages.
bool Atlas_ReadFile(const std::string& path, Atlas* out, std::string* error);
// Hands every page texture back to the host.
void Atlas_Dispose(Atlas* atlas);

}  // namespace skel
