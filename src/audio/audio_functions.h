// Registration of the audio script functions: Sound_RegisterFunctions (the
// "Sound.." group) registers the audio_* names of the audio layer, then the
// legacy sound_* names, MCI_command and the cd_* names.
#pragma once

void Audio_RegisterFunctions();
