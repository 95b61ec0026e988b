/*
 * Draws two tables over the game from what OpenAL and the audio code report at that moment,
 * keeping nothing between frames. Audio_DrawDebug gives each playing source of g_audio a row;
 * Audio_DrawSyncDebug gives one sync group its queue and a line per member. Both turn the source's
 * sample offset into a fraction of one buffer for DrawQueue. Positions are back-buffer pixels, so
 * both belong between DebugOverlay_BeginDraw and DebugOverlay_EndDraw.
 */
#include "debug/audio_debug_view.h"

#include <cinttypes>

#include "audio/audio_main.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_sync_group.h"
#include "debug/debug_draw.h"
#include "core/debug_overlay_state.h"
#include "platform/openal.h"

namespace {

constexpr uint32_t kAudioViewWhite = 0xFFFFFFFF;
// Used both as a text colour (0xAABBGGRR) and as a rectangle colour (0xAARRGGBB), so the box
// numbers come out red and the playing mark blue.
constexpr uint32_t kMarker = 0xFF0000FF;
constexpr float kFirstRow = 100.0f;
constexpr float kLeft = 10.0f;
constexpr float kBufferWidth = 100.0f;
constexpr float kBufferPitch = 105.0f;
constexpr float kAudibleGain = 0.01f;
constexpr int32_t kDefaultRate = 44100;

// The value starts at 0 because a failed OpenAL query writes nothing; 0 is not a playing state, so
// such a source gets no row.
ALint SourceInt(uint32_t source, ALenum what) {
  ALint value = 0;
  alGetSourcei(source, what, &value);
  return value;
}

ALint BufferInt(ALint buffer, ALenum what) {
  ALint value = 0;
  // Buffer 0 means no buffer in OpenAL and has nothing to query, so it reads as 0.
  if (buffer) alGetBufferi(static_cast<ALuint>(buffer), what, &value);
  return value;
}

// One box per queued buffer from x, the first with a mark at the fraction
// of it that has played.
void DrawQueue(float x, float y, ALint queued, float playedFraction, bool labelled) {
  for (ALint j = 0; j < queued; ++j) {
    const float left = x + static_cast<float>(j) * kBufferPitch;
    Debug_DrawRect(left, y, kBufferWidth, static_cast<float>(kDebugTextHeight), kAudioViewWhite);
    if (labelled) Debug_DrawTextF(left + 40.0f, y, kMarker, "%d", static_cast<int>(j));
  }
  if (queued > 0) {
    // Drawn after the boxes to lie on top of them; 0.25 played puts it at x + 25.
    Debug_DrawRect(x + kBufferWidth * playedFraction, y, 1.0f, static_cast<float>(kDebugTextHeight), kMarker);
  }
}

}  // namespace

void Audio_DrawDebug() {
  const float w3 = static_cast<float>(Debug_TextWidth("MMM", -1));
  const float w5 = static_cast<float>(Debug_TextWidth("MMMMM", -1));
  const float w8 = static_cast<float>(Debug_TextWidth("MMMMMMMM", -1));
  constexpr uint32_t kShadow = 0x0FF00000;
  float y = kFirstRow;
  for (const uint32_t source : g_audio.sources) {
    if (SourceInt(source, AL_SOURCE_STATE) != AL_PLAYING) continue;
    const ALint buffer = SourceInt(source, AL_BUFFER);
    const ALint queued = SourceInt(source, AL_BUFFERS_QUEUED);
    const ALint offset = SourceInt(source, AL_SAMPLE_OFFSET);
    ALfloat gain = 0.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    const float x = kLeft;
    Debug_DrawTextShadowed(x, y, kShadow, kAudioViewWhite, "%d", static_cast<int>(source));
    Debug_DrawTextShadowed(x + w8, y, kShadow, kAudioViewWhite, "%d", static_cast<int>(buffer));
    Debug_DrawTextShadowed(x + 2 * w8, y, kShadow, kAudioViewWhite, "%d", static_cast<int>(SourceInt(source, AL_BUFFERS_PROCESSED)));
    Debug_DrawTextShadowed(x + 2 * w8 + w3, y, kShadow, kAudioViewWhite, "%d", static_cast<int>(queued));
    // The gain is shown in 16.16 fixed point: 0.5 reads 32768.
    Debug_DrawTextShadowed(x + 2 * w8 + 2 * w3, y, kShadow, kAudioViewWhite, "%d", static_cast<int>(gain * 65536.0f));
    Debug_DrawTextShadowed(x + 2 * w8 + 2 * w3 + w5, y, kShadow, kAudioViewWhite, "%08x", static_cast<unsigned>(offset));
    const ALint size = BufferInt(buffer, AL_SIZE);
    const float frameBytes = static_cast<float>(BufferInt(buffer, AL_BITS) / 8 * BufferInt(buffer, AL_CHANNELS));
    // The offset counts sample frames, the size bytes. In 16-bit stereo a frame is 16 / 8 * 2 = 4
    // bytes, so offset 1000 in a buffer of 16000 bytes gives 0.25. A size of 0 must not reach the
    // division.
    const float played = size > 0 ? static_cast<float>(offset) * frameBytes / static_cast<float>(size) : 0.0f;
    DrawQueue(x + 3 * w8 + 2 * w3 + w5, y, queued, played, true);
    y += kDebugTextHeight;
  }
}

void Audio_DrawSyncDebug() {
  const int32_t index = SyncGroup_GetDebug();
  SyncGroupView group;
  if (index < 0 || !SyncGroup_Describe(index, &group)) return;
  float y = kFirstRow;
  Debug_DrawTextShadowed(kLeft, y, 0xFF000000, kAudioViewWhite, "Audio Sync Debug %d, %d channels, %d fails", index,
                         group.members, group.fails);
  y += 2 * kDebugTextHeight;
  SyncMemberView first;
  // The first member's channel count stands for the whole group; without a sound or a count it is
  // 1, so the offset still moves the mark.
  const AudioSound* firstSound = SyncGroup_DescribeMember(index, 0, &first) ? Audio_GetSound(first.soundId) : nullptr;
  const int channels = firstSound && firstSound->channels > 0 ? firstSound->channels : 1;
  const ALint queued = SourceInt(group.source, AL_BUFFERS_QUEUED);
  const float played = static_cast<float>(SourceInt(group.source, AL_SAMPLE_OFFSET)) * 2.0f * static_cast<float>(channels) /
                       static_cast<float>(kOggHalfBytes);
  DrawQueue(kLeft, y, queued, played, false);
  Debug_DrawTextF(kLeft + static_cast<float>(queued) * kBufferPitch, y, kAudioViewWhite, "%d buffers queued",
                  static_cast<int>(queued));
  y += 2 * kDebugTextHeight;
  const ALint state = SourceInt(group.source, AL_SOURCE_STATE);
  const bool opened = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
  SyncMemberView member;
  for (int32_t m = 0; SyncGroup_DescribeMember(index, m, &member); ++m) {
    AudioSound* sound = Audio_GetSound(member.soundId);
    // Asked for while the rate is unknown; if it stays so, the row shows kDefaultRate.
    if (sound && sound->sampleRate < 1) g_oggAudio.ReadStreamInfo(sound);
    const int32_t rate = sound && sound->sampleRate >= 1 ? sound->sampleRate : kDefaultRate;
    // Yellow is initial, blue paused, magenta stopped: the state is the group's, so the rows share
    // it. Otherwise each member's own gain picks green or red.
    uint32_t colour;
    if (state == AL_INITIAL) {
      colour = 0xFF00FFFF;
    } else if (state == AL_PAUSED) {
      colour = 0xFFFF0000;
    } else if (state == AL_STOPPED) {
      colour = 0xFFFF00FF;
    } else {
      colour = sound && sound->gain > kAudibleGain ? 0xFF00FF00 : 0xFF0000FF;
    }
    const int64_t total = member.totalSamples;
    // A total of 0 must not reach the modulo. A counter of 250000 with a total of 100000 shows
    // 50000.
    Debug_DrawTextF(kLeft, y, colour, "Channel %d : %s : %" PRId64 " bytes %d channels %d hz synclen %" PRId64 " (%" PRId64 ")",
                    m, sound && sound->fileName ? sound->fileName : "NULL", opened ? total : int64_t{0},
                    sound ? sound->channels : 1, rate, total, total > 0 ? group.sampleCounter % total : int64_t{0});
    y += kDebugTextHeight;
  }
}
