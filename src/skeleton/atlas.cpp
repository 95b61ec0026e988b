/*
 * Parses atlas text into pages and regions, has the host make the page textures, then turns pixel
 * rectangles into texture coordinates. A blank line ends a page; the next line names a new one,
 * page keys follow, and then each unindented line starts a region described by indented keys. The
 * whole text is parsed before the host is asked for a texture, so bad text creates none, and later
 * failures go through Atlas_Dispose. The callbacks are shared through GetHost and must be set
 * before reading if textures are wanted.
 */
#include "skeleton/atlas.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace skel {

namespace {

// Sizes and positions beyond this are refused: no page is that large.
constexpr long kMaxCoordinate = 1L << 20;

// The result is a view into the caller's text and copies nothing. Dropping a trailing carriage
// return lets files with Windows line ends read the same.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool ParseInt(std::string_view text, long low, long high, int32_t* out) {
  text = Trim(text);
  // The limit bounds the copy below, which strtol needs because a view has no terminator.
  if (text.empty() || text.size() > 12) return false;
  const std::string s(text);
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // The end test refuses trailing characters such as "12px", and errno catches numbers too large
  // for long. On failure out is not written.
  if (errno != 0 || end != s.c_str() + s.size() || v < low || v > high) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// "a, b" into two whole numbers within [low, high].
bool ParsePair(std::string_view text, long low, long high, int32_t* a, int32_t* b) {
  // Only the first comma splits, so "1,2,3" fails when "2,3" is read as one number. The first
  // output may be written even though the pair is refused.
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  return ParseInt(text.substr(0, comma), low, high, a) && ParseInt(text.substr(comma + 1), low, high, b);
}

// One line split into its key and value, when it has a colon.
bool SplitKey(std::string_view line, std::string_view* key, std::string_view* value) {
  // Only the first colon splits, so a value may contain more of them.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  *key = Trim(line.substr(0, colon));
  *value = Trim(line.substr(colon + 1));
  return true;
}

// The result is always false, so a caller can set the error and leave in one return.
bool Fail(std::string* error, size_t lineNumber, const std::string& what) {
  *error = "atlas line " + std::to_string(lineNumber) + ": " + what;
  return false;
}

}  // namespace

Host& GetHost() {
  static Host host;
  return host;
}

const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
  // Names may repeat in the text, as the reader does not refuse duplicates. The pointer lasts only
  // while the regions vector is unchanged.
  for (const AtlasRegion& r : regions) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

bool Atlas_Read(const char* text, size_t length, const std::string& folder, Atlas* out, std::string* error) {
  *out = Atlas{};
  std::vector<std::string_view> lines;
  // Null text counts as empty whatever its length, and ends in the "no page" error.
  const std::string_view all(text ? text : "", text ? length : 0);
  size_t start = 0;
  // With <= the piece after a final newline also becomes a line, and empty text gives one empty
  // line.
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }

  enum class State { kBetweenPages, kPageHeader, kRegion };
  State state = State::kBetweenPages;
  AtlasRegion* region = nullptr;
  bool regionHasXY = false;
  bool regionHasSize = false;
  bool regionHasOrig = false;
  // Closes the open region, if there is one: xy and size are required, and orig falls back to
  // size. It runs at a blank line, at the next region and at the end of the text; clearing region
  // makes a repeated call do nothing.
  auto finishRegion = [&](size_t lineNumber) {
    if (!region) return true;
    if (!regionHasXY || !regionHasSize) return Fail(error, lineNumber, "region \"" + region->name + "\" needs xy and size");
    if (!regionHasOrig) {
      region->originalWidth = region->width;
      region->originalHeight = region->height;
    }
    region = nullptr;
    return true;
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t lineNumber = i + 1;
    const std::string_view raw = lines[i];
    const std::string_view line = Trim(raw);
    if (line.empty()) {
      if (!finishRegion(lineNumber)) return false;
      state = State::kBetweenPages;
      continue;
    }
    // Indentation has to come from raw, since Trim removed it; raw is not empty here because the
    // trimmed line is not.
    const bool indented = raw.front() == ' ' || raw.front() == '\t';
    std::string_view key;
    std::string_view value;
    if (state == State::kBetweenPages) {
      if (indented) return Fail(error, lineNumber, "indented line outside a region");
      AtlasPage page;
      page.name = std::string(line);
      out->pages.push_back(page);
      state = State::kPageHeader;
      continue;
    }
    // Taken anew for each line because adding a page can move the vector's elements.
    AtlasPage& page = out->pages.back();
    // Only in the header does a colon mark a page key. Once a region has started, an unindented
    // "a: b" is the name of another region.
    if (state == State::kPageHeader && !indented && SplitKey(line, &key, &value)) {
      if (key == "size") {
        if (!ParsePair(value, 1, kMaxCoordinate, &page.width, &page.height)) {
          return Fail(error, lineNumber, "bad page size");
        }
      } else if (key == "format") {
        page.format = std::string(value);
      } else if (key == "filter") {
        page.filter = std::string(value);
      } else if (key == "repeat") {
        page.repeat = std::string(value);
      } else {
        return Fail(error, lineNumber, "unknown page key \"" + std::string(key) + "\"");
      }
      continue;
    }
    if (!indented) {
      if (!finishRegion(lineNumber)) return false;
      AtlasRegion r;
      r.name = std::string(line);
      r.page = static_cast<int32_t>(out->pages.size() - 1);
      out->regions.push_back(r);
      // The next push_back may move the regions, but by then finishRegion has cleared this
      // pointer, and it is set again right after.
      region = &out->regions.back();
      regionHasXY = regionHasSize = regionHasOrig = false;
      state = State::kRegion;
      continue;
    }
    if (!region) return Fail(error, lineNumber, "indented line outside a region");
    if (!SplitKey(line, &key, &value)) return Fail(error, lineNumber, "expected key: value");
    bool ok = true;
    if (key == "rotate") {
      if (value == "true") {
        region->rotate = true;
      } else if (value == "false") {
        region->rotate = false;
      } else {
        ok = false;
      }
    } else if (key == "xy") {
      ok = ParsePair(value, 0, kMaxCoordinate, &region->x, &region->y);
      regionHasXY = true;
    } else if (key == "size") {
      ok = ParsePair(value, 0, kMaxCoordinate, &region->width, &region->height);
      regionHasSize = true;
    } else if (key == "orig") {
      ok = ParsePair(value, 0, kMaxCoordinate, &region->originalWidth, &region->originalHeight);
      regionHasOrig = true;
    } else if (key == "offset") {
      ok = ParsePair(value, -kMaxCoordinate, kMaxCoordinate, &region->offsetX, &region->offsetY);
    } else if (key == "index") {
      ok = ParseInt(value, -1, kMaxCoordinate, &region->index);
    } else {
      return Fail(error, lineNumber, "unknown region key \"" + std::string(key) + "\"");
    }
    if (!ok) return Fail(error, lineNumber, "bad value for \"" + std::string(key) + "\"");
  }
  // The text may end without a blank line, so the last region is closed here.
  if (!finishRegion(lines.size())) return false;
  if (out->pages.empty()) {
    *error = "atlas has no page";
    return false;
  }

  const Host& host = GetHost();
  for (AtlasPage& page : out->pages) {
    // The host may fill in the size from the image, so the size is checked only after this call;
    // the divisions below rely on it being positive.
    if (host.createPageTexture) host.createPageTexture(&page, folder + page.name);
    if (page.width <= 0 || page.height <= 0) {
      *error = "atlas page \"" + page.name + "\" has no size";
      // This covers every page, including those not yet given to createPageTexture, so the dispose
      // callback must accept a texture of -1.
      Atlas_Dispose(out);
      return false;
    }
  }
  for (AtlasRegion& r : out->regions) {
    const AtlasPage& page = out->pages[static_cast<size_t>(r.page)];
    // A rotated region lies on its side in the page: one of width 30 and height 10 covers 10
    // across and 30 down.
    const int32_t spanX = r.rotate ? r.height : r.width;
    const int32_t spanY = r.rotate ? r.width : r.height;
    // Position and span are each at most 1048576, so their sum fits in 32 bits.
    if (r.x + spanX > page.width || r.y + spanY > page.height) {
      *error = "atlas region \"" + r.name + "\" lies outside its page";
      Atlas_Dispose(out);
      return false;
    }
    // On a page 256 wide, x 64 with a span of 32 gives u 0.25 and u2 0.375.
    r.u = static_cast<float>(r.x) / static_cast<float>(page.width);
    r.v = static_cast<float>(r.y) / static_cast<float>(page.height);
    r.u2 = static_cast<float>(r.x + spanX) / static_cast<float>(page.width);
    r.v2 = static_cast<float>(r.y + spanY) / static_cast<float>(page.height);
  }
  return true;
}

bool Atlas_ReadFile(const std::string& path, Atlas* out, std::string* error) {
  std::vector<uint8_t> bytes;
  const Host& host = GetHost();
  if (!host.readFile || !host.readFile(path, &bytes)) {
    *out = Atlas{};
    *error = "cannot read atlas file \"" + path + "\"";
    return false;
  }
  const size_t slash = path.find_last_of("/\\");
  // The slash is kept so that folder and page name join directly: "ui/hero.atlas" gives "ui/". A
  // path without one gives an empty folder.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return Atlas_Read(reinterpret_cast<const char*>(bytes.data()), bytes.size(), folder, out, error);
}

void Atlas_Dispose(Atlas* atlas) {
  const Host& host = GetHost();
  for (AtlasPage& page : atlas->pages) {
    if (host.disposePageTexture) host.disposePageTexture(&page);
    // The pages stay in the list with their sizes; only the texture id is cleared.
    page.texture = -1;
  }
}

}  // namespace skel
