// The virtual keys drawn once a frame: the shown keys (in use or not) as
// white rectangles over the frame, in GUI units. The keys themselves stand in
// io (io/virtual_keys.h).
#pragma once

void VirtualKeys_Draw();
