// The two audio views of the debug overlay: every playing source of the pool
// with its buffer queue, and the sync group chosen by audio_sync_group_debug.
#pragma once

void Audio_DrawDebug();
void Audio_DrawSyncDebug();
