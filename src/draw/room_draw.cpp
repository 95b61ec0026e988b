#include "draw/room_draw.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "draw/background.h"
#include "draw/draw_startup.h"
#include "draw/sprite.h"
#include "core/section_marks.h"
#include "gfx/clear.h"
#include "gfx/display.h"
#include "gfx/gui.h"
#include "gfx/matrix.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view_map.h"
#include "gfx/window.h"
#include "io/input_events.h"
#include "platform/gl_device.h"
#include "world/error_report.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/run_state.h"

CInstance* Sprite_DrawnInstance = nullptr;

namespace {

// Depths past these are drawn at them; particle depths at or below the last
// mean no system is left.
constexpr float kNearestDrawDepth = 11000.0f;
constexpr float kBackgroundDepth = 12000.0f;
constexpr float kForegroundDepth = -12000.0f;
constexpr float kDrawEndDepth = -13000.0f;
constexpr float kNoParticleDepth = -100000000.0f;
constexpr float kParticlesPresent = -1000000000.0f;

constexpr int kProfileDrawRoom = 12;
constexpr int kProfileDrawTheRoom = 13;

bool Drawable(const CInstance* inst) { return inst->visible && !inst->markedForDestruction && !inst->deactivated; }

int Trunc(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int>(v);
}

void DrawInstance(CInstance* inst) {
  if (inst->object && inst->object->HasEvent(EVENT_DRAW, DRAW_NORMAL)) {
    Event_PerformForInstance(inst, inst, EVENT_DRAW, DRAW_NORMAL);
    return;
  }
  CSprite* sprite = Sprite_Get(inst->spriteIndex);
  if (!sprite) return;
  Sprite_DrawnInstance = inst;
  if (inst->imageXScale == 1.0f && inst->imageYScale == 1.0f && inst->imageAngle == 0.0f &&
      inst->imageBlend == 0xFFFFFF && inst->imageAlpha == 1.0f) {
    SpriteDrawSimple(sprite, Trunc(std::floor(inst->imageIndex)), inst->x, inst->y);
  } else {
    SpriteDraw(sprite, Trunc(inst->imageIndex), inst->x, inst->y, inst->imageXScale, inst->imageYScale,
               inst->imageAngle, inst->imageBlend, inst->imageAlpha);
  }
  Sprite_DrawnInstance = nullptr;
}

// A tile outside the bounds makes no vertices; one whose background is gone
// draws nothing but still counts as drawn.
void DrawTile(const RoomTile& tile, const ViewBounds& bounds) {
  CBackground* background = Background_Get(tile.background);
  if (!background) return;
  const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  const float left = std::min(tile.x, x2), right = std::max(tile.x, x2);
  const float top = std::min(tile.y, y2), bottom = std::max(tile.y, y2);
  if (static_cast<float>(bounds.right) >= left && static_cast<float>(bounds.bottom) >= top &&
      right >= static_cast<float>(bounds.left) && bottom >= static_cast<float>(bounds.top)) {
    background->DrawPart(static_cast<float>(tile.left), static_cast<float>(tile.top),
                         static_cast<float>(tile.width), static_cast<float>(tile.height), tile.x, tile.y,
                         tile.xscale, tile.yscale, tile.blend, tile.alpha);
  }
}

// Instances (the draw list from its deepest end), tiles (sorted, deepest
// first) and particle depths merged from the greatest depth down. Ties go
// instance, then particle systems, then tile. The next instance is taken
// before a draw event runs (the event may unlink its own instance), and the
// tiles are read afresh each round (an event may add some; the array can
// move).
void DepthWalk(const ViewBounds& bounds, bool withTiles, bool withParticles, bool depthAlways) {
  CRoom* room = g_runState.currentRoom;
  if (!room) return;
  const bool setDepth = depthAlways || Graphics_3DMode;
  CInstance* inst = room->activeList.last;
  int32_t tile = 0;
  float particles = withParticles ? ParticleSystem_MaxDepth() : kNoParticleDepth;
  for (;;) {
    while (inst && !Drawable(inst)) inst = inst->previous;
    const int32_t tileCount = withTiles ? room->tileCount : 0;
    while (tile < tileCount && !room->tiles[tile].visible) ++tile;
    const bool haveTile = tile < tileCount;
    const bool haveParticles = particles > kNoParticleDepth;
    if (!inst && !haveTile && !haveParticles) break;
    if (haveParticles && (!inst || particles > inst->depth) && (!haveTile || particles >= room->tiles[tile].depth)) {
      if (setDepth) D3D_SetDepth(std::min(particles, kNearestDrawDepth));
      ParticleSystem_DrawAtDepth(particles);
      particles = ParticleSystem_NextDepthBelow(particles);
    } else if (inst && (!haveTile || !(room->tiles[tile].depth > inst->depth))) {
      if (setDepth) D3D_SetDepth(std::min(inst->depth, kNearestDrawDepth));
      CInstance* next = inst->previous;
      DrawInstance(inst);
      inst = next;
    } else {
      const RoomTile t = room->tiles[tile++];
      if (setDepth) D3D_SetDepth(std::min(t.depth, kNearestDrawDepth));
      DrawTile(t, bounds);
    }
  }
  GraphicsFlush();
}

void DrawBackgrounds(const CRoom* room, bool foreground, const ViewBounds& b) {
  for (const RoomBackground& bg : room->backgrounds) {
    if (!bg.visible || (bg.foreground != 0) != foreground) continue;
    CBackground* background = Background_Get(bg.index);
    if (!background) continue;
    background->DrawTiled(bg.x, bg.y, bg.xscale, bg.yscale, bg.htiled != 0, bg.vtiled != 0,
                          static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(b.right - b.left),
                          static_cast<float>(b.bottom - b.top), bg.blend, bg.alpha);
  }
}

// The instance a view follows: an instance id, or the first live instance of
// an object.
CInstance* FollowedInstance(int32_t object) {
  if (object >= 100000) {
    CInstance* inst = Instance_FindById(object);
    return inst && !inst->markedForDestruction && !inst->deactivated ? inst : nullptr;
  }
  CObject* obj = Object_FindByIndex(object);
  if (!obj) return nullptr;
  for (auto* node = obj->instances.first; node; node = node->next) {
    CInstance* inst = node->value;
    if (inst && !inst->markedForDestruction && !inst->deactivated) return inst;
  }
  return nullptr;
}

// One axis of a view following a position: kept within the border, then
// within the room, then moved at most speed (when not negative).
float Follow(float view, float size, int position, int border, int speed, int roomSize) {
  float next = view;
  const float p = static_cast<float>(position);
  if (2.0f * static_cast<float>(border) >= size) {
    next = p - size * 0.5f;
  } else if (view > p - static_cast<float>(border)) {
    next = p - static_cast<float>(border);
  } else if (p + static_cast<float>(border) > view + size) {
    next = p + static_cast<float>(border) - size;
  }
  if (next < 0.0f) next = 0.0f;
  if (next + size > static_cast<float>(roomSize)) next = static_cast<float>(roomSize) - size;
  if (speed >= 0) {
    const float s = static_cast<float>(speed);
    next = std::clamp(next, view - s, view + s);
  }
  return next;
}

// The application surface for this frame: made, re-made or resized when
// enabled, freed when not. When no surface can be made the room is drawn
// straight into the back buffer, as with the surface switched off.
void AppSurface_Prepare() {
  ApplicationSurfaceState& app = g_runState.applicationSurface;
  if (app.enabled) {
    if (!app.inUse && app.savedWidth > 0) {
      app.width = app.savedWidth;
      app.height = app.savedHeight;
    }
    if (app.id == kApplicationSurfaceId || !Surface_Exists(static_cast<int>(app.id))) {
      // A surface of no size (none recorded yet) takes the back buffer's.
      if (app.width <= 0 || app.height <= 0) {
        app.width = g_display.backBufferWidth;
        app.height = g_display.backBufferHeight;
      }
      int id = Surface_Create(app.width, app.height, -1);
      // One the device could not make a texture for is given up for the frame.
      if (id >= 0 && !Texture_GetTexture(Surface_GetTexture(id))) {
        Surface_Free(id, true);
        id = -1;
      }
      app.id = id >= 0 ? static_cast<uint32_t>(id) : kApplicationSurfaceId;
      if (id >= 0) {
        g_mainWindow.gameWidth = app.width;
        g_mainWindow.gameHeight = app.height;
      }
    }
    if (app.resizePending && app.id != kApplicationSurfaceId) {
      app.resizePending = false;
      if (Surface_Resize(static_cast<int>(app.id), app.requestedWidth, app.requestedHeight)) {
        app.width = app.requestedWidth;
        app.height = app.requestedHeight;
      }
    }
  }
  if (!app.enabled || app.id == kApplicationSurfaceId) {
    app.width = g_display.backBufferWidth;
    app.height = g_display.backBufferHeight;
    if (app.id != kApplicationSurfaceId) {
      Surface_Free(static_cast<int>(app.id), true);
      app.id = kApplicationSurfaceId;
    }
  }
  app.inUse = app.id != kApplicationSurfaceId;
}

// Nothing in force would change the pixels of the surface drawn one texel to
// a pixel (filtering aside): no shader, texture stage, write mask, fill mode
// or world transform.
bool AppSurface_DrawChangesNothing() {
  if (Shader_GetPending() || Shader_GetApplied() || Graphics_BaseTextureStage != 0) return false;
  const uint32_t fill = RenderState_Get(RS_FILL_MODE);
  if ((RenderState_Get(RS_COLOUR_WRITE) & 15) != 15 || fill == 1 || fill == 2) return false;
  float world[16];
  Graphics_GetMatrix(MATRIX_WORLD, world);
  for (int i = 0; i < 16; ++i) {
    if (world[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  }
  return true;
}

// Some drawable instance has a draw event of one of the subtypes.
bool AnyDrawEvent(const CRoom* room, std::initializer_list<int> subtypes) {
  for (const CInstance* inst = room->activeList.last; inst; inst = inst->previous) {
    if (!Drawable(inst) || !inst->object) continue;
    for (const int subtype : subtypes) {
      if (inst->object->HasEvent(EVENT_DRAW, subtype)) return true;
    }
  }
  return false;
}

// Some instance draws after the room's pass: post-draw, or the GUI layer.
bool AnyDrawAfterTheRoom(const CRoom* room) {
  return AnyDrawEvent(room, {DRAW_POST, DRAW_GUI_BEGIN, DRAW_GUI, DRAW_GUI_END});
}

// Where the application surface lands in a rectangle: all of it, or
// letterboxed when the aspect ratio is kept.
struct ShownRect {
  float x, y, width, height;
};
ShownRect LetterBox(float sw, float sh, float x, float y, float w, float h, bool keepAspect) {
  float xoff = 0.0f, yoff = 0.0f, dw = w, dh = h;
  if (keepAspect && sw > 0.0f && sh > 0.0f) {
    const float r = sw / sh;
    if (h > w / r) {
      dh = (sh / sw) * w;
      yoff = (h - dh) * 0.5f;
    } else if (w / r > h) {
      dw = h * r;
      xoff = (w - dw) * 0.5f;
    }
  }
  return {x + xoff, y + yoff, dw, dh};
}

// The surface shown at the end of the room pass gives every pixel of the
// back buffer its own: it is drawn over all of it, with the states that draw
// sets (no blending, alpha or depth test) and nothing else that changes its
// pixels, and no post-draw event draws or reads there before it. A clear of
// the back buffer's colour ahead of it is then never seen.
bool ShownSurfaceCoversTheBackBuffer(const CRoom* room, int id) {
  if (!Texture_GetTexture(Surface_GetTexture(id)) || Surface_StackDepth() != 0 || !AppSurface_DrawChangesNothing() ||
      AnyDrawEvent(room, {DRAW_POST})) {
    return false;
  }
  const float bbw = static_cast<float>(g_display.backBufferWidth), bbh = static_cast<float>(g_display.backBufferHeight);
  const ShownRect r = LetterBox(static_cast<float>(Surface_GetWidth(id)), static_cast<float>(Surface_GetHeight(id)),
                                0.0f, 0.0f, bbw, bbh, g_display.keepAspect);
  return r.x == 0.0f && r.y == 0.0f && r.width == bbw && r.height == bbh;
}

// The room may be drawn straight into the window when the frame would show
// the application surface unchanged over the whole window and nothing else
// reads it: the surface is in use, shown, of the window's size, the game
// has never named it, the room's drawing covers all of it first (so neither
// what the surface held nor what was drawn before shows), the states in
// force copy it as it is, and nothing of the game's is drawn after it (no
// post-draw, GUI or cursor sprite), so that the window holds what the
// surface would, should the game read it later.
bool RoomDrawsIntoWindow(const CRoom* room) {
  const ApplicationSurfaceState& app = g_runState.applicationSurface;
  if (!app.inUse || !app.drawEnabled || app.named || app.width != g_display.backBufferWidth ||
      app.height != g_display.backBufferHeight || Sprite_Get(g_runState.cursorSprite)) {
    return false;
  }
  const bool coversAll = room->viewsEnabled ? room->clearBeforeViews : room->showColour;
  return coversAll && AppSurface_DrawChangesNothing() && !AnyDrawAfterTheRoom(room);
}

}  // namespace

// When this frame's room (or the last frame's, between frames) went into the
// window, the surface takes what the back buffer holds (the window, or the
// device's own when the frame left the window).
void AppSurface_Name() {
  ApplicationSurfaceState& app = g_runState.applicationSurface;
  app.named = true;
  if (!app.drawnInWindow) return;
  app.drawnInWindow = false;
  if (!app.inUse || !Surface_Exists(static_cast<int>(app.id))) return;
  const TextureM* texture = Texture_GetTexture(Surface_GetTexture(static_cast<int>(app.id)));
  GraphicsFlush();
  if (texture && texture->texture != 0) {
    Device_CopyRect(0, 0, 0, texture->texture, 0, 0, Surface_GetWidth(static_cast<int>(app.id)),
                    Surface_GetHeight(static_cast<int>(app.id)));
  }
}

namespace {

void SetWholeBackBuffer() {
  const int w = g_display.backBufferWidth, h = g_display.backBufferHeight;
  Graphics_SetViewport(0, 0, w, h);
  Graphics_SetView(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f);
}

void DrawViews(CRoom* room) {
  const ApplicationSurfaceState& app = g_runState.applicationSurface;
  if (!room->viewsEnabled) {
    g_runState.currentView = 0;
    GraphicsFlush();
    Graphics_SetViewport(0, 0, app.width, app.height);
    Graphics_SetView(0.0f, 0.0f, static_cast<float>(room->width), static_cast<float>(room->height), 0.0f);
    DrawTheRoom(Graphics_VisibleBounds());
    return;
  }
  if (room->clearBeforeViews) Graphics_Clear(Window_GetColour());
  for (int v = 0; v < kRoomViewCount; ++v) {
    const RoomView& view = room->views[v];
    if (!view.visible) continue;
    g_runState.currentView = v;
    const float scaleX = g_viewScaleX, scaleY = g_viewScaleY;
    bool targeted = false;
    if (view.surfaceId != -1 && Surface_Exists(view.surfaceId)) {
      GraphicsFlush();
      targeted = Surface_SetTarget(0, view.surfaceId);
      Graphics_SetViewport(0, 0, Surface_GetWidth(view.surfaceId), Surface_GetHeight(view.surfaceId));
    } else {
      Graphics_SetViewport(Trunc(static_cast<float>(view.xport) * scaleX), Trunc(static_cast<float>(view.yport) * scaleY),
                           Trunc(static_cast<float>(view.wport) * scaleX), Trunc(static_cast<float>(view.hport) * scaleY));
    }
    Graphics_SetView(view.xview, view.yview, view.wview, view.hview, view.angle);
    DrawTheRoom(Graphics_VisibleBounds());
    if (targeted) Surface_PopTarget();
    g_viewScaleX = scaleX;
    g_viewScaleY = scaleY;
  }
  GraphicsFlush();
}

void DrawCursorSprite() {
  CSprite* sprite = Sprite_Get(g_runState.cursorSprite);
  if (!sprite) return;
  float view[16];
  Matrix_BuildTranslation(view, -static_cast<float>(g_display.backBufferWidth) * 0.5f,
                          -static_cast<float>(g_display.backBufferHeight) * 0.5f, 16000.0f);
  Graphics_SetMatrix(MATRIX_VIEW, view);
  const bool skip = Graphics_SkipViewCulling;
  Graphics_SkipViewCulling = true;
  SpriteDraw(sprite, g_runState.stepCounter, static_cast<float>(g_liveInput.mouseX),
             static_cast<float>(g_liveInput.mouseY), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
  Graphics_SkipViewCulling = skip;
}

}  // namespace

void Room_PerformDrawEvent(const ViewBounds& bounds, int type, int subtype) {
  Room_PerformDrawEventWithClear(bounds, type, subtype, false);
}

bool Room_PerformDrawEventWithClear(const ViewBounds& bounds, int type, int subtype, bool clear) {
  Graphics_SetVisibleBounds(bounds);
  CRoom* room = g_runState.currentRoom;
  if (!room) return false;
  bool cleared = false;
  for (CInstance* inst = room->activeList.last; inst;) {
    CInstance* next = inst->previous;
    if (Drawable(inst) && inst->object && inst->object->HasEvent(type, subtype)) {
      if (clear && !cleared) {
        Graphics_Clear(Window_GetColour());
        cleared = true;
      }
      Event_PerformForInstance(inst, inst, type, subtype);
    }
    inst = next;
  }
  return cleared;
}

void Room_DrawDepthSorted(const ViewBounds& bounds) { DepthWalk(bounds, true, true, true); }
void Room_DrawInstancesAndParticles(const ViewBounds& bounds) { DepthWalk(bounds, false, true, false); }
void Room_DrawInstances(const ViewBounds& bounds) { DepthWalk(bounds, false, false, false); }

void DrawTheRoom(const ViewBounds& bounds) {
  CRoom* room = g_runState.currentRoom;
  if (!room) return;
  const ProfileSection profile(kProfileDrawTheRoom);
  Graphics_SetVisibleBounds(bounds);
  uint32_t flags = Graphics_3DMode ? 0x2 : 0x0;
  uint32_t colour = 0;
  if (room->showColour) {
    flags |= 0x1;
    colour = room->colour | 0xFF000000u;
  }
  if (flags != 0) Graphics_ClearTarget(colour, 1.0f, 0, flags | 0x2 | 0x4);
  Room_PerformDrawEvent(bounds, EVENT_DRAW, DRAW_BEGIN);
  D3D_SetDepth(kBackgroundDepth);
  DrawBackgrounds(room, false, bounds);
  const float particles = ParticleSystem_MaxDepth();
  if (room->tileCount > 0) {
    Room_DrawDepthSorted(bounds);
  } else if (room->activeList.count > 0 && particles > kParticlesPresent) {
    Room_DrawInstancesAndParticles(bounds);
  } else if (room->activeList.count > 0) {
    Room_DrawInstances(bounds);
  } else {
    Room_DrawDepthSorted(bounds);
  }
  D3D_SetDepth(kForegroundDepth);
  DrawBackgrounds(room, true, bounds);
  D3D_SetDepth(kDrawEndDepth);
  Room_PerformDrawEvent(bounds, EVENT_DRAW, DRAW_END);
}

void View_UpdateAll() {
  CRoom* room = g_runState.currentRoom;
  if (!room) return;
  if (!room->viewsEnabled) {
    for (int v = 0; v < kRoomViewCount; ++v) ViewMap_Clear(v);
    return;
  }
  for (RoomView& view : room->views) {
    if (!view.visible) continue;
    CInstance* inst = FollowedInstance(view.object);
    if (!inst) continue;
    Instance_UpdateBoundingBox(inst);
    const int ix = Trunc(std::floor(inst->x));
    const int iy = Trunc(std::floor(inst->y));
    view.xview = Follow(view.xview, view.wview, ix, view.hborder, view.hspeed, room->width);
    view.yview = Follow(view.yview, view.hview, iy, view.vborder, view.vspeed, room->height);
  }
  float left = 999999.0f, top = 999999.0f, right = -999999.0f, bottom = -999999.0f;
  for (int v = 0; v < kRoomViewCount; ++v) {
    const RoomView& view = room->views[v];
    ViewMap_Clear(v);
    if (!view.visible) continue;
    const float px = static_cast<float>(view.xport), py = static_cast<float>(view.yport);
    const float pw = static_cast<float>(view.wport), ph = static_cast<float>(view.hport);
    ViewMap_Set(v, px, py, pw, ph, view.xview, view.yview, view.wview, view.hview, view.angle, view.surfaceId);
    left = std::min(left, px);
    top = std::min(top, py);
    right = std::max(right, px + pw);
    bottom = std::max(bottom, py + ph);
  }
  // Without a visible view of some size the scale stays as it was.
  const ApplicationSurfaceState& app = g_runState.applicationSurface;
  if (right > left) g_viewScaleX = static_cast<float>(app.width) / (right - left);
  if (bottom > top) g_viewScaleY = static_cast<float>(app.height) / (bottom - top);
}

namespace {

// The application surface drawn over the whole back buffer one texel to a
// pixel, with the states that draw restores and nothing else that changes its
// pixels (no shader, texture filtering, write mask, fill mode or world
// transform), is a copy: the device copies it rather than shading every pixel
// of the frame once more. False, with nothing done, otherwise.
bool AppSurface_CopyWhole(int id, float x, float y, float w, float h) {
  const int sw = Surface_GetWidth(id), sh = Surface_GetHeight(id);
  if (x != 0.0f || y != 0.0f || w != static_cast<float>(sw) || h != static_cast<float>(sh) ||
      sw != g_display.backBufferWidth || sh != g_display.backBufferHeight) {
    return false;
  }
  if (!AppSurface_DrawChangesNothing()) return false;
  // Filtering (0) would blend each pixel with its neighbours.
  if (SamplerState_Get(0, SAMPLER_MAG_FILTER) == 0 || SamplerState_Get(0, SAMPLER_MIN_FILTER) == 0) return false;
  const TextureM* texture = Texture_GetTexture(Surface_GetTexture(id));
  return texture && texture->texture != 0 && Device_GetRenderTarget(0) == 0 &&
         Device_CopyRect(texture->texture, 0, 0, 0, 0, 0, sw, sh);
}

}  // namespace

void AppSurface_Draw(int id, float x, float y, float w, float h, bool keepAspect, bool restoreStates) {
  GraphicsFlush();
  if (!Texture_GetTexture(Surface_GetTexture(id))) return;
  const float sw = static_cast<float>(Surface_GetWidth(id)), sh = static_cast<float>(Surface_GetHeight(id));
  if (restoreStates) {
    for (const int state : {RS_CULL_MODE, RS_DEPTH_TEST, RS_LIGHTING, RS_FOG, RS_ALPHA_BLEND, RS_ALPHA_TEST,
                            RS_STENCIL_TEST}) {
      RenderState_ApplyToDevice(state, 0);
    }
  }
  const ShownRect r = LetterBox(sw, sh, x, y, w, h, keepAspect);
  if (!restoreStates || !AppSurface_CopyWhole(id, r.x, r.y, r.width, r.height)) {
    Surface_DrawStretched(id, r.x, r.y, r.width, r.height, 0xFFFFFF, 1.0f);
  }
  GraphicsFlush();
  if (restoreStates) RenderState_FlushAll();
}

void DrawRoom() {
  CRoom* room = g_runState.currentRoom;
  if (!room) return;
  const ProfileSection profile(kProfileDrawRoom);
  AppSurface_Prepare();
  ApplicationSurfaceState& app = g_runState.applicationSurface;
  const int bbw = g_display.backBufferWidth, bbh = g_display.backBufferHeight;
  const ViewBounds whole{0, 0, bbw, bbh};
  // The back buffer is the window's own wherever the device can draw there:
  // the surface is then shown straight into the window, and the frame needs
  // no copy at present. The room itself goes into the window when the frame
  // would show the surface unchanged, skipping the surface and its copy:
  // what the room draws lands where the copy would have put it.
  GraphicsFlush();
  const bool inWindow = Device_DrawIntoWindow(true) && RoomDrawsIntoWindow(room);
  app.drawnInWindow = inWindow;
  const bool toSurface = app.inUse && !inWindow;
  SetWholeBackBuffer();
  g_viewScaleX = g_viewScaleY = 1.0f;

  const bool clearFirst = room->clearDisplay && app.inUse;
  const bool clearedFirst = Room_PerformDrawEventWithClear(whole, EVENT_DRAW, DRAW_PRE, clearFirst);
  const bool clearLater = clearFirst && !clearedFirst && !inWindow;
  if (toSurface) Surface_SetTarget(0, static_cast<int>(app.id));
  View_UpdateAll();
  room->SortTiles();
  DrawViews(room);
  if (toSurface) Surface_PopTarget();

  const bool mode3D = Graphics_3DMode;
  D3D_SetMode(false);
  SetWholeBackBuffer();
  const float scaleX = g_viewScaleX, scaleY = g_viewScaleY;
  g_viewScaleX = g_viewScaleY = 1.0f;
  if (clearLater) {
    // The colour is left out where the surface shown next covers it all.
    const bool covered =
        app.drawEnabled && toSurface && ShownSurfaceCoversTheBackBuffer(room, static_cast<int>(app.id));
    Graphics_ClearTarget(Window_GetColour(), 1.0f, 0, covered ? 0x2 | 0x4 : 0x1 | 0x2 | 0x4);
  }
  Room_PerformDrawEvent(whole, EVENT_DRAW, DRAW_POST);
  if (Surface_StackDepth() != 0) {
    Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
    return;
  }
  g_viewScaleX = scaleX;
  g_viewScaleY = scaleY;
  if (app.drawEnabled && toSurface) {
    AppSurface_Draw(static_cast<int>(app.id), 0.0f, 0.0f, static_cast<float>(bbw), static_cast<float>(bbh),
                    g_display.keepAspect, true);
  }
  const bool perspective = Graphics_Perspective;
  D3D_SetMode(mode3D);
  D3D_SetMode(false);
  D3D_SetDepth(0.0f);

  GUI_SetDrawing(true);
  GUI_SetProjection();
  const ViewBounds gui = Graphics_VisibleBounds();
  Room_PerformDrawEvent(gui, EVENT_DRAW, DRAW_GUI_BEGIN);
  Room_PerformDrawEvent(gui, EVENT_DRAW, DRAW_GUI);
  Room_PerformDrawEvent(gui, EVENT_DRAW, DRAW_GUI_END);
  GUI_SetDrawing(false);
  DrawCursorSprite();

  D3D_SetMode(mode3D);
  Graphics_Perspective = perspective;
  g_runState.currentView = 0;
}

void Window_SizeForRoom() {
  CRoom* room = g_runState.currentRoom;
  if (!room) return;
  // Ports far out (a saved game, a view variable) must not overflow the sums.
  int64_t width = room->width, height = room->height;
  if (room->viewsEnabled) {
    width = height = 8;
    for (const RoomView& view : room->views) {
      if (!view.visible) continue;
      width = std::max<int64_t>(width, static_cast<int64_t>(view.xport) + view.wport);
      height = std::max<int64_t>(height, static_cast<int64_t>(view.yport) + view.hport);
    }
  }
  const int w = static_cast<int>(std::clamp<int64_t>(width, INT32_MIN, Display_GetWidth()));
  const int h = static_cast<int>(std::clamp<int64_t>(height, INT32_MIN, Display_GetHeight()));
  if (w != Window_GetGameWidth() || h != Window_GetGameHeight()) Graphics_SetScreenSize(w, h);
}
