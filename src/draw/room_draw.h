// Drawing the current room once a frame: the application surface, the views
// following their objects, each visible view (or the whole room) drawn by
// depth with its backgrounds, instances, tiles and particle systems, the
// pre- and post-draw events, the surface shown in the window and the GUI pass.
#pragma once

#include <cstdint>

#include "gfx/view.h"

class CInstance;

// The instance whose default drawing (its sprite) is in progress; null
// otherwise. draw_self sets it too.
extern CInstance* Sprite_DrawnInstance;

void DrawRoom();
// One view's contents within the visible-area bounds.
void DrawTheRoom(const ViewBounds& bounds);
// The depth walk: instances, tiles and particle systems merged from the
// greatest depth down; the two shortcuts leave out what the room lacks.
void Room_DrawDepthSorted(const ViewBounds& bounds);
void Room_DrawInstancesAndParticles(const ViewBounds& bounds);
void Room_DrawInstances(const ViewBounds& bounds);
// Runs the event for every drawable instance whose object has code for it,
// greatest depth first, with the visible-area bounds set to the given ones.
void Room_PerformDrawEvent(const ViewBounds& bounds, int type, int subtype);
// The same; with clear, the target is cleared to the window colour right
// before the first event that runs. Answers whether it cleared.
bool Room_PerformDrawEventWithClear(const ViewBounds& bounds, int type, int subtype, bool clear);
// Views following their objects, and the view map refreshed.
void View_UpdateAll();
// The game names the application surface: from now on every frame draws into
// it (what ApplicationSurface_Named answers with, world/run_state.h).
void AppSurface_Name();
// Draws the application surface into the rectangle, letterboxed when the
// aspect ratio is kept.
void AppSurface_Draw(int id, float x, float y, float width, float height, bool keepAspect, bool restoreStates);
// The screen size a room needs: the union of its visible views' ports, or the
// room's size.
void Window_SizeForRoom();
