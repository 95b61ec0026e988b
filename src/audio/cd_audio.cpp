/*
 * Controls the CD by sending text commands to one device and reading its text replies. Most calls
 * open the device again first, and most then ask whether a disc is present before going further.
 * The device's time format is state shared by all of them: calls that need milliseconds switch to
 * it and set tmsf (track:minute:second:frame) again at the end. The reply buffer is shared too, so
 * a reply has to be used before the next command goes out.
 */
#include "audio/cd_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mci.h"

namespace {

// Every command shares one short reply.
char g_reply[20];

const char* Send(const char* command) {
  Mci_SendString(command, g_reply, sizeof g_reply);
  return g_reply;
}

// The C integer of the text's leading digits.
int32_t Number(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }

// Two characters of a reply from a position, as a number.
int32_t Digits(const char* reply, size_t from) {
  // Both characters must lie inside the reply. In "03:01:25:10", position 0 gives 3, position 3
  // gives 1 and position 6 gives 25.
  char two[3] = {reply[from], reply[from + 1], '\0'};
  return Number(two);
}

bool ReplyIs(const char* command, const char* text) { return std::strcmp(Send(command), text) == 0; }

}  // namespace

void CD_Init() {
  // Closing first drops a device that is still open, so the open below starts afresh.
  Send("close cdaudio");
  Send("open cdaudio");
}

bool CD_IsPresent() {
  Send("open cdaudio");
  return ReplyIs("status cdaudio media present", "true");
}

int32_t CD_GetTrackCount() {
  Send("open cdaudio");
  if (!CD_IsPresent()) return 0;
  return Number(Send("status cdaudio number of tracks"));
}

bool CD_IsPlaying() {
  Send("open cdaudio");
  if (!CD_IsPresent()) return false;
  return ReplyIs("status cdaudio mode", "playing");
}

bool CD_IsPaused() {
  Send("open cdaudio");
  if (!CD_IsPresent()) return false;
  const char* mode = Send("status cdaudio mode");
  // A stopped disc counts as paused too, so a caller cannot tell the two apart here. Both
  // comparisons read the same reply, as no command is sent between them.
  return std::strcmp(mode, "paused") == 0 || std::strcmp(mode, "stopped") == 0;
}

int32_t CD_GetTrack() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf wait");
  if (!CD_IsPresent()) return 0;
  return Digits(Send("status cdaudio position"), 0);
}

int32_t CD_GetLength() {
  Send("open cdaudio");
  Send("set cdaudio time format ms wait");
  const int32_t length = CD_IsPresent() ? Number(Send("status cdaudio length wait")) : 0;
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CD_GetTrackLength(int32_t track) {
  Send("open cdaudio");
  // With no disc the track count is 0, so every track number is refused here.
  if (track < 1 || track > CD_GetTrackCount()) return 0;
  Send("set cdaudio time format milliseconds wait");
  int32_t length = 0;
  if (CD_IsPresent()) {
    char command[64];
    std::snprintf(command, sizeof command, "status cdaudio length track %d", track);
    length = Number(Send(command));
  }
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CD_GetPosition() {
  Send("open cdaudio");
  Send("set cdaudio time format milliseconds wait");
  const int32_t position = CD_IsPresent() ? Number(Send("status cdaudio position")) : 0;
  Send("set cdaudio time format tmsf wait");
  return position;
}

int32_t CD_GetTrackPosition() {
  Send("open cdaudio");
  Send("set cdaudio time format tmsf wait");
  if (!CD_IsPresent()) return 0;
  const char* reply = Send("status cdaudio position");
  const size_t n = std::strlen(reply);
  // Each pair is read only if the reply is long enough to hold it. "02:01:30:00" gives 1 minute
  // and 30 seconds, so 90000; the frames are dropped.
  const int32_t minutes = n > 4 ? Digits(reply, 3) : 0;
  const int32_t seconds = n > 7 ? Digits(reply, 6) : 0;
  return (minutes * 60 + seconds) * 1000;
}

void CD_Play(int32_t first, int32_t last) {
  if (!CD_IsPresent()) return;
  Send("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first < 1) first = 1;
  char command[64];
  // "to" stops where the named track begins, so tracks 2 to 3 are sent as "from 2 to 4". The last
  // track has no follower, so the end is left out and the disc plays out.
  if (last >= CD_GetTrackCount()) {
    std::snprintf(command, sizeof command, "play cdaudio from %d", first);
  } else {
    std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
  }
  Send(command);
}

void CD_Stop() {
  if (CD_IsPresent()) Send("stop cdaudio");
}

void CD_Pause() {
  if (CD_IsPresent()) Send("pause cdaudio");
}

void CD_Resume() {
  if (CD_IsPresent()) Send("play cdaudio");
}

void CD_SetPosition(int32_t milliseconds) {
  if (!CD_IsPresent()) return;
  Send("set cdaudio time format milliseconds wait");
  char command[64];
  // A playing disc goes on from the new place, while any other only moves there and stays silent.
  std::snprintf(command, sizeof command, CD_IsPlaying() ? "play cdaudio from %d" : "seek cdaudio to %d", milliseconds);
  Send(command);
  Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t milliseconds) {
  if (!CD_IsPresent()) return;
  const int32_t track = CD_GetTrack();
  if (track == 0) return;
  char position[48];
  // The position counts from the start of the current track. In track 3, 95500 gives "3:1:35"; the
  // odd half second is lost.
  std::snprintf(position, sizeof position, "%d:%d:%d", track, milliseconds / 60000, milliseconds % 60000 / 1000);
  Send("set cdaudio time format tmsf wait");
  char command[96];
  std::snprintf(command, sizeof command, "%s%s", CD_IsPlaying() ? "play cdaudio from " : "seek cdaudio to ", position);
  Send(command);
  Send("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
  Send("open cdaudio");
  Send("set cdaudio door open");
}

void CD_CloseDoor() {
  Send("open cdaudio");
  Send("set cdaudio door closed");
}
