// Handlers of the surface functions of the "Graphic.." group: creating,
// resizing, freeing and querying surfaces, directing drawing into them,
// drawing them and copying rectangles between them.
#include <cstdint>

#include "core/args.h"
#include "core/value.h"
#include "draw/graphic_functions.h"
#include "gfx/primitives.h"
#include "gfx/read_back.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "world/error_report.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Blend colour of the forms that take no colour argument.
constexpr uint32_t kSurfaceWhite = 0xFFFFFF;
constexpr char kSurfaceNoSurface[] = "Trying to use non-existing surface.";
constexpr int kMaxSurfaceSide = 8192;

// The surface id of argument i when it names a surface; the message otherwise.
bool Tested(const RValue* a, int i, int* id) {
  *id = Arg_GetInt32(a, i);
  // *id is written even when the test fails, so callers must look at the returned flag before
  // using it.
  if (Surface_Exists(*id)) return true;
  Error_ShowAction(kSurfaceNoSurface, false);
  return false;
}

// Without a current room the size is 0, and the tiled forms then pass an empty area.
float SurfaceRoomWidth() { return g_runState.currentRoom ? static_cast<float>(g_runState.currentRoom->width) : 0.0f; }
float SurfaceRoomHeight() { return g_runState.currentRoom ? static_cast<float>(g_runState.currentRoom->height) : 0.0f; }
// A negative number keeps its bit pattern: -1 becomes 0xFFFFFFFF.
uint32_t SurfaceColour(const RValue* a, int i) { return static_cast<uint32_t>(Arg_GetInt32(a, i)); }

bool IsApplicationSurface(int id) {
  const ApplicationSurfaceState& app = g_runState.applicationSurface;
  // While the state still holds kApplicationSurfaceId no id matches, not even that value itself.
  return app.id != kApplicationSurfaceId && static_cast<int>(app.id) == id;
}

}  // namespace

void F_SurfaceCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int w = Arg_GetInt32(a, 0), h = Arg_GetInt32(a, 1);
  RValue_SetReal(result, Surface_Create(w, h, -1));
}

// Ignores its arguments: it shows the message and returns -1, so the script still gets a number.
void F_SurfaceCreateExt(RValue* result, CInstance*, CInstance*, int, RValue*) {
  Error_ShowAction("surface_create_ext() not supported", false);
  RValue_SetReal(result, -1.0);
}

// Checks the size first, then treats the application surface apart from the others. The failing
// paths leave result as the caller passed it; 1 is written only when a resize was done or
// recorded.
void F_SurfaceResize(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const int id = Arg_GetInt32(a, 0), w = Arg_GetInt32(a, 1), h = Arg_GetInt32(a, 2);
  // A side of 8192 passes and 8193 is refused, before any surface is looked up or changed.
  if (w < 0 || w > kMaxSurfaceSide || h < 1 || h > kMaxSurfaceSide) {
    Error_ShowAction("Invalid surface dimensions", false);
    return;
  }
  // The application surface is not resized here: the size is noted and resizePending marks it as
  // waiting. A second request made before the first is taken up replaces its size. This branch
  // comes before the existence test, so recording a request does not depend on that test.
  if (IsApplicationSurface(id)) {
    ApplicationSurfaceState& app = g_runState.applicationSurface;
    app.requestedWidth = w;
    app.requestedHeight = h;
    app.resizePending = true;
    RValue_SetReal(result, 1.0);
    return;
  }
  if (!Surface_Exists(id)) {
    Error_ShowAction("Surface does not exist", false);
    return;
  }
  if (Surface_Resize(id, w, h)) RValue_SetReal(result, 1.0);
}

// This handler shows no message for an id that names no surface, and it writes no result.
void F_SurfaceFree(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Surface_Free(Arg_GetInt32(a, 0), false);
}

void F_SurfaceExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Surface_Exists(Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}

void F_SurfaceGetWidth(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Surface_GetWidth(Arg_GetInt32(a, 0)));
}

void F_SurfaceGetHeight(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Surface_GetHeight(Arg_GetInt32(a, 0)));
}

// The texture goes out as a texture handle, not as a plain real like the sizes above.
void F_SurfaceGetTexture(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetTextureHandle(result, Surface_GetTexture(Arg_GetInt32(a, 0)));
}

void F_SurfaceSetTarget(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Surface_SetTarget(0, Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}

// The stage comes first, so the surface id moves to argument 1; F_SurfaceSetTarget is the same
// call with stage 0.
void F_SurfaceSetTargetExt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int stage = Arg_GetInt32(a, 0);
  RValue_SetReal(result, Surface_SetTarget(stage, Arg_GetInt32(a, 1)) ? 1.0 : 0.0);
}

// Takes no surface id: Surface_PopTarget settles which target is left, and a result of 0 means it
// returned false.
void F_SurfaceResetTarget(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(result, Surface_PopTarget() ? 1.0 : 0.0);
}

void F_DrawSurface(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  int id;
  if (Tested(a, 0, &id)) Surface_Draw(id, Arg_GetFloat(a, 1), Arg_GetFloat(a, 2));
}

void F_DrawSurfaceExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  int id;
  if (!Tested(a, 0, &id)) return;
  // Arguments 3 and 4 are the scales, 5 the angle, 6 the blend colour and 7 the alpha; the current
  // drawing alpha is not used.
  Surface_DrawExt(id, Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4),
                  Arg_GetFloat(a, 5), SurfaceColour(a, 6), Arg_GetFloat(a, 7));
}

void F_DrawSurfaceStretched(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  int id;
  if (!Tested(a, 0, &id)) return;
  // Colour and alpha are not arguments here, so white and the current drawing alpha are passed.
  Surface_DrawStretched(id, Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), kSurfaceWhite,
                        Graphics_GetAlpha());
}

void F_DrawSurfaceStretchedExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  int id;
  if (!Tested(a, 0, &id)) return;
  Surface_DrawStretched(id, Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4),
                        SurfaceColour(a, 5), Arg_GetFloat(a, 6));
}

// The core reports a missing surface itself.
void F_DrawSurfacePart(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  const int id = Arg_GetInt32(a, 0);
  float p[6];
  // Arguments 1 to 6 are left, top, width and height of the part, then the position x, y, in the
  // order Surface_DrawPart takes them.
  for (int i = 0; i < 6; ++i) p[i] = Arg_GetFloat(a, 1 + i);
  Surface_DrawPart(id, p[0], p[1], p[2], p[3], p[4], p[5], 1.0f, 1.0f, kSurfaceWhite, Graphics_GetAlpha());
}

void F_DrawSurfacePartExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  const int id = Arg_GetInt32(a, 0);
  float p[8];
  // Arguments 7 and 8 are the two scales, which the plain form fixes at 1, so the colour moves to
  // 9 and the alpha to 10.
  for (int i = 0; i < 8; ++i) p[i] = Arg_GetFloat(a, 1 + i);
  Surface_DrawPart(id, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], SurfaceColour(a, 9), Arg_GetFloat(a, 10));
}

void F_DrawSurfaceGeneral(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<15> a(argc, args);
  int id;
  if (!Tested(a, 0, &id)) return;
  float p[9];
  // The 15 arguments are the id, nine numbers (1 to 9), four colours (10 to 13) and the alpha
  // (14), so p[i] is argument i + 1.
  for (int i = 0; i < 9; ++i) p[i] = Arg_GetFloat(a, 1 + i);
  Surface_DrawGeneral(id, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], SurfaceColour(a, 10), SurfaceColour(a, 11),
                      SurfaceColour(a, 12), SurfaceColour(a, 13), Arg_GetFloat(a, 14));
}

void F_DrawSurfaceTiled(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  int id;
  if (!Tested(a, 0, &id)) return;
  // The tiling gets the room's size as its area, read at the time of the call.
  Surface_DrawTiled(id, Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, SurfaceRoomWidth(),
                    SurfaceRoomHeight(), kSurfaceWhite, Graphics_GetAlpha());
}

void F_DrawSurfaceTiledExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  int id;
  if (!Tested(a, 0, &id)) return;
  Surface_DrawTiled(id, Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), true, true,
                    0.0f, 0.0f, SurfaceRoomWidth(), SurfaceRoomHeight(), SurfaceColour(a, 5), Arg_GetFloat(a, 6));
}

// The destination is argument 0 and is tested first, so when both ids are missing only the
// destination is reported. The whole source is copied, its top-left corner landing at x, y.
void F_SurfaceCopy(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  int destination, source;
  if (!Tested(a, 0, &destination)) return;
  const int x = Arg_GetInt32(a, 1), y = Arg_GetInt32(a, 2);
  if (!Tested(a, 3, &source)) return;
  // The copy works on textures, so each surface id is turned into a texture id and that into the
  // texture itself.
  Graphics_CopyTextureRect(Texture_GetTexture(Surface_GetTexture(destination)), x, y,
                           Texture_GetTexture(Surface_GetTexture(source)), 0, 0, Surface_GetWidth(source),
                           Surface_GetHeight(source));
}

void F_SurfaceCopyPart(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  int destination, source;
  if (!Tested(a, 0, &destination)) return;
  const int x = Arg_GetInt32(a, 1), y = Arg_GetInt32(a, 2);
  if (!Tested(a, 3, &source)) return;
  // The rectangle is passed on as the script gave it. With 8, 8, 16, 16 and x = y = 0, source
  // pixels 8 to 23 on both axes go to the destination's corner.
  const int left = Arg_GetInt32(a, 4), top = Arg_GetInt32(a, 5), w = Arg_GetInt32(a, 6), h = Arg_GetInt32(a, 7);
  Graphics_CopyTextureRect(Texture_GetTexture(Surface_GetTexture(destination)), x, y,
                           Texture_GetTexture(Surface_GetTexture(source)), left, top, w, h);
}
