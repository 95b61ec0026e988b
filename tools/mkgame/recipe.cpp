/*
 * Builds a game container from a JSON recipe. BuildFromRecipe parses the text, walks its "chunks"
 * list in order and hands each object to the builder registered for its tag, or writes its body as
 * raw bytes. A builder reads members through small typed helpers, fills the field structs of a
 * writer and passes them on. Chunks with images share one TexturePacker, so they have to come
 * before the chunks that write page entries and pages. Bad input throws RecipeError, which ends
 * the build and becomes the error text. The folder and the packer are globals, so builds must not
 * overlap.
 */
#include "mkgame/recipe.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>

#include "mkgame/code_writer.h"
#include "mkgame/extension_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"
#include "mkgame/options_writer.h"
#include "mkgame/path_writer.h"
#include "mkgame/room_writer.h"
#include "mkgame/shader_writer.h"
#include "mkgame/sound_writer.h"
#include "mkgame/font_writer.h"
#include "mkgame/truetype_font.h"
#include "mkgame/texture_writer.h"
#include "mkgame/timeline_writer.h"

namespace mkgame {
namespace {

// Raised for input that the recipe format does not accept. Its text reaches the caller as the
// error of BuildFromRecipe, so it should name the member or entry in the recipe's own terms.
struct RecipeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Gives null both for a missing key and for a JSON null, which json-c represents by a null
// pointer, so the typed readers below treat "x": null as left out. An obj that is null or no
// object simply has no members. The result is borrowed: it belongs to the tree and lasts until the
// root is released.
json_object* Member(json_object* obj, const char* key) {
  json_object* v = nullptr;
  return json_object_object_get_ex(obj, key, &v) ? v : nullptr;
}

// The fallback covers just an absent member. A value of another type is an error, so 12 given for
// a name is reported instead of being turned into text. Int and Bool keep to the same rule.
std::string Str(json_object* obj, const char* key, const std::string& fallback) {
  json_object* v = Member(obj, key);
  if (!v) return fallback;
  if (!json_object_is_type(v, json_type_string)) throw RecipeError(std::string("\"") + key + "\" must be a text");
  return json_object_get_string(v);
}

// A whole number has to be written as one: 3 passes, while 3.0 parses as a double and is refused.
// The result has 64 bits so that unsigned 32-bit values such as 4294967295 arrive intact; callers
// cast it to the width of their field.
int64_t Int(json_object* obj, const char* key, int64_t fallback) {
  json_object* v = Member(obj, key);
  if (!v) return fallback;
  if (!json_object_is_type(v, json_type_int)) throw RecipeError(std::string("\"") + key + "\" must be a whole number");
  return json_object_get_int64(v);
}

// A flag has to be written as true or false; 0 and 1 parse as whole numbers and are refused.
bool Bool(json_object* obj, const char* key, bool fallback) {
  json_object* v = Member(obj, key);
  if (!v) return fallback;
  if (!json_object_is_type(v, json_type_boolean)) throw RecipeError(std::string("\"") + key + "\" must be true or false");
  return json_object_get_boolean(v);
}

// Accepts both number types of json-c, since 1 parses as an int and 1.0 as a double. The label
// comes from the caller because v may be a list element with no key of its own. A null element
// fails the check too, being neither type.
double RealOf(json_object* v, const std::string& what) {
  if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) {
    throw RecipeError(what + " must be a number");
  }
  return json_object_get_double(v);
}

float Real(json_object* obj, const char* key, float fallback) {
  json_object* v = Member(obj, key);
  return v ? static_cast<float>(RealOf(v, std::string("\"") + key + "\"")) : fallback;
}

int32_t I32(json_object* obj, const char* key, int32_t fallback) { return static_cast<int32_t>(Int(obj, key, fallback)); }

// The objects of a list member (none when it is missing).
std::vector<json_object*> Items(json_object* obj, const char* key) {
  std::vector<json_object*> items;
  json_object* list = Member(obj, key);
  if (!list) return items;
  if (!json_object_is_type(list, json_type_array)) throw RecipeError(std::string("\"") + key + "\" must be a list");
  // Null elements are kept as null pointers, so callers can meet one. A null room background, for
  // example, reads as one with its default fields, because Member finds nothing in it.
  for (size_t i = 0; i < json_object_array_length(list); ++i) items.push_back(json_object_array_get_idx(list, i));
  return items;
}

// Blanks are taken out first, so "01 02", "0102" and "0 102" give the same two bytes; other
// separators are errors. Digits may be in either case, and "1F" becomes 1 * 16 + 15 = 31. An empty
// text gives no bytes.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  // The loop below reads digits in pairs, so an even count is what keeps digits[i + 1] inside the
  // text.
  if (digits.size() % 2) throw RecipeError("\"hex\" must have an even number of digits");
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int hi = nibble(digits[i]), lo = nibble(digits[i + 1]);
    if (hi < 0 || lo < 0) throw RecipeError("\"hex\" holds a character that is no hexadecimal digit");
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

// The struct's own defaults serve as fallbacks, so a recipe states just what differs from
// HeaderFields. The room, object and tile readers follow the same pattern.
void HeaderChunk(GameWriter& game, json_object* c) {
  HeaderFields h;
  h.flagsByte = static_cast<uint8_t>(Int(c, "flags_byte", h.flagsByte));
  h.version = static_cast<uint8_t>(Int(c, "version", h.version));
  h.projectName = Str(c, "project", h.projectName);
  h.configName = Str(c, "config", h.configName);
  h.lastInstanceId = static_cast<uint32_t>(Int(c, "last_instance_id", h.lastInstanceId));
  h.lastTileId = static_cast<uint32_t>(Int(c, "last_tile_id", h.lastTileId));
  h.gameId = static_cast<uint32_t>(Int(c, "game_id", h.gameId));
  h.gameName = Str(c, "name", h.gameName);
  // Has to come after gameName is read: without "display_name" the window shows the name the
  // recipe gave, not a separate default.
  h.displayName = Str(c, "display_name", h.gameName);
  h.windowWidth = static_cast<uint32_t>(Int(c, "width", h.windowWidth));
  h.windowHeight = static_cast<uint32_t>(Int(c, "height", h.windowHeight));
  h.flags = static_cast<uint32_t>(Int(c, "flags", h.flags));
  h.steamAppId = static_cast<uint32_t>(Int(c, "steam_app_id", h.steamAppId));
  if (json_object* order = Member(c, "room_order")) {
    if (!json_object_is_type(order, json_type_array)) throw RecipeError("\"room_order\" must be a list");
    for (size_t i = 0; i < json_object_array_length(order); ++i) {
      h.roomOrder.push_back(static_cast<uint32_t>(json_object_get_int64(json_object_array_get_idx(order, i))));
    }
  }
  WriteHeader(game, h);
}

// Serves both the room's "backgrounds" list and the "background" of a layer, so a member added
// here is understood in both places.
RoomBackgroundFields RoomBackground(json_object* b) {
  RoomBackgroundFields f;
  f.visible = Bool(b, "visible", f.visible);
  f.foreground = Bool(b, "foreground", f.foreground);
  f.index = I32(b, "index", f.index);
  f.x = I32(b, "x", f.x);
  f.y = I32(b, "y", f.y);
  f.htiled = Bool(b, "htiled", f.htiled);
  f.vtiled = Bool(b, "vtiled", f.vtiled);
  f.hspeed = I32(b, "hspeed", f.hspeed);
  f.vspeed = I32(b, "vspeed", f.vspeed);
  f.stretch = Bool(b, "stretch", f.stretch);
  f.colour = static_cast<uint32_t>(Int(b, "colour", f.colour));
  return f;
}

// Reads plain tiles and layer tiles, and gives grid tiles their common fields before Room places
// them. An absent id becomes the struct's default here; the running numbers are applied by Room.
RoomTileFields RoomTile(json_object* t) {
  RoomTileFields f;
  f.x = I32(t, "x", f.x);
  f.y = I32(t, "y", f.y);
  f.background = I32(t, "background", f.background);
  f.left = I32(t, "left", f.left);
  f.top = I32(t, "top", f.top);
  f.width = I32(t, "width", f.width);
  f.height = I32(t, "height", f.height);
  f.depth = I32(t, "depth", f.depth);
  f.id = I32(t, "id", f.id);
  f.xscale = Real(t, "xscale", f.xscale);
  f.yscale = Real(t, "yscale", f.yscale);
  f.colour = static_cast<uint32_t>(Int(t, "colour", f.colour));
  return f;
}

// The rows of a grid: its "rows" list of texts, or the name of a list in the
// room's "maps".
std::vector<std::string> GridRows(json_object* room, json_object* grid) {
  json_object* rows = Member(grid, "rows");
  // Naming a map lets an instance grid and a tile grid be drawn from the same rows. An unknown
  // name, or a room without "maps", leaves rows null and so ends in the error below.
  if (rows && json_object_is_type(rows, json_type_string)) {
    json_object* maps = Member(room, "maps");
    rows = maps ? Member(maps, json_object_get_string(rows)) : nullptr;
  }
  if (!rows || !json_object_is_type(rows, json_type_array)) {
    throw RecipeError("a grid needs \"rows\": a list of texts or the name of one of the room's \"maps\"");
  }
  std::vector<std::string> out;
  for (size_t k = 0; k < json_object_array_length(rows); ++k) {
    json_object* row = json_object_array_get_idx(rows, k);
    // Rows may differ in length, because the callers measure each row on its own.
    if (!row || !json_object_is_type(row, json_type_string)) throw RecipeError("each row of a grid is a text");
    out.emplace_back(json_object_get_string(row));
  }
  return out;
}

// Turns one entry of "rooms" into fields. Null gives a room with present set to false instead of
// being skipped, so the rooms after it keep their indexes. Grids of instances and tiles are
// expanded here, which leaves the writer with plain lists.
RoomFields Room(json_object* r) {
  RoomFields f;
  if (!r || json_object_is_type(r, json_type_null)) {
    f.present = false;
    return f;
  }
  if (!json_object_is_type(r, json_type_object)) throw RecipeError("each room must be an object or null");
  // The dereferences rely on RoomFields giving both name and caption a text by default; a default
  // without one would break these two lines.
  f.name = Str(r, "name", *f.name);
  f.caption = Str(r, "caption", *f.caption);
  f.width = I32(r, "width", f.width);
  f.height = I32(r, "height", f.height);
  f.speed = I32(r, "speed", f.speed);
  f.persistent = Bool(r, "persistent", f.persistent);
  f.colour = static_cast<uint32_t>(Int(r, "colour", f.colour));
  f.showColour = Bool(r, "show_colour", f.showColour);
  f.creationCode = I32(r, "creation_code", f.creationCode);
  f.viewsEnabled = Bool(r, "views_enabled", f.viewsEnabled);
  f.clearBeforeViews = Bool(r, "clear_before_views", f.clearBeforeViews);
  f.clearDisplay = Bool(r, "clear_display", f.clearDisplay);
  f.entryVersion = static_cast<uint32_t>(Int(r, "entry_version", f.entryVersion));
  for (json_object* b : Items(r, "backgrounds")) f.backgrounds.push_back(RoomBackground(b));
  for (json_object* v : Items(r, "views")) {
    RoomViewFields view;
    view.visible = Bool(v, "visible", view.visible);
    view.xview = I32(v, "xview", view.xview);
    view.yview = I32(v, "yview", view.yview);
    view.wview = I32(v, "wview", view.wview);
    view.hview = I32(v, "hview", view.hview);
    view.xport = I32(v, "xport", view.xport);
    view.yport = I32(v, "yport", view.yport);
    view.wport = I32(v, "wport", view.wport);
    view.hport = I32(v, "hport", view.hport);
    view.hborder = I32(v, "hborder", view.hborder);
    view.vborder = I32(v, "vborder", view.vborder);
    view.hspeed = I32(v, "hspeed", view.hspeed);
    view.vspeed = I32(v, "vspeed", view.vspeed);
    view.object = I32(v, "object", view.object);
    f.views.push_back(view);
  }
  // An instance or tile without an id takes the one after the previous one's.
  int32_t nextId = RoomInstanceFields{}.id;
  // The count runs through plain and grid entries alike, in list order. After an instance with id
  // 5, a grid with three marks takes 6, 7 and 8, and a plain entry without an id gets 9. An
  // explicit id restarts the count, upwards or downwards, so keeping ids unique is up to the
  // recipe.
  for (json_object* i : Items(r, "instances")) {
    if (json_object* g = Member(i, "grid")) {
      const int cell = I32(g, "cell", 32);
      // Each character of "char" counts as a mark of its own: "#X" places an instance wherever a
      // row holds either # or X, not where the two stand together.
      const std::string marks = Str(g, "char", "#");
      const std::vector<std::string> rows = GridRows(r, g);
      for (size_t y = 0; y < rows.size(); ++y) {
        // Columns are bytes of the row, so a character outside ASCII takes up more than one and
        // shifts what follows it.
        for (size_t x = 0; x < rows[y].size(); ++x) {
          if (marks.find(rows[y][x]) == std::string::npos) continue;
          RoomInstanceFields e;
          // Rows and columns count from 0: with cells of 32, a mark at column 3 of row 2 lands at
          // (96, 64).
          e.x = static_cast<int32_t>(x) * cell;
          e.y = static_cast<int32_t>(y) * cell;
          // Besides the grid itself, a grid entry contributes just its object. Scale, rotation,
          // colour and creation code keep their defaults for the instances it makes.
          e.objectIndex = I32(i, "object", e.objectIndex);
          e.id = nextId++;
          f.instances.push_back(e);
        }
      }
      continue;
    }
    RoomInstanceFields e;
    e.x = I32(i, "x", e.x);
    e.y = I32(i, "y", e.y);
    e.objectIndex = I32(i, "object", e.objectIndex);
    e.id = I32(i, "id", nextId);
    nextId = e.id + 1;
    e.creationCode = I32(i, "creation_code", e.creationCode);
    e.xscale = Real(i, "xscale", e.xscale);
    e.yscale = Real(i, "yscale", e.yscale);
    e.colour = static_cast<uint32_t>(Int(i, "colour", e.colour));
    e.rotation = Real(i, "rotation", e.rotation);
    f.instances.push_back(e);
  }
  // Tiles have a count of their own, which starts at the default tile id and follows the same rule
  // as that of the instances.
  int32_t nextTileId = RoomTileFields{}.id;
  for (json_object* t : Items(r, "tiles")) {
    if (json_object* g = Member(t, "grid")) {
      // {"background": 0, "depth": 3000, "grid": {"cell": 32, "rows": ROWS,
      //  "legend": {"#": [left, top], ...}}}: a tile of cell x cell for every
      // character of the legend.
      const int cell = I32(g, "cell", 32);
      json_object* legend = Member(g, "legend");
      if (!legend || !json_object_is_type(legend, json_type_object)) throw RecipeError("a tile grid needs a \"legend\"");
      const std::vector<std::string> rows = GridRows(r, g);
      for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
          // The legend is a JSON object, so the character becomes a text of one byte to serve as
          // its key. A character with no entry there leaves its cell empty, which is how gaps are
          // drawn.
          const std::string key(1, rows[y][x]);
          json_object* place = Member(legend, key.c_str());
          if (!place) continue;
          if (!json_object_is_type(place, json_type_array) || json_object_array_length(place) != 2) {
            throw RecipeError("a tile legend entry is a list [left, top]");
          }
          // RoomTile supplies what the whole grid has in common: background, depth, scale and
          // colour. Position, source corner, size and id are then set per cell, so those members
          // of the entry have no effect beside a "grid".
          RoomTileFields tile = RoomTile(t);
          tile.x = static_cast<int32_t>(x) * cell;
          tile.y = static_cast<int32_t>(y) * cell;
          tile.left = static_cast<int32_t>(json_object_get_int64(json_object_array_get_idx(place, 0)));
          tile.top = static_cast<int32_t>(json_object_get_int64(json_object_array_get_idx(place, 1)));
          tile.width = cell;
          tile.height = cell;
          tile.id = nextTileId++;
          f.tiles.push_back(tile);
        }
      }
      continue;
    }
    RoomTileFields tile = RoomTile(t);
    // RoomTile has read the id already, but with the struct's default as the fallback. Reading it
    // again puts the running number in its place when the entry gives none.
    tile.id = I32(t, "id", nextTileId);
    nextTileId = tile.id + 1;
    f.tiles.push_back(tile);
  }
  // An empty object is enough to turn physics on, with the default gravity and scale.
  if (json_object* p = Member(r, "physics")) {
    f.physics = true;
    f.gravityX = Real(p, "gravity_x", f.gravityX);
    f.gravityY = Real(p, "gravity_y", f.gravityY);
    f.pixelsToMetres = Real(p, "pixels_to_metres", f.pixelsToMetres);
  }
  for (json_object* l : Items(r, "layers")) {
    RoomLayerFields layer;
    layer.id = I32(l, "id", layer.id);
    json_object* kind = Member(l, "kind");
    // A kind can be given by name or by number. The three names stand for 1 to 3; a number goes to
    // the writer as it is, and an absent kind takes the numeric path to the default.
    if (kind && json_object_is_type(kind, json_type_string)) {
      const std::string k = json_object_get_string(kind);
      if (k == "background") layer.kind = 1;
      else if (k == "instances") layer.kind = 2;
      else if (k == "tiles") layer.kind = 3;
      else throw RecipeError("\"kind\" of a layer must be \"background\", \"instances\", \"tiles\" or a number");
    } else {
      layer.kind = I32(l, "kind", layer.kind);
    }
    layer.depth = I32(l, "depth", layer.depth);
    if (json_object* b = Member(l, "background")) layer.background = RoomBackground(b);
    // A layer lists ids, not whole instances. Those made by a grid have just the running numbers
    // given above, so a recipe has to count the marks to list them here.
    if (json_object* ids = Member(l, "instances")) {
      if (!json_object_is_type(ids, json_type_array)) throw RecipeError("\"instances\" of a layer must be a list of ids");
      for (size_t k = 0; k < json_object_array_length(ids); ++k) {
        layer.instanceIds.push_back(static_cast<int32_t>(json_object_get_int64(json_object_array_get_idx(ids, k))));
      }
    }
    // The running tile count covers the room's own "tiles" list; a layer tile without an id keeps
    // the default one.
    for (json_object* t : Items(l, "tiles")) layer.tiles.push_back(RoomTile(t));
    f.layers.push_back(layer);
  }
  return f;
}

void RoomChunk(GameWriter& game, json_object* c) {
  std::vector<RoomFields> rooms;
  json_object* list = Member(c, "rooms");
  // A missing "rooms" is accepted and gives an empty list, unlike the required lists of the other
  // asset chunks. The loop condition tests list again for that reason.
  if (list && !json_object_is_type(list, json_type_array)) throw RecipeError("\"rooms\" must be a list");
  for (size_t i = 0; list && i < json_object_array_length(list); ++i) {
    rooms.push_back(Room(json_object_array_get_idx(list, i)));
  }
  // The version falls back to a fixed 15 here, whereas ObjectChunk takes its fallback from the
  // GameWriter.
  WriteRooms(game, rooms, static_cast<int>(Int(c, "version", 15)));
}

// A chunk whose body is given as bytes: {"tag": "DAFL", "hex": "01 02"} or
// {"tag": "HELP", "text": "..."}; neither gives an empty chunk.
void RawChunk(GameWriter& game, const std::string& tag, json_object* c) {
  // Creating the chunk comes first, so that it exists even without a body. When both members are
  // given "hex" wins, and a text is written without a length or closing zero.
  ChunkWriter& w = game.Chunk(tag);
  if (Member(c, "hex")) {
    const std::vector<uint8_t> bytes = Hex(Str(c, "hex", ""));
    w.Bytes(bytes.data(), bytes.size());
  } else if (Member(c, "text")) {
    const std::string text = Str(c, "text", "");
    w.Bytes(text.data(), text.size());
  }
}

// The events of one type: a code index (subtype 0), a list of code indexes by
// subtype (null: none), or an object from subtype to code index.
void ObjectEventsOfType(std::vector<ObjectEvent>& out, json_object* v, const std::string& what) {
  // Shared by the three forms below; it checks the index and appends the event to out. Null is no
  // whole number, so it is an error here, which is why the list form has to step over nulls
  // itself.
  auto code = [&](json_object* c, uint32_t subtype) {
    if (!json_object_is_type(c, json_type_int)) throw RecipeError(what + ": a code index must be a whole number");
    out.push_back(ObjectEvent{subtype, static_cast<int32_t>(json_object_get_int64(c))});
  };
  if (json_object_is_type(v, json_type_int)) {
    code(v, 0);
  } else if (json_object_is_type(v, json_type_array)) {
    // The place in the list is the subtype, and a null still takes up a place: [7, null, 5] gives
    // code 7 for subtype 0 and code 5 for subtype 2.
    for (size_t i = 0; i < json_object_array_length(v); ++i) {
      if (json_object* c = json_object_array_get_idx(v, i)) code(c, static_cast<uint32_t>(i));
    }
  } else if (json_object_is_type(v, json_type_object)) {
    json_object_object_foreach(v, key, c) {
      char* end = nullptr;
      const unsigned long subtype = std::strtoul(key, &end, 10);
      // strtoul stops at the first character it cannot use, so for "12a" end points at the "a" and
      // the key is refused. The test of *key is needed for the empty key, where end stands at the
      // closing zero just as after a good number.
      if (!*key || *end) throw RecipeError(what + ": \"" + key + "\" is no subtype");
      code(c, static_cast<uint32_t>(subtype));
    }
  } else {
    throw RecipeError(what + " must be a code index, a list or an object");
  }
}

// The index serves the error messages, since an object may have no name to report. A null entry
// gives an object with present set to false, so that the numbers of later objects stay as they are
// in the recipe.
ObjectFields ObjectOf(json_object* o, size_t index) {
  const std::string what = "object " + std::to_string(index);
  ObjectFields f;
  if (!o) {
    f.present = false;
    return f;
  }
  if (!json_object_is_type(o, json_type_object)) throw RecipeError(what + " must be an object or null");
  // Assigned just when the recipe has the member, so that an object without a name keeps the
  // default of ObjectFields and is not given an empty text.
  if (Member(o, "name")) f.name = Str(o, "name", "");
  // The fallback is -1 and not the struct's default; the cast makes it 0xFFFFFFFF. A recipe that
  // writes -1 gets the same word.
  f.spriteWord = static_cast<uint32_t>(Int(o, "sprite", -1));
  f.visible = Bool(o, "visible", f.visible);
  f.solid = Bool(o, "solid", f.solid);
  f.depth = static_cast<int32_t>(Int(o, "depth", f.depth));
  f.persistent = Bool(o, "persistent", f.persistent);
  f.parent = static_cast<int32_t>(Int(o, "parent", f.parent));
  f.mask = static_cast<int32_t>(Int(o, "mask", f.mask));
  f.usesPhysics = Bool(o, "uses_physics", f.usesPhysics);
  f.sensor = Bool(o, "sensor", f.sensor);
  f.shape = static_cast<int32_t>(Int(o, "shape", f.shape));
  f.density = Real(o, "density", f.density);
  f.restitution = Real(o, "restitution", f.restitution);
  f.collisionGroup = static_cast<int32_t>(Int(o, "group", f.collisionGroup));
  f.linearDamping = Real(o, "linear_damping", f.linearDamping);
  f.angularDamping = Real(o, "angular_damping", f.angularDamping);
  f.friction = Real(o, "friction", f.friction);
  f.awake = Bool(o, "awake", f.awake);
  f.kinematic = Bool(o, "kinematic", f.kinematic);
  if (json_object* points = Member(o, "points")) {
    if (!json_object_is_type(points, json_type_array)) throw RecipeError(what + ": \"points\" must be a list");
    for (size_t i = 0; i < json_object_array_length(points); ++i) {
      json_object* p = json_object_array_get_idx(points, i);
      // The type test has to come first, because the length may be asked of a list alone; a null
      // point fails it too.
      if (!json_object_is_type(p, json_type_array) || json_object_array_length(p) != 2) {
        throw RecipeError(what + ": each point must be a list [x, y]");
      }
      f.points.emplace_back(static_cast<float>(RealOf(json_object_array_get_idx(p, 0), what + ": a point")),
                            static_cast<float>(RealOf(json_object_array_get_idx(p, 1), what + ": a point")));
    }
  }
  // The place of a name in this table is the index into f.events, so the order must not change:
  // "create" is 0, "step" is 3 and "draw" is 8.
  static const char* const kTypes[12] = {"create", "destroy", "alarm", "step",     "collision",  "keyboard",
                                         "mouse",  "other",   "draw",  "keypress", "keyrelease", "trigger"};
  if (json_object* events = Member(o, "events")) {
    if (!json_object_is_type(events, json_type_object)) throw RecipeError(what + ": \"events\" must be an object");
    json_object_object_foreach(events, key, v) {
      int type = -1;
      for (int t = 0; t < 12; ++t) {
        if (std::strcmp(key, kTypes[t]) == 0) type = t;
      }
      // The type is still -1 when no name matched, and this check is what keeps it from being used
      // as an index.
      if (type < 0) throw RecipeError(what + ": \"" + key + "\" is no event type");
      ObjectEventsOfType(f.events[type], v, what + " " + key);
    }
  }
  return f;
}

// {"tag": "OBJT", "objects": [{"name": "obj_a", "parent": 1, "events": {"create": 3, "step": [0, 5]}}, null]}
void ObjectChunk(GameWriter& game, json_object* c) {
  json_object* objects = Member(c, "objects");
  if (!objects || !json_object_is_type(objects, json_type_array)) throw RecipeError("OBJT needs a list \"objects\"");
  std::vector<ObjectFields> fields;
  for (size_t i = 0; i < json_object_array_length(objects); ++i) {
    fields.push_back(ObjectOf(json_object_array_get_idx(objects, i), i));
  }
  // Without "version", the layout follows the version that the GameWriter holds when this chunk is
  // reached.
  WriteObjects(game, fields, static_cast<int>(Int(c, "version", game.version)));
}

// {"tag": "TMLN", "timelines": [{"name": "tl_a", "moments": [{"time": 0, "code": 3}, {"time": 5}]}, null]}
void TimeLineChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "timelines");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("TMLN needs a list \"timelines\"");
  std::vector<TimeLineFields> fields;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* t = json_object_array_get_idx(list, i);
    TimeLineFields f;
    if (!t) {
      f.present = false;
    } else {
      if (!json_object_is_type(t, json_type_object)) throw RecipeError("time line " + std::to_string(i) + " must be an object");
      // The fallback name holds the index, so unnamed entries stay distinct: the third becomes
      // "timeline2". Paths, shaders, sprites, backgrounds and fonts are named in the same way.
      f.name = Str(t, "name", "timeline" + std::to_string(i));
      for (json_object* m : Items(t, "moments")) {
        if (!json_object_is_type(m, json_type_object)) throw RecipeError("a moment must be an object");
        TimeLineMoment moment;
        moment.time = I32(m, "time", 0);
        // The code is set just when the recipe gives one. A moment such as {"time": 5} keeps the
        // default of TimeLineMoment, which differs from asking for code 0 outright.
        if (Member(m, "code")) moment.code = I32(m, "code", 0);
        f.moments.push_back(moment);
      }
    }
    fields.push_back(std::move(f));
  }
  WriteTimeLines(game, fields);
}

// {"tag": "PATH", "paths": [{"name": "pth_a", "kind": 1, "closed": true, "precision": 4,
//                           "points": [[0, 0], [100, 0, 50]]}, null]}
void PathChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "paths");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("PATH needs a list \"paths\"");
  std::vector<PathFields> fields;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* p = json_object_array_get_idx(list, i);
    PathFields f;
    if (!p) {
      f.present = false;
    } else {
      const std::string what = "path " + std::to_string(i);
      if (!json_object_is_type(p, json_type_object)) throw RecipeError(what + " must be an object");
      f.name = Str(p, "name", "path" + std::to_string(i));
      f.kind = I32(p, "kind", f.kind);
      f.closed = Bool(p, "closed", f.closed);
      f.precision = I32(p, "precision", f.precision);
      for (json_object* point : Items(p, "points")) {
        // A point that is no list counts as having length 0. It then fails the check below with
        // the same message, and json_object_array_length is not called on a value of another type.
        const size_t n = json_object_is_type(point, json_type_array) ? json_object_array_length(point) : 0;
        if (n != 2 && n != 3) throw RecipeError(what + ": a point is [x, y] or [x, y, speed]");
        PathPointFields pf;
        pf.x = static_cast<float>(RealOf(json_object_array_get_idx(point, 0), what + " x"));
        pf.y = static_cast<float>(RealOf(json_object_array_get_idx(point, 1), what + " y"));
        // With two numbers the speed stays at the struct's default of 100, normal speed; [100, 0,
        // 50] moves at half of that.
        if (n == 3) pf.speed = static_cast<float>(RealOf(json_object_array_get_idx(point, 2), what + " speed"));
        f.points.push_back(pf);
      }
    }
    fields.push_back(std::move(f));
  }
  WritePaths(game, fields);
}

// {"tag": "SHDR", "shaders": [{"name": "sh_red", "kind": 1, "vertex": "...", "pixel": "...",
//                             "texts": [t0, .. t7], "attributes": ["in_Position"], "version": 2,
//                             "blobs": ["text"]}, null]}
// "vertex" and "pixel" set the fifth and sixth texts; a missing or null text
// is written as none.
void ShaderChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "shaders");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("SHDR needs a list \"shaders\"");
  std::vector<ShaderFields> fields;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* s = json_object_array_get_idx(list, i);
    ShaderFields f;
    if (!s) {
      f.present = false;
      fields.push_back(std::move(f));
      continue;
    }
    const std::string what = "shader " + std::to_string(i);
    if (!json_object_is_type(s, json_type_object)) throw RecipeError(what + " must be an object");
    f.name = Str(s, "name", "shader" + std::to_string(i));
    f.kind = static_cast<uint32_t>(I32(s, "kind", 1));
    f.version = I32(s, "version", -1);
    // Null returns before the slot is touched, so an absent "vertex" or "pixel" does not erase a
    // text that the "texts" list has put there.
    auto text = [&](json_object* v, int slot) {
      if (!v || json_object_is_type(v, json_type_null)) return;
      if (!json_object_is_type(v, json_type_string)) throw RecipeError(what + ": a text must be a string");
      f.texts[slot] = json_object_get_string(v);
    };
    if (json_object* texts = Member(s, "texts")) {
      if (!json_object_is_type(texts, json_type_array)) throw RecipeError(what + ": \"texts\" must be a list");
      // Entries past the eighth are ignored, which holds the slot number between 0 and 7.
      for (size_t t = 0; t < json_object_array_length(texts) && t < 8; ++t) {
        text(json_object_array_get_idx(texts, t), static_cast<int>(t));
      }
    }
    // Slots count from 0, so 4 is the fifth text and 5 the sixth. These two calls come after
    // "texts" so that the named members win when both give the same slot.
    text(Member(s, "vertex"), 4);
    text(Member(s, "pixel"), 5);
    for (json_object* a : Items(s, "attributes")) {
      if (!json_object_is_type(a, json_type_string)) throw RecipeError(what + ": an attribute must be a string");
      f.attributes.push_back(json_object_get_string(a));
    }
    for (json_object* b : Items(s, "blobs")) {
      const char* bytes = json_object_get_string(b);
      // The blob holds the characters of the text without its closing zero.
      f.blobs.emplace_back(bytes, bytes + std::strlen(bytes));
    }
    fields.push_back(std::move(f));
  }
  WriteShaders(game, fields);
}

// {"tag": "EXTN", "packages": [{"name": "ext", "files": [{"file": "ext.so", "kind": 1, "init": "ext_init",
//   "final": "", "functions": [{"name": "ext_add", "external": "add", "id": 0, "kind": 12,
//   "return": 2, "arguments": [2, 2]}]}, null]}, null]}
void ExtensionChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "packages");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("EXTN needs a list \"packages\"");
  std::vector<ExtensionPackageFields> packages;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* p = json_object_array_get_idx(list, i);
    ExtensionPackageFields package;
    if (!p) {
      package.present = false;
      packages.push_back(std::move(package));
      continue;
    }
    const std::string what = "package " + std::to_string(i);
    if (!json_object_is_type(p, json_type_object)) throw RecipeError(what + " must be an object");
    package.name = Str(p, "name", "");
    package.secondText = Str(p, "second", "");
    package.thirdText = Str(p, "third", "");
    // Null is allowed for a file as it is for a package: both are passed on with present set to
    // false and take up their place in the list.
    for (json_object* f : Items(p, "files")) {
      ExtensionFileFields file;
      if (!f) {
        file.present = false;
        package.files.push_back(std::move(file));
        continue;
      }
      if (!json_object_is_type(f, json_type_object)) throw RecipeError(what + ": a file must be an object");
      file.fileName = Str(f, "file", "");
      file.kind = I32(f, "kind", file.kind);
      file.initFunction = Str(f, "init", "");
      file.finalFunction = Str(f, "final", "");
      for (json_object* fn : Items(f, "functions")) {
        // Functions have no empty form, so a null entry is an error here, unlike for packages and
        // files.
        if (!fn || !json_object_is_type(fn, json_type_object)) throw RecipeError(what + ": a function must be an object");
        ExtensionFunctionFields function;
        function.name = Str(fn, "name", "");
        // Falls back to the name read on the line before, so the two must stay in this order. A
        // function needs "external" just when the library calls it something else.
        function.externalName = Str(fn, "external", function.name);
        function.id = I32(fn, "id", function.id);
        function.kind = I32(fn, "kind", function.kind);
        function.returnType = I32(fn, "return", function.returnType);
        for (json_object* type : Items(fn, "arguments")) {
          // RealOf takes both kinds of number, so an argument type may be written as 2 or as 2.0.
          function.argumentTypes.push_back(static_cast<int32_t>(RealOf(type, what + " argument type")));
        }
        file.functions.push_back(std::move(function));
      }
      package.files.push_back(std::move(file));
    }
    packages.push_back(std::move(package));
  }
  WriteExtensions(game, packages);
}

// The folder that file names in the recipe are read from.
std::string g_recipeFolder = ".";

// {"tag": "OPTN", "flags": 20, "new_audio": true}: the options in the newer
// layout; "new_audio" sets or clears the new-audio flag (bit 2).
void OptionsChunk(GameWriter& game, json_object* c) {
  OptionsFields o;
  o.flags = static_cast<uint32_t>(Int(c, "flags", o.flags));
  if (Member(c, "new_audio")) {
    // Applied after "flags", so it overrides that bit there; without the member the bit stays as
    // it was. Bit 2 is worth 4: the default flags 16 + 512 = 528 become 532 when it is set, and
    // clearing it leaves 528 unchanged.
    o.flags = Bool(c, "new_audio", false) ? (o.flags | 1u << 2) : (o.flags & ~(1u << 2));
  }
  // Just the flags come from the recipe. The layout, scale, colour and constants keep the defaults
  // of OptionsFields; for other values the chunk has to be given as bytes.
  WriteOptions(game, o);
}

// {"tag": "SOND", "sounds": [{"name": "snd_a", "flags": 0, "type": ".wav", "file": "a.wav",
//  "volume": 1.0, "group": 0, "audio": 0}, null]}
void SoundChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "sounds");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("SOND needs a list \"sounds\"");
  std::vector<SoundFields> sounds;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* s = json_object_array_get_idx(list, i);
    SoundFields f;
    if (!s) {
      f.present = false;
    } else {
      if (!json_object_is_type(s, json_type_object)) throw RecipeError("each sound must be an object or null");
      f.name = Str(s, "name", "snd" + std::to_string(i));
      f.flags = I32(s, "flags", f.flags);
      f.type = Str(s, "type", *f.type);
      // A sound that names no file keeps the default of SoundFields here, which is not the same as
      // giving it an empty name.
      if (Member(s, "file")) f.file = Str(s, "file", "");
      f.effects = I32(s, "effects", f.effects);
      f.volume = Real(s, "volume", f.volume);
      f.pan = Real(s, "pan", f.pan);
      f.group = I32(s, "group", f.group);
      f.audioId = I32(s, "audio", f.audioId);
    }
    sounds.push_back(f);
  }
  WriteSounds(game, sounds);
}

// Reads a whole file into memory. A name that starts with "/" is used as it is and another is
// taken from the recipe's folder, so "a.wav" with the folder "demo" opens "demo/a.wav". Binary
// mode keeps the bytes unchanged on platforms that translate line ends. An empty file gives an
// empty vector, not an error.
std::vector<uint8_t> ReadRecipeFile(const std::string& name) {
  const std::string path = !name.empty() && name[0] == '/' ? name : g_recipeFolder + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecipeError("cannot read the file " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A list of sound files: {"path": "a.wav"} (beside the recipe), {"hex": "..."},
// {"text": "..."} or null (offset 0).
std::vector<AudioEntry> AudioEntries(json_object* list, const std::string& what) {
  // The caller passes the list itself because AUDO keeps it under "entries" while an audio group
  // has it as its direct value. A missing list arrives as null and is reported here under the
  // caller's label.
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError(what + " needs a list of entries");
  std::vector<AudioEntry> entries;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* e = json_object_array_get_idx(list, i);
    if (!e) {
      // An entry of nothing is not the same as one of no bytes: null gives the former, while
      // "text": "" gives an entry with an empty body. Of several members in one entry, "path" wins
      // over "hex", and "hex" over "text".
      entries.emplace_back(std::nullopt);
    } else if (Member(e, "path")) {
      entries.emplace_back(ReadRecipeFile(Str(e, "path", "")));
    } else if (Member(e, "hex")) {
      entries.emplace_back(Hex(Str(e, "hex", "")));
    } else if (Member(e, "text")) {
      const std::string text = Str(e, "text", "");
      entries.emplace_back(std::vector<uint8_t>(text.begin(), text.end()));
    } else {
      throw RecipeError(what + ": an entry needs \"path\", \"hex\" or \"text\"");
    }
  }
  return entries;
}

// {"tag": "AUDO", "entries": [{"path": "a.wav"}, null]}
void AudioChunk(GameWriter& game, json_object* c) { WriteAudio(game, AudioEntries(Member(c, "entries"), "AUDO")); }

// {"tag": "AGRP", "groups": ["audiogroup_default", "music"]}
void AudioGroupChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "groups");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("AGRP needs a list \"groups\"");
  std::vector<std::string> names;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* n = json_object_array_get_idx(list, i);
    // The list has no empty slots, so null is refused here although the asset lists accept it.
    if (!n || !json_object_is_type(n, json_type_string)) throw RecipeError("each audio group name must be a text");
    names.emplace_back(json_object_get_string(n));
  }
  WriteAudioGroups(game, names);
}

// "audio_groups": {"1": [entries]} makes "audiogroup1.dat" beside the container.
void AudioGroupFiles(json_object* root, std::vector<RecipeFile>& files) {
  // Audio groups are separate files, not chunks, so they are read from the root of the recipe and
  // returned beside the container. Their entries take the same forms as those of AUDO. A recipe
  // without the member adds no files.
  json_object* groups = Member(root, "audio_groups");
  if (!groups) return;
  if (!json_object_is_type(groups, json_type_object)) throw RecipeError("\"audio_groups\" must be an object");
  json_object_object_foreach(groups, key, entries) {
    char* end = nullptr;
    const unsigned long group = std::strtoul(key, &end, 10);
    if (!*key || *end) throw RecipeError(std::string("\"") + key + "\" is no audio group number");
    // The name is made from the parsed number and not from the key, so "1" and "01" both stand for
    // "audiogroup1.dat".
    files.push_back(RecipeFile{"audiogroup" + std::to_string(group) + ".dat",
                               BuildAudioGroupFile(AudioEntries(entries, std::string("audio group ") + key))});
  }
}

// The images of the recipe's sprites and backgrounds, packed into pages by
// its TPAG and TXTR chunks (or at its end).
TexturePacker* g_packer = nullptr;

// "RRGGBBAA" (or "RRGGBB", opaque) as four bytes.
std::vector<uint8_t> ColourBytes(const std::string& text) {
  // Judges by the number of decoded bytes: "FF0000" gives three and gains an alpha of 255, while
  // "FF000080" gives four with an alpha of 128. The bytes stay in the order red, green, blue,
  // alpha, which is the order ImageOf copies into its pixels.
  std::vector<uint8_t> bytes = Hex(text);
  if (bytes.size() == 3) bytes.push_back(255);
  if (bytes.size() != 4) throw RecipeError("a colour is \"RRGGBB\" or \"RRGGBBAA\"");
  return bytes;
}

// {"png": "file.png"} or {"width": 16, "height": 16, "fill": "00000000",
// "rects": [{"x": 2, "y": 2, "w": 4, "h": 4, "colour": "FF0000FF"}]}; "trim":
// false keeps transparent margins on the page.
ImageRGBA ImageOf(json_object* v) {
  // Shared by sprites, backgrounds, skeleton pages and font glyphs. With a "png" the size, fill
  // and rectangles are not looked at, while "trim" counts for both kinds of image.
  if (!v || !json_object_is_type(v, json_type_object)) throw RecipeError("an image must be an object");
  ImageRGBA image;
  const std::string png = Str(v, "png", "");
  if (!png.empty()) {
    try {
      image = ReadPngImage(png[0] == '/' ? png : g_recipeFolder + "/" + png);
    } catch (const std::exception& e) {
      // Keeps the reader's message but changes the type, so that a bad image counts as a fault of
      // the recipe like other wrong input.
      throw RecipeError(e.what());
    }
  } else {
    image.width = I32(v, "width", 0);
    image.height = I32(v, "height", 0);
    // Has to precede the resize: the limit holds the buffer to 4096 * 4096 * 4 bytes, or 64 MiB,
    // and a negative size would turn into a huge one when cast to size_t.
    if (image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096) {
      throw RecipeError("an image needs a \"width\" and \"height\" from 1 to 4096");
    }
    const std::vector<uint8_t> fill = ColourBytes(Str(v, "fill", "00000000"));
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // The index modulo 4 runs through red, green, blue and alpha in step with the bytes of each
    // pixel.
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = fill[i % 4];
    for (json_object* r : Items(v, "rects")) {
      const std::vector<uint8_t> c = ColourBytes(Str(r, "colour", "FFFFFFFF"));
      // Rectangles are clipped, so they may hang over an edge. In an image 16 wide, x = -2 with w
      // = 5 fills columns 0 to 2, and x = 14 with w = 5 fills 14 and 15. The far edge is worked
      // out from the x before clipping; using x0 would make the first one too wide. One that lies
      // wholly outside leaves the loops nothing to do.
      const int x0 = std::max(0, I32(r, "x", 0)), y0 = std::max(0, I32(r, "y", 0));
      const int x1 = std::min(image.width, I32(r, "x", 0) + I32(r, "w", 0));
      const int y1 = std::min(image.height, I32(r, "y", 0) + I32(r, "h", 0));
      for (int y = y0; y < y1; ++y) {
        // Copies the alpha along with the colour, so a rectangle replaces what lies under it
        // without blending, and a later one covers an earlier one. That also allows transparent
        // holes to be cut.
        for (int x = x0; x < x1; ++x) std::memcpy(&image.rgba[(static_cast<size_t>(y) * image.width + x) * 4], c.data(), 4);
      }
    }
  }
  image.trim = Bool(v, "trim", true);
  return image;
}

// {"tag": "SPRT", "sprites": [{"name": "spr", "origin": [8, 8], "frames": [IMAGE], "masks": "separate",
//  "precise": true}, {"name": "spr_vector", "vector": "art.qzs"}, null]}
void SpriteChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "sprites");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("SPRT needs a list \"sprites\"");
  std::vector<SpriteFields> sprites;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* v = json_object_array_get_idx(list, i);
    SpriteFields f;
    if (!v) {
      f.present = false;
    } else {
      f.name = Str(v, "name", "sprite" + std::to_string(i));
      if (json_object* o = Member(v, "origin")) {
        if (!json_object_is_type(o, json_type_array) || json_object_array_length(o) != 2) {
          throw RecipeError("\"origin\" is a list of two numbers");
        }
        f.originX = static_cast<int>(json_object_get_int64(json_object_array_get_idx(o, 0)));
        f.originY = static_cast<int>(json_object_get_int64(json_object_array_get_idx(o, 1)));
      }
      for (json_object* frame : Items(v, "frames")) f.frames.push_back(ImageOf(frame));
      // An absent "masks" means the same as "none": f.masks keeps its default. Other words are
      // errors, so a misspelt kind does not silently give a sprite without masks.
      const std::string masks = Str(v, "masks", "none");
      if (masks == "shared") {
        f.masks = MaskKind::kShared;
      } else if (masks == "separate") {
        f.masks = MaskKind::kSeparate;
      } else if (masks != "none") {
        throw RecipeError("\"masks\" is \"none\", \"shared\" or \"separate\"");
      }
      f.precise = Bool(v, "precise", false);
      f.bboxMode = I32(v, "bbox_mode", 0);
      for (json_object* n : Items(v, "bbox")) f.box.push_back(static_cast<int>(json_object_get_int64(n)));
      f.transparent = Bool(v, "transparent", true);
      f.smooth = Bool(v, "smooth", false);
      f.preload = Bool(v, "preload", true);
      // {"skeleton": {"json": TEXT, "atlas": TEXT, "page": IMAGE}} makes a
      // skeleton sprite.
      if (json_object* k = Member(v, "skeleton")) {
        f.skeletonJson = Str(k, "json", "");
        f.skeletonAtlas = Str(k, "atlas", "");
        json_object* page = Member(k, "page");
        // The atlas may be left out, but the JSON text and the page image may not.
        if (f.skeletonJson.empty() || !page) throw RecipeError("\"skeleton\" needs \"json\" and \"page\"");
        f.skeletonPage = ImageOf(page);
      }
      // {"vector": "spr.qzs"} makes a vector sprite of the file's bytes
      // (beside the recipe).
      if (json_object* k = Member(v, "vector")) {
        if (!json_object_is_type(k, json_type_string)) throw RecipeError("\"vector\" names a file of vector data");
        f.vectorData = ReadRecipeFile(json_object_get_string(k));
        // ReadRecipeFile accepts an empty file, so the emptiness has to be tested here, where the
        // sprite's name is known for the message.
        if (f.vectorData.empty()) throw RecipeError("the vector data of sprite " + f.name + " is empty");
      }
    }
    sprites.push_back(std::move(f));
  }
  try {
    // The packer is the one BuildFromRecipe sets up for the length of a build, so the image
    // builders can run just from there. It is shared to let sprites, backgrounds and fonts end up
    // on common pages.
    WriteSprites(game, *g_packer, sprites);
  } catch (const std::runtime_error& e) {
    throw RecipeError(e.what());
  }
}

// {"tag": "BGND", "backgrounds": [{"name": "bg", "image": IMAGE}, null]}
void BackgroundChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "backgrounds");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("BGND needs a list \"backgrounds\"");
  std::vector<BackgroundFields> backgrounds;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* v = json_object_array_get_idx(list, i);
    BackgroundFields f;
    if (!v) {
      f.present = false;
    } else {
      f.name = Str(v, "name", "background" + std::to_string(i));
      // An image is required: without the member ImageOf receives null and throws. A sprite, by
      // contrast, may come without frames.
      f.image = ImageOf(Member(v, "image"));
      f.transparent = Bool(v, "transparent", false);
      f.smooth = Bool(v, "smooth", false);
      f.preload = Bool(v, "preload", true);
    }
    backgrounds.push_back(std::move(f));
  }
  WriteBackgrounds(game, *g_packer, backgrounds);
}

// {"tag": "FONT", "fonts": [{"name": "fnt", "face": "Arial", "size": 12, "first": 32, "last": 127,
//  "scale": [1, 1], "glyphs": [{"char": 65, "image": IMAGE, "shift": 8, "offset": 0}, {"char": 32,
//  "width": 0, "height": 10, "shift": 4}]}, null], "character_table": [256 numbers]}
void FontChunk(GameWriter& game, json_object* c) {
  json_object* list = Member(c, "fonts");
  if (!list || !json_object_is_type(list, json_type_array)) throw RecipeError("FONT needs a list \"fonts\"");
  std::vector<FontFields> fonts;
  for (size_t i = 0; i < json_object_array_length(list); ++i) {
    json_object* v = json_object_array_get_idx(list, i);
    FontFields f;
    if (!v) {
      f.present = false;
    } else {
      f.name = Str(v, "name", "font" + std::to_string(i));
      f.face = Str(v, "face", "Arial");
      f.size = I32(v, "size", 12);
      f.bold = Bool(v, "bold", false);
      f.italic = Bool(v, "italic", false);
      f.first = I32(v, "first", 32);
      f.last = I32(v, "last", 127);
      f.charset = I32(v, "charset", 0);
      f.antialias = I32(v, "antialias", 0);
      if (json_object* s = Member(v, "scale")) {
        if (!json_object_is_type(s, json_type_array) || json_object_array_length(s) != 2) {
          throw RecipeError("\"scale\" is a list of two numbers");
        }
        f.xscale = static_cast<float>(json_object_get_double(json_object_array_get_idx(s, 0)));
        f.yscale = static_cast<float>(json_object_get_double(json_object_array_get_idx(s, 1)));
      }
      for (json_object* g : Items(v, "glyphs")) {
        FontGlyphFields glyph;
        glyph.character = static_cast<uint16_t>(I32(g, "char", 0));
        // Images are optional because a glyph may have nothing to draw, as with a space; "width"
        // and "height" then describe it. Both members are read in either case.
        if (json_object* image = Member(g, "image")) glyph.image = ImageOf(image);
        glyph.width = I32(g, "width", 0);
        glyph.height = I32(g, "height", 0);
        // Falls back to the width of the glyph's image, so the image has to be read before this
        // line. A glyph of 8 pixels without a "shift" gets 8.
        glyph.shift = I32(g, "shift", glyph.image.width);
        glyph.offset = I32(g, "offset", 0);
        f.glyphs.push_back(std::move(glyph));
      }
      if (Member(v, "truetype")) {
        // The glyphs rasterised from a TrueType file (beside the recipe).
        const std::string file = Str(v, "truetype", "");
        try {
          // Comes after the other members because the rasteriser is handed the whole FontFields,
          // with its size, style and character range already set.
          RasteriseTrueTypeFont(!file.empty() && file[0] == '/' ? file : g_recipeFolder + "/" + file, f);
        } catch (const std::runtime_error& e) {
          throw RecipeError(e.what());
        }
      }
    }
    fonts.push_back(std::move(f));
  }
  std::vector<uint16_t> table;
  // The table is either empty, when the recipe gives none, or complete with 256 numbers; a partial
  // one is refused here.
  if (json_object* t = Member(c, "character_table")) {
    if (!json_object_is_type(t, json_type_array) || json_object_array_length(t) != 256) {
      throw RecipeError("\"character_table\" is a list of 256 numbers");
    }
    for (size_t i = 0; i < 256; ++i) {
      table.push_back(static_cast<uint16_t>(json_object_get_int64(json_object_array_get_idx(t, i))));
    }
  }
  try {
    WriteFonts(game, *g_packer, fonts, table);
  } catch (const std::runtime_error& e) {
    throw RecipeError(e.what());
  }
}

// {"tag": "TPAG", "page_size": 256}: the entries of every image so far.
void PageEntryChunk(GameWriter& game, json_object* c) {
  // The fallback of 256 is also the size that BuildFromRecipe uses when it has to add the page
  // entries itself, so the two should change together.
  const int size = I32(c, "page_size", 256);
  if (size < 1 || size > 8192) throw RecipeError("\"page_size\" runs from 1 to 8192");
  g_packer->WritePageEntries(game, size);
}

// {"tag": "TXTR", "format": "png"}: the pages as PNG, JPEG, BMP or DDS files
// or "RAW " blocks ("png", "jpeg", "bmp", "dds", "dxt1", "dxt3", "dxt5",
// "raw"); "raw": true is "format": "raw". {"tag": "TXTR", "files": ["a.tga"]}:
// each page is a file as it is, made by another program, one for each page.
void PageChunk(GameWriter& game, json_object* c) {
  try {
    // Given files take precedence: the function returns after writing them, and "format" and "raw"
    // are not read.
    if (json_object* list = Member(c, "files")) {
      if (!json_object_is_type(list, json_type_array)) throw RecipeError("\"files\" is a list of file names");
      std::vector<std::vector<uint8_t>> files;
      for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* name = json_object_array_get_idx(list, i);
        if (!name || !json_object_is_type(name, json_type_string)) throw RecipeError("a page file is a name");
        files.push_back(ReadRecipeFile(json_object_get_string(name)));
      }
      g_packer->WritePageFiles(game, files);
      return;
    }
    // An explicit "format" wins over "raw": true, and with neither the pages are PNG files. The
    // fallback is worked out in either case, so "raw" has to be true or false even beside a
    // "format".
    g_packer->WritePages(game, PageFormatNamed(Str(c, "format", Bool(c, "raw", false) ? "raw" : "png")));
  } catch (const std::runtime_error& e) {
    // RecipeError is itself a runtime_error, so those thrown in the block above also pass through
    // here; they leave with their text unchanged.
    throw RecipeError(e.what());
  }
}

using ChunkBuilder = std::function<void(GameWriter&, json_object*)>;

// Chunk kinds that the recipe describes by their fields rather than bytes.
std::map<std::string, ChunkBuilder>& Builders() {
  // Made on the first call and kept for the life of the program. A tag that is not in the map is
  // still accepted, with its body given as bytes, so an entry here is needed just to describe a
  // chunk by its fields.
  static std::map<std::string, ChunkBuilder> builders = {
      {"GEN8", HeaderChunk},
      {"OBJT", ObjectChunk},
      {"CODE", CodeChunkFromRecipe},
      {"SCPT", ScriptChunkFromRecipe},
      {"ROOM", RoomChunk},
      {"TMLN", TimeLineChunk},
      {"PATH", PathChunk},
      {"SHDR", ShaderChunk},
      {"EXTN", ExtensionChunk},
      {"OPTN", OptionsChunk},
      {"SOND", SoundChunk},
      {"AUDO", AudioChunk},
      {"AGRP", AudioGroupChunk},
      {"SPRT", SpriteChunk},
      {"BGND", BackgroundChunk},
      {"FONT", FontChunk},
      {"TPAG", PageEntryChunk},
      {"TXTR", PageChunk},
  };
  return builders;
}

}  // namespace

// For callers that want the container alone. File names are taken from the working directory, and
// audio group files are still built, so errors in them count, but the result is dropped.
bool BuildFromRecipe(const std::string& recipeText, std::vector<uint8_t>& out, std::string& error) {
  std::vector<RecipeFile> files;
  return BuildFromRecipe(recipeText, ".", out, files, error);
}

// On failure it returns false with the reason in error, and out and files must not be used: audio
// groups are read after out has been assigned, so an error there leaves a finished container
// behind. On success error is not touched.
bool BuildFromRecipe(const std::string& recipeText, const std::string& folder, std::vector<uint8_t>& out,
                     std::vector<RecipeFile>& files, std::string& error) {
  // Set before a builder runs, because they find their files through this global. An empty folder
  // has to become "." since names are joined with a "/": "a.wav" would otherwise turn into
  // "/a.wav".
  g_recipeFolder = folder.empty() ? "." : folder;
  json_tokener* tok = json_tokener_new();
  json_object* root = json_tokener_parse_ex(tok, recipeText.c_str(), static_cast<int>(recipeText.size()));
  // The error code is kept in the tokener, so it has to be read before the tokener is freed.
  const json_tokener_error parseError = json_tokener_get_error(tok);
  json_tokener_free(tok);
  // A text that is cut short leaves the parser waiting for more. That state is
  // json_tokener_continue, which is not success, so it is reported here as well.
  if (!root || parseError != json_tokener_success) {
    error = std::string("the recipe is not valid JSON: ") + json_tokener_error_desc(parseError);
    if (root) json_object_put(root);
    return false;
  }
  try {
    json_object* chunks = Member(root, "chunks");
    if (!chunks || !json_object_is_type(chunks, json_type_array)) throw RecipeError("the recipe needs a list \"chunks\"");
    GameWriter game;
    TexturePacker packer;
    // Points at a local of this block, which is why both ways out of it set the pointer back to
    // null.
    g_packer = &packer;
    // The name is not used again below, but it keeps the object alive until the block ends; a
    // temporary would be gone before the first chunk is built.
    RecipeCode code(root);
    for (size_t i = 0; i < json_object_array_length(chunks); ++i) {
      json_object* c = json_object_array_get_idx(chunks, i);
      if (!json_object_is_type(c, json_type_object)) throw RecipeError("each chunk must be an object");
      const std::string tag = Str(c, "tag", "");
      if (tag.size() != 4) throw RecipeError("chunk " + std::to_string(i) + ": \"tag\" must have four letters");
      auto it = Builders().find(tag);
      // A "hex" or "text" member overrides the builder, so the recipe can spell out the bytes of a
      // known chunk such as OPTN, whether to test an odd layout or to reach fields that its
      // builder does not read.
      if (it != Builders().end() && !Member(c, "hex") && !Member(c, "text")) {
        it->second(game, c);
      } else {
        RawChunk(game, tag, c);
      }
    }
    // Images the recipe packed nowhere go on pages at its end.
    if (!packer.empty() && !packer.written()) {
      // A recipe may have a TPAG without a TXTR. Its entries are in the container already, so just
      // the pages are to be added. The search goes by tag, so a TPAG given as bytes counts too.
      bool entries = false;
      for (size_t i = 0; i < json_object_array_length(chunks); ++i) {
        if (Str(json_object_array_get_idx(chunks, i), "tag", "") == "TPAG") entries = true;
      }
      if (!entries) packer.WritePageEntries(game, 256);
      packer.WritePages(game, false);
    }
    out = game.Build();
    // Cleared here so that entries from an earlier call do not mix with those of this build.
    files.clear();
    AudioGroupFiles(root, files);
    g_packer = nullptr;
  } catch (const std::exception& e) {
    // The packer was destroyed when the exception left the try block, so the pointer is already
    // stale at this point.
    g_packer = nullptr;
    error = e.what();
    json_object_put(root);
    return false;
  }
  // Releases the whole tree, and with it what Member and the list readers handed out. Builders
  // therefore have to copy what they want to keep, as they do with texts.
  json_object_put(root);
  return true;
}

}  // namespace mkgame
