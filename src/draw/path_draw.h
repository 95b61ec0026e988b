// Paths drawn as line strips in the drawing colour (draw_path). The path
// itself stands in the world (world/path.h); its drawing stands here.
#pragma once

// Draws the path at its own place when absolute, else moved so that it
// starts at (x, y); nothing for a path that does not exist.
void Path_Draw(int index, float x, float y, bool absolute);
