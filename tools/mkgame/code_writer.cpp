/*
 * Assembles a game's code entries and writes them with their variable, function and script tables
 * as the CODE, VARI, FUNC and SCPT chunks. WriteCode first assembles all entries, renumbers
 * opcodes for versions below 15 and fixes where the words will lie; it then groups the references,
 * links each group into a chain through the operands, and only after that writes. The functions
 * that take a JSON chunk turn it into entries for WriteCode and WriteScripts. They read the
 * version, the mode and the code names from state that a RecipeCode object fills, so that object
 * has to be alive while they run.
 */
#include "mkgame/code_writer.h"

#include <json-c/json.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "asm/assembler.h"
#include "vm/builtin_variables.h"

namespace mkgame {
namespace {

constexpr int kNewLayoutVersion = 15;

// Strings go to the container's pool; names stay for the loader to resolve.
class PoolResolver : public qzasm::Resolver {
 public:
  explicit PoolResolver(GameWriter& game) : game_(game) {}
  uint32_t String(const std::string& text) override { return game_.StringIndex(text); }

 private:
  GameWriter& game_;
};

const std::set<std::string>& BuiltinNames() {
  static const std::set<std::string> names = {
#define QZ_NAME_RW(name, getter, setter) name,
#define QZ_NAME_RO(name, getter) name,
      QZ_INSTANCE_BLOCK_VARIABLES(QZ_NAME_RW, QZ_NAME_RO) QZ_GLOBAL_BLOCK_VARIABLES(QZ_NAME_RW, QZ_NAME_RO)
      // The platform's own, added at start with the global block.
      "os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height",
#undef QZ_NAME_RW
#undef QZ_NAME_RO
  };
  return names;
}

// References of these three kinds share the code entry's list of local names, and WriteCode
// records them all as kScopeLocal.
bool IsLocalScope(int32_t kind) { return kind == qzasm::kScopeLocal || kind == -8 || kind == -12; }

// One VARI entry: a name with its kind and index, and every reference to it
// (chunk positions of instruction words, ascending).
struct VariableGroup {
  std::string name;
  int32_t kind;
  int32_t index;
  std::vector<uint32_t> positions;
};

struct FunctionGroup {
  std::string name;
  std::vector<uint32_t> positions;
};

struct CodeLocals {
  std::string codeName;
  std::vector<std::string> names;
};

void PutU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = (v >> (8 * i)) & 0xFF;
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, uint32_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Links the references of a chain: each operand holds the distance to the next.
void LinkChain(std::vector<uint8_t>& blob, uint32_t blobStart, const std::vector<uint32_t>& positions,
               uint32_t mask) {
  for (size_t k = 0; k < positions.size(); ++k) {
    const uint32_t distance = k + 1 < positions.size() ? positions[k + 1] - positions[k] : 0;
    // The operand is the word after the instruction. Positions 100, 140 and 200 give operands 40,
    // 60 and 0, and the 0 ends the chain. Positions must ascend, or the unsigned difference would
    // wrap; operand bits outside mask are kept.
    const uint32_t at = positions[k] - blobStart + 4;
    PutU32(blob, at, (GetU32(blob, at) & ~mask) | (distance & mask));
  }
}

// Old code numbers its opcodes differently: the old opcode of each slot, or
// -1 where old code has none.
constexpr int8_t kOldOpcodeOfSlot[32] = {0,  -1, -1, -1, -1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                         12, 13, 14, 15, 16, 17, 23, 24, 25, 26, 27, 28, 29, 30, -1, 31};

// Rewrites opcodes in place and never changes a length, so the offsets the assembler gave for
// references stay valid. It has to step over the operands, or their bytes would be read as
// instructions.
void RenumberForOldCode(std::vector<uint8_t>& bytes, const std::string& name) {
  for (uint32_t pc = 0; pc + 4 <= bytes.size();) {
    const uint32_t word = GetU32(bytes, pc);
    const uint32_t slot = (word >> 24) & 0x1F;
    int old = kOldOpcodeOfSlot[slot];
    if (old < 0) throw std::runtime_error("code entry \"" + name + "\": an instruction at " + std::to_string(pc) +
                                          " has no form before bytecode version 15");
    // A comparison's old opcode names its relation.
    if (slot == 21) old = 16 + static_cast<int>((word >> 8) & 0xF);
    // Replaces the low five bits of the top byte and keeps its upper three, which include the
    // operand flag tested below. For a comparison, relation 1 has given opcode 17 and relation 6
    // gives 22, the numbers the table leaves free before 23.
    PutU32(bytes, pc, (word & 0xE0FFFFFFu) | static_cast<uint32_t>(old) << 24);
    pc += 4;
    if (word & 0x40000000u) {
      // Operand bytes by the type in bits 16 to 19: 8 for types 0 and 3, 4 for types 1, 2, 4, 5
      // and 6, and none for the rest.
      static const uint8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      pc += kSizes[(word >> 16) & 0xF];
    }
  }
}

}  // namespace

// Throws std::runtime_error with the entry's name when assembling or renumbering fails. That
// happens before a chunk is begun, though strings may already have been given to the game's pool.
void WriteCode(GameWriter& game, const std::vector<CodeEntry>& entries, int version, bool javaScriptMode) {
  const bool newLayout = version >= kNewLayoutVersion;
  PoolResolver resolver(game);
  std::vector<qzasm::Program> programs(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string error;
    if (!qzasm::Assemble(entries[i].assembly, resolver, &programs[i], &error)) {
      throw std::runtime_error("code entry \"" + entries[i].name + "\": " + error);
    }
    if (!newLayout) RenumberForOldCode(programs[i].bytes, entries[i].name);
  }

  // Where each code's words lie in the CODE chunk.
  const uint32_t count = static_cast<uint32_t>(entries.size());
  std::vector<uint32_t> wordsAt(count);
  std::vector<uint8_t> blob;
  // A count and one pointer per entry come first. With two entries of 12 and 20 bytes, blobStart
  // is 12; the new layout puts their words at 12 and 24, the old one at 20 and 40, since there
  // each entry's words follow its 8-byte header of name and length.
  uint32_t blobStart = 4 + 4 * count;
  if (newLayout) {
    for (uint32_t i = 0; i < count; ++i) {
      wordsAt[i] = blobStart + static_cast<uint32_t>(blob.size());
      blob.insert(blob.end(), programs[i].bytes.begin(), programs[i].bytes.end());
    }
  } else {
    uint32_t at = blobStart;
    for (uint32_t i = 0; i < count; ++i) {
      wordsAt[i] = at + 8;
      at += 8 + static_cast<uint32_t>(programs[i].bytes.size());
    }
  }

  // Group the references into VARI and FUNC entries.
  std::vector<VariableGroup> variables;
  std::map<std::tuple<std::string, int32_t, int32_t>, size_t> variableIndex;
  std::vector<FunctionGroup> functions;
  std::map<std::string, size_t> functionIndex;
  std::vector<CodeLocals> locals(count);
  int32_t globals = 0, instances = 0;
  if (javaScriptMode && newLayout) {
    // The two slots the object runtime keeps for itself, named so that the
    // loader counts them.
    for (const char* reserved : {"prototype", "[[ElementStore]]"}) {
      // The key holds index -1, as for other instance variables, so code that uses one of these
      // names joins this group. They are entered first and so take slots 0 and 1.
      variableIndex.emplace(std::make_tuple(std::string(reserved), qzasm::kScopeSelf, -1), variables.size());
      variables.push_back(VariableGroup{reserved, qzasm::kScopeSelf, instances++, {}});
    }
  }
  uint32_t mostLocals = 0;
  for (uint32_t i = 0; i < count; ++i) {
    locals[i].codeName = entries[i].name;
    for (const qzasm::Reference& r : programs[i].variables) {
      int32_t kind, index;
      if (IsLocalScope(r.kind)) {
        auto& names = locals[i].names;
        auto it = std::find(names.begin(), names.end(), r.name);
        // A local's index is the place of its first use in this entry. Locals with the same name
        // and index in different entries end up in one group.
        index = static_cast<int32_t>(it - names.begin());
        if (it == names.end()) names.push_back(r.name);
        kind = qzasm::kScopeLocal;
      } else if (BuiltinNames().count(r.name)) {
        // Tested before the global scope, so a built-in name is filed under self with index -6
        // even when the code calls it global. A local of the same name has already been taken by
        // the branch above.
        kind = qzasm::kScopeSelf;
        index = -6;
      } else if (r.kind == qzasm::kScopeGlobal) {
        kind = qzasm::kScopeGlobal;
        index = -1;
      } else {
        kind = qzasm::kScopeSelf;
        index = -1;
      }
      // Old code knows names only.
      if (!newLayout) kind = 0, index = 0;
      // The key is made before a slot number is given and keeps its -1, so later references to the
      // name still find the group; a key with the slot number would not match them. Globals and
      // instance variables are numbered separately.
      auto key = std::make_tuple(r.name, kind, index);
      auto found = variableIndex.find(key);
      if (found == variableIndex.end()) {
        if (newLayout && index == -1) index = kind == qzasm::kScopeGlobal ? globals++ : instances++;
        found = variableIndex.emplace(key, variables.size()).first;
        variables.push_back(VariableGroup{r.name, kind, index, {}});
      }
      variables[found->second].positions.push_back(wordsAt[i] + r.offset);
    }
    mostLocals = std::max(mostLocals, static_cast<uint32_t>(locals[i].names.size()));
    for (const qzasm::Reference& r : programs[i].functions) {
      auto found = functionIndex.find(r.name);
      if (found == functionIndex.end()) {
        found = functionIndex.emplace(r.name, functions.size()).first;
        functions.push_back(FunctionGroup{r.name, {}});
      }
      functions[found->second].positions.push_back(wordsAt[i] + r.offset);
    }
  }

  // Link the chains inside the code.
  auto patch = [&](const std::vector<uint32_t>& positions, uint32_t mask) {
    if (newLayout) {
      LinkChain(blob, blobStart, positions, mask);
      return;
    }
    // Old layout: each code's words follow its entry header.
    for (size_t k = 0; k < positions.size(); ++k) {
      // A chain runs on from one entry into the next, so the distance counts the headers between
      // them; the search below finds the entry whose words hold the position.
      const uint32_t distance = k + 1 < positions.size() ? positions[k + 1] - positions[k] : 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t start = wordsAt[i], end = start + static_cast<uint32_t>(programs[i].bytes.size());
        if (positions[k] >= start && positions[k] < end) {
          const uint32_t at = positions[k] - start + 4;
          PutU32(programs[i].bytes, at, (GetU32(programs[i].bytes, at) & ~mask) | (distance & mask));
        }
      }
    }
  };
  for (const VariableGroup& v : variables) {
    // The mask spares the top four bits of a variable's operand in the new layout and the top
    // three in the old. A function's operand is replaced whole.
    if (!v.positions.empty()) patch(v.positions, newLayout ? 0x0FFFFFFFu : 0x1FFFFFFFu);
  }
  for (const FunctionGroup& f : functions) patch(f.positions, 0xFFFFFFFFu);

  // CODE: the table, then (new layout) the words of every code and the entries.
  ChunkWriter& code = game.Chunk("CODE");
  const int codeChunk = code.Here().chunk;
  code.U32(count);
  for (uint32_t i = 0; i < count; ++i) {
    // New entries follow the words and take 20 bytes each: 4 for the name, 4 for the length, 2 and
    // 2 for the locals and arguments, 4 for the offset and 4 for the closing zero. A change to the
    // fields written below has to change this 20 too.
    const uint32_t entryAt =
        newLayout ? blobStart + static_cast<uint32_t>(blob.size()) + 20 * i : wordsAt[i] - 8;
    code.Ref(Label{codeChunk, entryAt});
  }
  if (newLayout) {
    code.Bytes(blob.data(), blob.size());
    for (uint32_t i = 0; i < count; ++i) {
      code.StringRef(entries[i].name);
      code.U32(static_cast<uint32_t>(programs[i].bytes.size()));
      code.U16(static_cast<uint16_t>(locals[i].names.size()));
      code.U16(entries[i].arguments);
      // The offset runs from this field back to the words, so it is negative. With two entries of
      // 12 and 20 bytes, the first entry starts at 44 and this field lies at 56; its words at 12
      // give -44.
      code.I32(static_cast<int32_t>(wordsAt[i]) - static_cast<int32_t>(code.size()));
      code.U32(0);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      code.StringRef(entries[i].name);
      code.U32(static_cast<uint32_t>(programs[i].bytes.size()));
      code.Bytes(programs[i].bytes.data(), programs[i].bytes.size());
    }
  }

  // VARI.
  ChunkWriter& vari = game.Chunk("VARI");
  if (newLayout) {
    vari.U32(static_cast<uint32_t>(globals));
    vari.U32(static_cast<uint32_t>(instances));
    vari.U32(mostLocals);
  }
  for (const VariableGroup& v : variables) {
    vari.StringRef(v.name);
    if (newLayout) {
      vari.I32(v.kind);
      vari.I32(v.index);
    }
    vari.U32(static_cast<uint32_t>(v.positions.size()));
    // The reserved names can be without references, and front() of an empty list would be
    // undefined, so a 0 takes the place of the position.
    if (v.positions.empty()) {
      vari.U32(0);
    } else {
      vari.Ref(Label{codeChunk, v.positions.front()});
    }
  }

  // FUNC, with the names of every code's locals after it in the new layout.
  ChunkWriter& func = game.Chunk("FUNC");
  if (newLayout) func.U32(static_cast<uint32_t>(functions.size()));
  for (const FunctionGroup& f : functions) {
    func.StringRef(f.name);
    func.U32(static_cast<uint32_t>(f.positions.size()));
    func.Ref(Label{codeChunk, f.positions.front()});
  }
  if (newLayout) {
    func.U32(count);
    for (const CodeLocals& l : locals) {
      func.U32(static_cast<uint32_t>(l.names.size()));
      func.StringRef(l.codeName);
      for (uint32_t k = 0; k < l.names.size(); ++k) {
        func.U32(k);
        func.StringRef(l.names[k]);
      }
    }
  }
}

void WriteScripts(GameWriter& game, const std::vector<ScriptEntry>& scripts) {
  ChunkWriter& c = game.Chunk("SCPT");
  const int chunk = c.Here().chunk;
  const uint32_t count = static_cast<uint32_t>(scripts.size());
  c.U32(count);
  // Absent scripts keep a 0 in the table so that those after them keep their index. With three
  // scripts and the middle one absent, the table holds 16, 0 and 24.
  uint32_t entryAt = 4 + 4 * count;
  for (const ScriptEntry& s : scripts) {
    if (s.present) {
      c.Ref(Label{chunk, entryAt});
      entryAt += 8;
    } else {
      c.U32(0);
    }
  }
  for (const ScriptEntry& s : scripts) {
    if (!s.present) continue;
    c.StringRef(s.name);
    c.U32(s.code);
  }
}

namespace {

struct RecipeState {
  int version = kNewLayoutVersion;
  bool javaScriptMode = false;
  std::vector<std::string> codeNames;
};
// Set by RecipeCode's constructor and cleared by its destructor, so one such object may exist at a
// time.
RecipeState* g_recipe = nullptr;

// Gives null for a missing key and for a JSON null alike. The object returned still belongs to obj
// and must not be released.
json_object* CodeWriterMember(json_object* obj, const char* key) {
  json_object* v = nullptr;
  return obj && json_object_object_get_ex(obj, key, &v) ? v : nullptr;
}

std::string Text(json_object* obj, const char* key, const std::string& what) {
  json_object* v = CodeWriterMember(obj, key);
  if (!v || !json_object_is_type(v, json_type_string)) throw std::runtime_error(what + ": \"" + key + "\" must be a text");
  return json_object_get_string(v);
}

}  // namespace

// Reads ahead through all chunks, so that a script can name a code entry wherever CODE stands in
// the recipe. A chunk without a text tag is skipped without an error.
RecipeCode::RecipeCode(json_object* root) {
  g_recipe = new RecipeState;
  json_object* chunks = CodeWriterMember(root, "chunks");
  if (!chunks || !json_object_is_type(chunks, json_type_array)) return;
  for (size_t i = 0; i < json_object_array_length(chunks); ++i) {
    json_object* c = json_object_array_get_idx(chunks, i);
    json_object* tag = CodeWriterMember(c, "tag");
    if (!tag || !json_object_is_type(tag, json_type_string)) continue;
    const std::string t = json_object_get_string(tag);
    if (t == "GEN8") {
      if (json_object* v = CodeWriterMember(c, "version")) g_recipe->version = static_cast<int>(json_object_get_int64(v));
      if (json_object* f = CodeWriterMember(c, "flags")) g_recipe->javaScriptMode = (json_object_get_int64(f) & 0x8000) != 0;
    } else if (t == "CODE") {
      json_object* list = CodeWriterMember(c, "entries");
      for (size_t k = 0; list && json_object_is_type(list, json_type_array) && k < json_object_array_length(list);
           ++k) {
        json_object* name = CodeWriterMember(json_object_array_get_idx(list, k), "name");
        // An entry without a proper name still takes a place, because the position in codeNames is
        // the code index.
        g_recipe->codeNames.push_back(name && json_object_is_type(name, json_type_string)
                                          ? json_object_get_string(name) : "");
      }
    }
  }
}

RecipeCode::~RecipeCode() {
  delete g_recipe;
  g_recipe = nullptr;
}

void CodeChunkFromRecipe(GameWriter& game, json_object* chunk) {
  json_object* list = CodeWriterMember(chunk, "entries");
  if (!list || !json_object_is_type(list, json_type_array)) throw std::runtime_error("CODE needs a list \"entries\"");
  std::vector<CodeEntry> entries;
  for (size_t k = 0; k < json_object_array_length(list); ++k) {
    json_object* e = json_object_array_get_idx(list, k);
    const std::string what = "code entry " + std::to_string(k);
    CodeEntry entry;
    entry.name = Text(e, "name", what);
    entry.assembly = Text(e, "asm", what);
    if (json_object* a = CodeWriterMember(e, "arguments")) entry.arguments = static_cast<uint16_t>(json_object_get_int64(a));
    entries.push_back(entry);
  }
  WriteCode(game, entries, g_recipe ? g_recipe->version : kNewLayoutVersion, g_recipe && g_recipe->javaScriptMode);
}

void ScriptChunkFromRecipe(GameWriter& game, json_object* chunk) {
  json_object* list = CodeWriterMember(chunk, "scripts");
  if (!list || !json_object_is_type(list, json_type_array)) throw std::runtime_error("SCPT needs a list \"scripts\"");
  std::vector<ScriptEntry> scripts;
  for (size_t k = 0; k < json_object_array_length(list); ++k) {
    json_object* s = json_object_array_get_idx(list, k);
    ScriptEntry entry;
    // A JSON null comes back as a null pointer: it marks an absent script and still takes an
    // index.
    if (!s) {
      entry.present = false;
      scripts.push_back(entry);
      continue;
    }
    const std::string what = "script " + std::to_string(k);
    entry.name = Text(s, "name", what);
    json_object* code = CodeWriterMember(s, "code");
    // A number is stored as given. A name becomes the index of the first entry that has it, and an
    // unknown name throws.
    if (code && json_object_is_type(code, json_type_int)) {
      entry.code = static_cast<uint32_t>(json_object_get_int64(code));
    } else if (code && json_object_is_type(code, json_type_string)) {
      const std::string name = json_object_get_string(code);
      const std::vector<std::string>& names = g_recipe ? g_recipe->codeNames : std::vector<std::string>{};
      auto it = std::find(names.begin(), names.end(), name);
      if (it == names.end()) throw std::runtime_error(what + ": no code entry \"" + name + "\"");
      entry.code = static_cast<uint32_t>(it - names.begin());
    } else {
      throw std::runtime_error(what + ": \"code\" must be a code index or a code entry's name");
    }
    scripts.push_back(entry);
  }
  WriteScripts(game, scripts);
}

}  // namespace mkgame
