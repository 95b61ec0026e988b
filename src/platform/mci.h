// The media-control layer: a small command interpreter for the command
// strings the MP3 music player and the CD functions send. It plays MP3 files
// (decoded by libmpg123 into an OpenAL source of the current context) under
// the aliases they are opened with, replies as the media-control interface
// does, and has no CD drive. It runs nothing but its own player: any command
// it does not know gets an error code and text.
#pragma once

#include <cstddef>
#include <cstdint>

// Error codes (0 is success).
constexpr uint32_t kMciErrorUnrecognisedCommand = 261;
constexpr uint32_t kMciErrorDeviceNotOpen = 263;
constexpr uint32_t kMciErrorFileNotFound = 275;
constexpr uint32_t kMciErrorCannotPlay = 278;
constexpr uint32_t kMciErrorDuplicateAlias = 289;
constexpr uint32_t kMciErrorNoCdDevice = 295;
constexpr uint32_t kMciErrorBadNumber = 296;

// Runs one command; writes the reply (a text, empty for most commands) into
// reply, cut to replySize. Returns 0 or an error code.
uint32_t Mci_SendString(const char* command, char* reply, size_t replySize);
// The text of an error code; false (and an empty text) for 0 or a code the
// layer does not give.
bool Mci_GetErrorString(uint32_t code, char* text, size_t size);
// Stops and closes every open device (before the audio context goes).
void Mci_CloseAll();
