// Feeds arbitrary bytes to the vector sprite reader and walks what it kept:
// every triangle and fringe index must name a vertex it holds and every
// display item a shape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "draw/vector_sprite.h"

namespace {

void CheckIndices(const std::vector<uint16_t>& indices, size_t limit) {
  for (uint16_t i : indices) {
    // An index equal to the limit is already one past the end; with no vertices, only an empty
    // list passes.
    if (i >= limit) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VectorData v;
  std::string error;
  if (!VectorData_Read(data, size, &v, &error)) {
    // A refused read must give a message and leave no items behind.
    if (error.empty() || !v.items.empty()) __builtin_trap();
    return 0;
  }
  for (const VectorItem& item : v.items) {
    // A bitmap may have no pixels at all, but otherwise needs exactly width times height of them.
    if (item.kind == kVectorItemBitmap && !item.pixels.empty() &&
        item.pixels.size() != static_cast<size_t>(item.width) * static_cast<size_t>(item.height)) {
      __builtin_trap();
    }
    for (const VectorStyleGroup& g : item.groups) {
      for (const VectorSubshape& s : g.subshapes) {
        // Only the upper end is tested, so a negative style passes: with two fills, 1 is accepted
        // and 2 traps.
        if (s.fillStyle >= static_cast<int32_t>(g.fills.size()) ||
            s.lineStyle >= static_cast<int32_t>(g.lineColours.size())) {
          __builtin_trap();
        }
        CheckIndices(s.fillTriangles, s.fillVertices.size());
        CheckIndices(s.lineTriangles, s.lineVertices.size());
        // Fringe edges index the fringe vectors, a separate list from the vertices the triangles
        // use.
        CheckIndices(s.fillFringeEdges, s.fillFringeVectors.size());
        CheckIndices(s.lineFringeEdges, s.lineFringeVectors.size());
      }
      for (const auto& f : g.fills) {
        // The input's length picks the position, 0 to 299: 310 bytes ask for 10. Null fills are
        // skipped.
        if (f && f->kind == kVectorFillGradient) (void)VectorGradient_ColourAt(*f, static_cast<int32_t>(size % 300));
      }
    }
  }
  for (const VectorFrame& f : v.timeline.frames) {
    for (const VectorDisplayItem& d : f.items) {
      // The range test comes first, so the kind is read only for an item that exists.
      if (d.item >= v.items.size() || v.items[d.item].kind != kVectorItemShape) __builtin_trap();
    }
  }
  return 0;
}
