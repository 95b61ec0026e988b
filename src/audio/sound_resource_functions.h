// The sound names of the "Resource.." group: sound_exists, sound_get_*, and
// the legacy layer's sounds added, replaced, discarded and deleted at run
// time. The group's registration routine registers them in its place.
#pragma once

// Registers the sound names, in their order within the group.
void InitSoundResourceFunctions();
