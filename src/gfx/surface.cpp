/*
 * Keeps surfaces in a map from id to texture and size, and a stack of the drawing state that each
 * stage 0 target replaces. Surface_SetTarget saves viewport, view, culling flag and target ids
 * before switching to the surface, and Surface_PopTarget puts them back, so the calls must pair
 * up. Creating, releasing and resizing change the texture behind an id, and the application
 * surface's size is mirrored in g_runState. The drawing functions look up the texture and hand it
 * to the Texture_Draw calls.
 */
#include "gfx/surface.h"

#include <map>
#include <vector>

#include "gfx/gui.h"
#include "gfx/matrix.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/textured_quad.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "platform/gl_device.h"
#include "world/error_report.h"
#include "world/run_state.h"

namespace {

constexpr int kStateStackSize = 36;
constexpr float kDegreesToRadians = static_cast<float>(3.14159265358979323846 / 180.0);

std::map<int, Surface> g_surfaces;
int g_nextId = 0;
// Surface id on each stage, -1 for none. Surface_ReleaseTexture searches it to learn whether a
// surface is in use as a target.
int g_targets[kRenderTargetSlots] = {-1, -1, -1, -1};

struct SavedState {
  int viewport[4];
  int view[4];
  float angle;
  bool skipCulling;
  int targets[kRenderTargetSlots];
};
std::vector<SavedState> g_surfaceStack;

ApplicationSurfaceState& App() { return g_runState.applicationSurface; }
// The first test covers the time when no application surface is set: App().id then holds the
// marker kApplicationSurfaceId, which must match no surface.
bool IsApp(int id) { return App().id != kApplicationSurfaceId && static_cast<int>(App().id) == id; }

int TextureOf(int id) {
  const Surface* s = Surface_Find(id);
  return s ? s->texture : -1;
}

int SurfaceTrunc(float v) {
  // Written as a negated range so that NaN also fails and gives 0; casting such values to int
  // would be undefined.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int>(v);
}

}  // namespace

// The pointer goes into a std::map node, so adding surfaces leaves it valid, but erasing this id
// or clearing the map does not.
Surface* Surface_Find(int id) {
  auto found = g_surfaces.find(id);
  return found == g_surfaces.end() ? nullptr : &found->second;
}

bool Surface_Exists(int id) { return Surface_Find(id) != nullptr; }

int Surface_GetWidth(int id) {
  // Answered from the run state and not the map, so the application surface has a size even while
  // its map entry is gone.
  if (IsApp(id)) return App().width;
  const Surface* s = Surface_Find(id);
  return s ? s->width : -1;
}

int Surface_GetHeight(int id) {
  if (IsApp(id)) return App().height;
  const Surface* s = Surface_Find(id);
  return s ? s->height : -1;
}

int Surface_GetTexture(int id) { return TextureOf(id); }

int Surface_NextId() { return g_nextId; }

int Surface_Create(int width, int height, int id) {
  // A negative id asks for a new surface; any other id must already exist and has its texture and
  // size refilled.
  if (id < 0) {
    id = g_nextId;
    while (g_surfaces.count(id)) ++id;
    // Moves past the id just given, so a freed id is not handed out again at once.
    g_nextId = id + 1;
    g_surfaces[id] = Surface{id, -1, 0, 0};
  } else if (!Surface_Exists(id)) {
    return -1;
  }
  Surface& s = g_surfaces[id];
  // Overwrites the texture id without freeing it. A caller passing an existing id must release the
  // old texture first, as Surface_Resize does.
  s.texture = Texture_Create(width, height, true);
  s.width = width;
  s.height = height;
  if (s.texture < 0) {
    if (IsApp(id)) {
      App().width = App().height = 1;
    }
    // Ends the life of s, and means a failed resize removes the surface altogether.
    g_surfaces.erase(id);
    return -1;
  }
  if (IsApp(id)) {
    App().width = width;
    App().height = height;
  }
  return id;
}

Surface* Surface_ReleaseTexture(int id) {
  Surface* s = Surface_Find(id);
  if (!s) return nullptr;
  for (int slot = 0; slot < kRenderTargetSlots; ++slot) {
    if (g_targets[slot] == id) {
      // The target is popped before the texture is freed, so it is not freed while bound. The
      // search stops here because the pop has rewritten g_targets.
      Surface_PopTarget();
      break;
    }
  }
  Texture_Free(s->texture);
  s->texture = -1;
  return s;
}

void Surface_Free(int id, bool force) {
  // The application surface goes only when forced; otherwise the request is quietly ignored.
  if (!Surface_Exists(id) || (IsApp(id) && !force)) return;
  GraphicsFlush();
  Surface_ReleaseTexture(id);
  g_surfaces.erase(id);
}

bool Surface_Resize(int id, int width, int height) {
  // Batched vertices may still use the old texture, so they go out before it is freed.
  GraphicsFlush();
  Surface* s = Surface_ReleaseTexture(id);
  // Stops unknown ids here; a negative one passed on to Surface_Create would make a new surface.
  if (!s) return false;
  s->texture = -1;
  s->width = s->height = 0;
  if (IsApp(id)) App().width = App().height = 1;
  return Surface_Create(width, height, id) >= 0;
}

bool Surface_SetTarget(int stage, int id) {
  if (stage < 0 || stage > 3 || !Device_Exists()) return false;
  GraphicsFlush();
  Surface* s = Surface_Find(id);
  TextureM* texture = s ? Texture_GetTexture(s->texture) : nullptr;
  if (!texture || static_cast<int>(g_surfaceStack.size()) >= kStateStackSize) return false;
  // Stages 1 to 3 save no state and push no level. Their ids in g_targets are put back by the pop
  // that matches an enclosing stage 0 call.
  if (stage != 0) {
    if (!TexturesM_SetRenderTarget(stage, texture)) return false;
    g_targets[stage] = id;
    return true;
  }
  SavedState saved{};
  Graphics_GetViewport(&saved.viewport[0], &saved.viewport[1], &saved.viewport[2], &saved.viewport[3]);
  float view[5];
  Graphics_GetView(view);
  // The view is kept in whole units: an x of 10.75 comes back as 10.
  for (int i = 0; i < 4; ++i) saved.view[i] = SurfaceTrunc(view[i]);
  saved.angle = view[4];
  saved.skipCulling = Graphics_SkipViewCulling;
  for (int i = 0; i < kRenderTargetSlots; ++i) saved.targets[i] = g_targets[i];
  // The state is saved only with a target level to go with it.
  if (!TexturesM_PushRenderTarget()) {
    Error_Show("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
               false);
    return false;
  }
  if (!TexturesM_SetRenderTarget(0, texture)) {
    // Undoes the push so that the device levels and g_surfaceStack stay equally deep; the saved
    // state is stored only once both steps have succeeded.
    TexturesM_PopRenderTarget();
    return false;
  }
  g_surfaceStack.push_back(saved);
  Graphics_SetViewport(0, 0, s->width, s->height);
  Graphics_SetView(0.0f, 0.0f, static_cast<float>(s->width), static_cast<float>(s->height), 0.0f);
  g_targets[0] = id;
  Graphics_MarkMatrixChanged();
  return true;
}

bool Surface_PopTarget() {
  if (!Device_Exists()) return false;
  GraphicsFlush();
  if (!TexturesM_PopRenderTarget()) return false;
  // A device level was popped but no saved state belongs to it, as can happen after
  // Surface_ClearStack, so there is nothing to restore.
  if (g_surfaceStack.empty()) {
    g_targets[0] = -1;
    return false;
  }
  const SavedState saved = g_surfaceStack.back();
  g_surfaceStack.pop_back();
  for (int i = 0; i < kRenderTargetSlots; ++i) g_targets[i] = saved.targets[i];
  Graphics_SkipViewCulling = saved.skipCulling;
  // During GUI drawing the projection is rebuilt by the GUI code, and the saved view is not used.
  if (GUI_IsDrawing()) {
    Graphics_SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    GUI_SetProjection();
  } else {
    Graphics_SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    Graphics_SetView(static_cast<float>(saved.view[0]), static_cast<float>(saved.view[1]),
                     static_cast<float>(saved.view[2]), static_cast<float>(saved.view[3]), saved.angle);
  }
  Graphics_MarkMatrixChanged();
  return true;
}

int Surface_StackDepth() { return static_cast<int>(g_surfaceStack.size()); }

// Forgets the records only; no device level is popped and no viewport or view is restored.
void Surface_ClearStack() {
  g_surfaceStack.clear();
  for (int& t : g_targets) t = -1;
}

int Surface_CurrentTarget(int stage) { return stage >= 0 && stage < kRenderTargetSlots ? g_targets[stage] : -1; }

void Surface_ReleaseAll() {
  std::vector<int> ids;
  for (const auto& entry : g_surfaces) ids.push_back(entry.first);
  for (const int id : ids) Surface_ReleaseTexture(id);
  g_surfaces.clear();
  // With the marker back in place, IsApp matches no id until a new application surface is set.
  App().id = kApplicationSurfaceId;
}

// Unlike Surface_ReleaseAll, this drops the entries without freeing their textures or popping
// targets, and leaves the application surface's id alone.
void SurfaceMap_Clear() {
  g_surfaces.clear();
  g_surfaceStack.clear();
  for (int& t : g_targets) t = -1;
}

void Surface_Draw(int id, float x, float y) {
  if (Surface_Exists(id)) Texture_DrawSimple(TextureOf(id), x, y);
}

void Surface_DrawExt(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha) {
  if (Surface_Exists(id)) {
    // Callers give degrees and the texture code takes radians: 90 becomes about 1.5708.
    Texture_DrawExt(TextureOf(id), 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegreesToRadians, colour, alpha);
  }
}

void Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const Surface* s = Surface_Find(id);
  // The negated tests also turn away NaN, and the size tests prevent division by zero below. A
  // surface 64 wide drawn 160 wide gets a scale of 2.5.
  if (!s || !(width > 0.0f) || !(height > 0.0f) || s->width < 1 || s->height < 1) return;
  Texture_DrawExt(s->texture, 0.0f, 0.0f, x, y, width / static_cast<float>(s->width),
                  height / static_cast<float>(s->height), 0.0f, colour, alpha);
}

bool Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha) {
  // Reports a missing surface and returns false, where the other drawing functions simply draw
  // nothing.
  if (!Surface_Exists(id)) {
    Error_ShowAction("Trying to use non-existing surface.", false);
    return false;
  }
  Texture_DrawPart(TextureOf(id), left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
  return true;
}

void Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (Surface_Exists(id)) {
    Texture_DrawGeneral(TextureOf(id), left, top, width, height, x, y, xscale, yscale, angle * kDegreesToRadians, c1,
                        c2, c3, c4, alpha);
  }
}

void Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float areaLeft,
                       float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  if (Surface_Exists(id)) {
    Texture_DrawTiled(TextureOf(id), 0.0f, 0.0f, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
                      areaHeight, colour, alpha);
  }
}
