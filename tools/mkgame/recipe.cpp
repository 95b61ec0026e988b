#include "mkgame/recipe.h"

#include <json-c/json.h>

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "mkgame/game_writer.h"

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

using ChunkBuilder = std::function<void(GameWriter&, json_object*)>;

// Chunk kinds that the recipe describes by their fields rather than bytes.
std::map<std::string, ChunkBuilder>& Builders() {
  static std::map<std::string, ChunkBuilder> builders = {
      {"GEN8", HeaderChunk},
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
