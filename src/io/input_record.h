// Input recording and playback ("-record", "-playback"): the step tables
// written to a file once a step, or read back from one in place of the live
// input. The file is frames of 3034 bytes back to back, without a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "io/input_state.h"

constexpr size_t kInputFrameSize = 3034;

// Opens the file the command line named: for playback when playback was asked
// (which then wins over recording), else for recording. A file that cannot
// be opened is reported on the console; a playback without its file gives the
// game no input at all.
void IO_OpenRecording();
void IO_CloseRecording();
// Whether the step tables come from the playback file this run.
bool IO_PlaybackActive();
bool IO_RecordingActive();
// Writes the step tables as one frame and flushes it.
void IO_RecordFrame();
// Reads the next whole frame into the step tables; at the end of the file (a
// short last frame included) the tables stay as they are.
void IO_PlaybackFrame();

// A frame's bytes from step tables, and step tables from a frame's bytes.
// The decoded keyboard_string always ends within its 1025 units.
void IO_EncodeFrame(const StepInput& in, uint8_t out[kInputFrameSize]);
void IO_DecodeFrame(const uint8_t bytes[kInputFrameSize], StepInput* out);

// Plays back from an open stream (tests and the fuzz target); the module
// closes it with IO_CloseRecording.
void IO_SetPlaybackStream(FILE* stream);
