// SoundHardware: the OpenAL device and context, the hardware table of legacy
// sounds, the MP3 player over the media-control layer and the frame's
// SoundTick.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/audio_data.h"
#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "audio/sound_legacy.h"
#include "audio/wav_reader.h"
#include "core/console.h"
#include "core/section_marks.h"
#include "platform/mci.h"
#include "platform/openal.h"
#include "io/load_save.h"

SoundHardware* g_soundHardware = nullptr;

namespace {

constexpr int kProfileSoundTick = 17;

std::vector<HardwareEntry> g_hardware;

// The legacy check of pending OpenAL and ALUT errors.
void CheckLegacyErrors() {
  if (const ALenum error = alGetError()) DebugConsole->Output("AL Error : %08x(%d)\n", error, error);
  if (const ALenum error = alutGetError()) DebugConsole->Output("ALUT Error : %s\n", alutGetErrorString(error));
}

void DeleteHardwareSound(HardwareSound* sound) {
  if (!sound) return;
  alSourceStopv(4, sound->sources);
  for (ALuint source : sound->sources) alSourcei(source, AL_BUFFER, 0);
  alDeleteSources(4, sound->sources);
  alDeleteBuffers(1, &sound->buffer);
  alGetError();
  delete sound;
}

// Sends one command; logs a failure with the context and the error's text.
bool SendMci(const char* command, char* reply, size_t replySize, char* lastError, const char* format,
             const char* what) {
  char scratch[1024];
  if (!reply) {
    reply = scratch;
    replySize = sizeof scratch;
  }
  const uint32_t error = Mci_SendString(command, reply, replySize);
  if (error == 0) return true;
  Mci_GetErrorString(error, lastError, 1024);
  if (what) {
    DebugConsole->Output(format, what, lastError);
  } else {
    DebugConsole->Output(format, lastError);
  }
  return false;
}

}  // namespace

int32_t SoundHardware_NewEntry(int32_t kind, HardwareSound* sound) {
  HardwareEntry entry;
  entry.used = 1;
  entry.kind = kind == 3 ? 1 : kind;
  entry.sound = sound;
  for (size_t i = 0; i < g_hardware.size(); ++i) {
    if (!g_hardware[i].used) {
      g_hardware[i] = entry;
      return static_cast<int32_t>(i);
    }
  }
  g_hardware.push_back(entry);
  return static_cast<int32_t>(g_hardware.size() - 1);
}

void SoundHardware_FreeEntries() {
  for (HardwareEntry& entry : g_hardware) DeleteHardwareSound(entry.sound);
  g_hardware.clear();
}

int32_t SoundHardware_EntryCount() { return static_cast<int32_t>(g_hardware.size()); }

HardwareEntry* SoundHardware_GetEntry(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_hardware.size()) && g_hardware[index].used ? &g_hardware[index]
                                                                                                  : nullptr;
}

// ---------------------------------------------------------------------------
// Start-up, shutdown and the tick

namespace {

// The device and context, then what the audio layer keeps in them. Without
// a device every later call would fail without a context, a few times each
// frame for the whole game: the failure is said once and the game goes on
// silent.
void OpenDevice() {
  if (alutInit(nullptr, nullptr) != AL_TRUE) {
    const ALenum error = alutGetError();
    DebugConsole->Output("The audio device could not be opened (%s): the game runs without sound\n",
                         alutGetErrorString(error));
    OpenAl_OpenFailed();
    return;
  }
  CheckLegacyErrors();
  Audio_OpenLayer();
}

}  // namespace

void SoundHardware::Init() {
  if (Audio_NoAudio()) return;
  initialised_ = true;
  music_.currentMusic.clear();
  // Opened by the first OpenAL call that needs it (a game without sounds
  // may never make one).
  OpenAl_Defer(OpenDevice);
}

void SoundHardware::Quit() {
  if (!initialised_ || Audio_NoAudio()) return;
  StopMusic();
  // Music opened by the game's own commands goes with the context too.
  Mci_CloseAll();
  SoundHardware_FreeEntries();
  if (OpenAl_IsOpen()) alutExit();
  OpenAl_Closed();
  initialised_ = false;
}

void SoundHardware::Tick() {
  Audio_CheckError("SoundHardware::Tick");
  for (HardwareEntry& entry : g_hardware) {
    HardwareSound* sound = entry.sound;
    if (!entry.used || !sound || sound->fadeSteps <= 0) continue;
    sound->gain = std::clamp(sound->gain + sound->fadeDelta, 0.0f, 1.0f);
    --sound->fadeSteps;
    for (ALuint source : sound->sources) {
      ALint state = AL_INITIAL;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING) alSourcef(source, AL_GAIN, sound->gain * masterGain_);
    }
  }
  if (music_.fadeSteps >= 1) {
    --music_.fadeSteps;
    music_.volume += music_.fadeDelta;
    Mp3SetVolume(music_.volume);
  }
}

void Sound_InitSystem(bool openDevice) {
  if (!g_soundHardware) g_soundHardware = new SoundHardware;
  g_soundHardware->Init();
  SoundHardware_FreeEntries();
  Audio_Init();
  if (openDevice) OpenAl_Open();
}

void Sound_OpenDevice() { OpenAl_Open(); }

bool Sound_AnyInGame() { return Sound_Count() > 0 || Audio_GetSoundCount() > 0; }

void Sound_Quit() {
  // A device never opened is not opened to close it.
  OpenAl_BeginClose();
  // The audio layer's records go in any case; its OpenAL objects before the
  // context does.
  Audio_Shutdown();
  if (g_soundHardware) g_soundHardware->Quit();
  delete g_soundHardware;
  g_soundHardware = nullptr;
}

void SoundTick() {
  // Before the device opens nothing plays, fades or streams.
  if (Audio_NoAudio() || OpenAl_IsDeferred()) return;
  ProfileSection section(kProfileSoundTick);
  if (g_soundHardware) g_soundHardware->Tick();
  Audio_Tick();
}

void Sound_ReadOptions(IniFile&) {}

// ---------------------------------------------------------------------------
// Sounds

HardwareSound* SoundHardware::Load(const uint8_t* data, uint32_t size, int32_t) {
  if (Audio_NoAudio()) return nullptr;
  alGetError();
  const ALuint buffer = Wav_CreateBuffer(data, size);
  if (!buffer) {
    // The image reader stands in for the utility library's loader and
    // reports as it does.
    const ALenum error = ALUT_ERROR_UNSUPPORTED_FILE_TYPE;
    DebugConsole->Output("ALUT error on load %08x(%d) : %s\n", error, error, alutGetErrorString(error));
    return nullptr;
  }
  auto* sound = new HardwareSound;
  sound->buffer = buffer;
  alGenSources(4, sound->sources);
  if (const ALenum error = alGetError()) {
    DebugConsole->Output("AL error on load %08x(%d)\n", error, error);
    alDeleteBuffers(1, &sound->buffer);
    alGetError();
    delete sound;
    return nullptr;
  }
  for (ALuint source : sound->sources) alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  return sound;
}

void SoundHardware::Play(HardwareSound* sound, bool loop) {
  if (Audio_NoAudio() || !sound) return;
  const ALuint source = sound->sources[sound->nextSource];
  sound->nextSource = (sound->nextSource + 1) % 4;
  alSourcef(source, AL_GAIN, sound->gain * masterGain_);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
}

void SoundHardware::Stop(HardwareSound* sound) {
  if (Audio_NoAudio() || !sound) return;
  alSourceStopv(4, sound->sources);
}

bool SoundHardware::Playing(HardwareSound* sound) {
  if (Audio_NoAudio() || !sound) return false;
  for (ALuint source : sound->sources) {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

void SoundHardware::SetVolume(int32_t index, float volume, int32_t timeMs) {
  if (Audio_NoAudio()) return;
  HardwareEntry* entry = SoundHardware_GetEntry(index);
  if (!entry) return;
  const int32_t steps = std::max(1, timeMs / Audio_MillisecondsPerStep());
  if (entry->kind == 1) {
    music_.fadeDelta = (volume - music_.volume) / static_cast<float>(steps);
    music_.fadeSteps = steps;
  } else if (HardwareSound* sound = entry->sound) {
    sound->fadeDelta = (volume - sound->gain) / static_cast<float>(steps);
    sound->fadeSteps = steps;
  }
}

// ---------------------------------------------------------------------------
// Music

void SoundHardware::StartMusic(const std::string& name, const std::string& file, bool loop) {
  if (Audio_NoAudio()) return;
  if (!music_.currentMusic.empty() || music_.alias != 0) StopMusic();
  music_.currentMusic = name;
  Mp3Play(file, loop);
}

void SoundHardware::PlayMP3(const char* file, bool loop) {
  if (file) StartMusic(file, file, loop);
}

void SoundHardware::PlayMIDI(const char* file, bool loop) {
  if (!file) return;
  std::string name = file;
  // There is no MIDI player: the MP3 of the same name plays instead.
  for (const char* extension : {".midi", ".mid"}) {
    const size_t n = std::strlen(extension);
    if (name.size() >= n && name.compare(name.size() - n, n, extension) == 0) {
      StartMusic(file, name.substr(0, name.size() - n) + ".mp3", loop);
      return;
    }
  }
  StartMusic(file, name, loop);
}

void SoundHardware::StopMusic() {
  music_.currentMusic.clear();
  Mp3Stop();
}

bool SoundHardware::PlayingMP3() { return Mp3Status(false); }

void SoundHardware::Mp3Play(const std::string& file, bool loop) {
  // From the game's folder, as every file the game reads (a name outside it
  // opens nothing).
  const std::string path = LoadSave_GetBundlePath(file.c_str());
  music_.alias += 1;
  const int alias = music_.alias;
  char command[2048];
  std::snprintf(command, sizeof command, "open \"%s\" type mpegvideo alias MediaFile%d", path.c_str(), alias);
  if (!SendMci(command, nullptr, 0, music_.lastError, "error opening mp3 file %s - %s\n", path.c_str())) {
    // Nothing is open under the alias.
    music_.alias = alias - 1;
    return;
  }
  std::snprintf(command, sizeof command, "set MediaFile%d time format milliseconds", alias);
  SendMci(command, nullptr, 0, music_.lastError, "error opening set file time format for %s - %s\n", path.c_str());
  std::snprintf(command, sizeof command, "set MediaFile%d seek exactly on", alias);
  SendMci(command, nullptr, 0, music_.lastError, "error opening set file seek exactly for %s - %s\n", path.c_str());
  std::snprintf(command, sizeof command, loop ? "play MediaFile%d repeat" : "play MediaFile%d", alias);
  SendMci(command, nullptr, 0, music_.lastError, "error playing file for %s - %s\n", path.c_str());
  Mp3SetVolume(music_.volume);
}

void SoundHardware::Mp3SetVolume(float volume) {
  if (music_.alias == 0) return;
  const int value = static_cast<int>(volume * 1000.0f);
  char command[128];
  std::snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", music_.alias, value);
  char scratch[256];
  const uint32_t error = Mci_SendString(command, scratch, sizeof scratch);
  if (error != 0) {
    Mci_GetErrorString(error, music_.lastError, sizeof music_.lastError);
    DebugConsole->Output("error setting mp3 volume to %g(%d) - %s\n", static_cast<double>(volume), value,
                         music_.lastError);
  }
}

bool SoundHardware::Mp3Status(bool activeCounts) {
  if (music_.alias == 0) return false;
  char command[128];
  std::snprintf(command, sizeof command, "status MediaFile%d mode", music_.alias);
  char reply[1024] = {};
  if (!SendMci(command, reply, sizeof reply, music_.lastError, "error getting mp3 status - %s\n", nullptr)) {
    return false;
  }
  return std::strcmp(reply, "playing") == 0 || (activeCounts && std::strcmp(reply, "paused") == 0);
}

void SoundHardware::Mp3Stop() {
  if (music_.alias == 0) return;
  const int alias = music_.alias;
  char command[128];
  if (Mp3Status(true)) {
    std::snprintf(command, sizeof command, "seek MediaFile%d to start", alias);
    SendMci(command, nullptr, 0, music_.lastError, "error stopping mp3 file seeking - %s\n", nullptr);
    std::snprintf(command, sizeof command, "stop MediaFile%d", alias);
    SendMci(command, nullptr, 0, music_.lastError, "error stopping mp3 - %s\n", nullptr);
  }
  // Music that has ended is closed too, so that no alias stays open.
  std::snprintf(command, sizeof command, "close MediaFile%d", alias);
  SendMci(command, nullptr, 0, music_.lastError, "error closing mp3 - %s\n", nullptr);
  music_.alias = 0;
}
