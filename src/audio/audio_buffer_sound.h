// Sounds made at run time: buffer sounds over the PCM of binary buffers, play
// queues that play buffer sounds one after another on one voice and report
// each finished buffer (event 74), Ogg streams from files, and recording from
// capture devices into new buffers (event 73).
#pragma once

#include <cstdint>

struct AudioVoice;

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queueId);
// Unqueues the buffers the voice's source has finished, frees their buffer
// sounds and reports each (shutdown marks the reports of a queue going away).
void Audio_DrainQueue(AudioVoice* voice, int32_t queueId, bool shutdown);
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);

int32_t Audio_EnumerateRecorders();
int32_t Audio_GetRecorderInfo(int32_t index);
int32_t Audio_StartRecording(int32_t index);
int32_t Audio_StopRecording(int32_t recorder);

// Steps 8 and 9 of the tick.
void Audio_TickRecorders();
void Audio_TickQueues();
// Shutdown: closes every capture device; frees the buffer sounds, queues and
// streams.
void Audio_FreeRecorders();
void Audio_FreeRuntimeSounds();
