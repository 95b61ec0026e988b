// The mp_grid_* script functions of the "Game.." block.
#pragma once

void InitMPGridFunctions();
