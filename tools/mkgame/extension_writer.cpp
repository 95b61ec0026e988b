/*
 * Writes the EXTN chunk as nested tables: packages, then each package's files, then each file's
 * functions. At every level a count and a row of zero words go out first, and a word becomes a
 * reference when its record begins, so records lie depth first behind their tables. One chunk
 * reference serves the whole run, which holds because no other chunk is added meanwhile.
 */
#include "mkgame/extension_writer.h"

namespace mkgame {

namespace {

// An empty text is written as no text (offset 0).
void TextOrNone(ChunkWriter& c, const std::string& text) {
  if (text.empty()) {
    c.U32(0);
  } else {
    c.StringRef(text);
  }
}

// Writes a placeholder per record and returns where the first one is.
uint32_t Placeholders(ChunkWriter& c, size_t count) {
  const uint32_t at = c.size();
  c.U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) c.U32(0);
  // Steps over the count word: with the count at 8, the first slot is at 12.
  return at + 4;
}

}  // namespace

void WriteExtensions(GameWriter& game, const std::vector<ExtensionPackageFields>& packages) {
  ChunkWriter& c = game.Chunk("EXTN");
  const uint32_t packageSlots = Placeholders(c, packages.size());
  for (size_t p = 0; p < packages.size(); ++p) {
    const ExtensionPackageFields& package = packages[p];
    // The slot stays zero, so later packages keep their indices.
    if (!package.present) continue;
    c.PatchRef(packageSlots + 4 * static_cast<uint32_t>(p), c.Here());
    TextOrNone(c, package.name);
    TextOrNone(c, package.secondText);
    TextOrNone(c, package.thirdText);
    const uint32_t fileSlots = Placeholders(c, package.files.size());
    for (size_t f = 0; f < package.files.size(); ++f) {
      const ExtensionFileFields& file = package.files[f];
      if (!file.present) continue;
      c.PatchRef(fileSlots + 4 * static_cast<uint32_t>(f), c.Here());
      TextOrNone(c, file.fileName);
      TextOrNone(c, file.finalFunction);
      TextOrNone(c, file.initFunction);
      c.I32(file.kind);
      const uint32_t functionSlots = Placeholders(c, file.functions.size());
      for (size_t n = 0; n < file.functions.size(); ++n) {
        const ExtensionFunctionFields& fn = file.functions[n];
        c.PatchRef(functionSlots + 4 * static_cast<uint32_t>(n), c.Here());
        TextOrNone(c, fn.name);
        c.I32(fn.id);
        c.I32(fn.kind);
        c.I32(fn.returnType);
        TextOrNone(c, fn.externalName);
        c.I32(static_cast<int32_t>(fn.argumentTypes.size()));
        for (int32_t type : fn.argumentTypes) c.I32(type);
      }
    }
  }
}

}  // namespace mkgame
