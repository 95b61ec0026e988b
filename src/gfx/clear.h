// Clearing the current target, the fog capability, the frame-counter reset of
// the graphics start-up and the release of the device at shutdown.
#pragma once

#include <cstdint>

// Draw clears as a quad instead of clearing through the device (-intel, or an
// adapter that needs it).
extern bool Graphics_ManualClears;

// flags: bit 0 colour, bit 1 depth, bit 2 stencil. The colour is a script
// colour whose top byte is the alpha.
void Graphics_ClearTarget(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
int Graphics_GetFogCaps();
void Graphics_InitFrameTiming();
void Graphics_ReleaseDevice();
