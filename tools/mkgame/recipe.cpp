#include "mkgame/recipe.h"

#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"

namespace mkgame {
namespace {

struct RecipeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

json_object* Member(json_object* obj, const char* key) {
  json_object* v = nullptr;
  return json_object_object_get_ex(obj, key, &v) ? v : nullptr;
}

std::string Str(json_object* obj, const char* key, const std::string& fallback) {
  json_object* v = Member(obj, key);
  if (!v) return fallback;
  if (!json_object_is_type(v, json_type_string)) throw RecipeError(std::string("\"") + key + "\" must be a text");
  return json_object_get_string(v);
}

int64_t Int(json_object* obj, const char* key, int64_t fallback) {
  json_object* v = Member(obj, key);
  if (!v) return fallback;
  if (!json_object_is_type(v, json_type_int)) throw RecipeError(std::string("\"") + key + "\" must be a whole number");
  return json_object_get_int64(v);
}

bool Bool(json_object* obj, const char* key, bool fallback) {
  json_object* v = Member(obj, key);
  if (!v) return fallback;
  if (!json_object_is_type(v, json_type_boolean)) throw RecipeError(std::string("\"") + key + "\" must be true or false");
  return json_object_get_boolean(v);
}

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
  if (digits.size() % 2) throw RecipeError("\"hex\" must have an even number of digits");
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int hi = nibble(digits[i]), lo = nibble(digits[i + 1]);
    if (hi < 0 || lo < 0) throw RecipeError("\"hex\" holds a character that is no hexadecimal digit");
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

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

// A chunk whose body is given as bytes: {"tag": "DAFL", "hex": "01 02"} or
// {"tag": "HELP", "text": "..."}; neither gives an empty chunk.
void RawChunk(GameWriter& game, const std::string& tag, json_object* c) {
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
  auto code = [&](json_object* c, uint32_t subtype) {
    if (!json_object_is_type(c, json_type_int)) throw RecipeError(what + ": a code index must be a whole number");
    out.push_back(ObjectEvent{subtype, static_cast<int32_t>(json_object_get_int64(c))});
  };
  if (json_object_is_type(v, json_type_int)) {
    code(v, 0);
  } else if (json_object_is_type(v, json_type_array)) {
    for (size_t i = 0; i < json_object_array_length(v); ++i) {
      if (json_object* c = json_object_array_get_idx(v, i)) code(c, static_cast<uint32_t>(i));
    }
  } else if (json_object_is_type(v, json_type_object)) {
    json_object_object_foreach(v, key, c) {
      char* end = nullptr;
      const unsigned long subtype = std::strtoul(key, &end, 10);
      if (!*key || *end) throw RecipeError(what + ": \"" + key + "\" is no subtype");
      code(c, static_cast<uint32_t>(subtype));
    }
  } else {
    throw RecipeError(what + " must be a code index, a list or an object");
  }
}

ObjectFields ObjectOf(json_object* o, size_t index) {
  const std::string what = "object " + std::to_string(index);
  ObjectFields f;
  if (!o) {
    f.present = false;
    return f;
  }
  if (!json_object_is_type(o, json_type_object)) throw RecipeError(what + " must be an object or null");
  if (Member(o, "name")) f.name = Str(o, "name", "");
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
      if (!json_object_is_type(p, json_type_array) || json_object_array_length(p) != 2) {
        throw RecipeError(what + ": each point must be a list [x, y]");
      }
      f.points.emplace_back(static_cast<float>(RealOf(json_object_array_get_idx(p, 0), what + ": a point")),
                            static_cast<float>(RealOf(json_object_array_get_idx(p, 1), what + ": a point")));
    }
  }
  static const char* const kTypes[12] = {"create", "destroy", "alarm", "step",     "collision",  "keyboard",
                                         "mouse",  "other",   "draw",  "keypress", "keyrelease", "trigger"};
  if (json_object* events = Member(o, "events")) {
    if (!json_object_is_type(events, json_type_object)) throw RecipeError(what + ": \"events\" must be an object");
    json_object_object_foreach(events, key, v) {
      int type = -1;
      for (int t = 0; t < 12; ++t) {
        if (std::strcmp(key, kTypes[t]) == 0) type = t;
      }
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
  WriteObjects(game, fields, static_cast<int>(Int(c, "version", game.version)));
}

using ChunkBuilder = std::function<void(GameWriter&, json_object*)>;

// Chunk kinds that the recipe describes by their fields rather than bytes.
std::map<std::string, ChunkBuilder>& Builders() {
  static std::map<std::string, ChunkBuilder> builders = {
      {"GEN8", HeaderChunk},
      {"OBJT", ObjectChunk},
      {"CODE", CodeChunkFromRecipe},
      {"SCPT", ScriptChunkFromRecipe},
  };
  return builders;
}

}  // namespace

bool BuildFromRecipe(const std::string& recipeText, std::vector<uint8_t>& out, std::string& error) {
  json_tokener* tok = json_tokener_new();
  json_object* root = json_tokener_parse_ex(tok, recipeText.c_str(), static_cast<int>(recipeText.size()));
  const json_tokener_error parseError = json_tokener_get_error(tok);
  json_tokener_free(tok);
  if (!root || parseError != json_tokener_success) {
    error = std::string("the recipe is not valid JSON: ") + json_tokener_error_desc(parseError);
    if (root) json_object_put(root);
    return false;
  }
  try {
    json_object* chunks = Member(root, "chunks");
    if (!chunks || !json_object_is_type(chunks, json_type_array)) throw RecipeError("the recipe needs a list \"chunks\"");
    GameWriter game;
    RecipeCode code(root);
    for (size_t i = 0; i < json_object_array_length(chunks); ++i) {
      json_object* c = json_object_array_get_idx(chunks, i);
      if (!json_object_is_type(c, json_type_object)) throw RecipeError("each chunk must be an object");
      const std::string tag = Str(c, "tag", "");
      if (tag.size() != 4) throw RecipeError("chunk " + std::to_string(i) + ": \"tag\" must have four letters");
      auto it = Builders().find(tag);
      if (it != Builders().end() && !Member(c, "hex") && !Member(c, "text")) {
        it->second(game, c);
      } else {
        RawChunk(game, tag, c);
      }
    }
    out = game.Build();
  } catch (const std::exception& e) {
    error = e.what();
    json_object_put(root);
    return false;
  }
  json_object_put(root);
  return true;
}

}  // namespace mkgame
