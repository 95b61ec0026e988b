/*
 * Holds the request for a following game and the first-pass flag, which is only ever cleared.
 */
#include "io/game_passes.h"

GameChangeRequest g_gameChangeRequest;

namespace {

bool g_firstGamePass = true;

}  // namespace

bool GamePass_IsFirst() { return g_firstGamePass; }

void GamePass_EndFirst() { g_firstGamePass = false; }
