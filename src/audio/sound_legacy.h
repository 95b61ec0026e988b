// The legacy sound layer: the sounds of games without the new-audio flag,
// played by SoundHardware on four OpenAL sources each, with MP3 (and MIDI
// names played as MP3) music through the media-control layer. Also owns the
// OpenAL device and context of both layers and the frame's SoundTick.
#pragma once

#include <cstdint>
#include <string>

class CDataStream;

// One playable sound of the hardware: a buffer on four sources used in turn.
struct HardwareSound {
  uint32_t buffer = 0;
  uint32_t sources[4] = {};
  int32_t nextSource = 0;
  float gain = 1.0f;
  float fadeDelta = 0.0f;
  int32_t fadeSteps = 0;
};

// Music: the current file name, its media-control alias number (0: none),
// volume with its fade, and the last error text.
struct Mp3Player {
  std::string currentMusic;
  int32_t alias = 0;
  float volume = 1.0f;
  float fadeDelta = 0.0f;
  int32_t fadeSteps = 0;
  char lastError[1024] = {};
};

class SoundHardware {
 public:
  void Init();
  void Quit();
  void Tick();
  // A new sound of a WAV image, or null (logged).
  HardwareSound* Load(const uint8_t* data, uint32_t size, int32_t entry);
  void Play(HardwareSound* sound, bool loop);
  void Stop(HardwareSound* sound);
  bool Playing(HardwareSound* sound);
  void SetVolume(int32_t entry, float volume, int32_t timeMs);
  void SetMasterVolume(float gain) { masterGain_ = gain; }
  float MasterVolume() const { return masterGain_; }
  void PlayMP3(const char* file, bool loop);
  void PlayMIDI(const char* file, bool loop);
  void StopMusic();
  bool PlayingMP3();
  bool Initialised() const { return initialised_; }
  const std::string& CurrentMusic() const { return music_.currentMusic; }
  int32_t MusicAlias() const { return music_.alias; }

 private:
  // Plays a file as the music, remembered under the name given.
  void StartMusic(const std::string& name, const std::string& file, bool loop);
  void Mp3Play(const std::string& file, bool loop);
  void Mp3SetVolume(float volume);
  // "playing" or "paused" (active) and "playing" alone.
  bool Mp3Status(bool activeCounts);
  void Mp3Stop();

  float masterGain_ = 1.0f;
  bool initialised_ = false;
  Mp3Player music_;
};

extern SoundHardware* g_soundHardware;

// The hardware table: entries are made on load and never released.
struct HardwareEntry {
  uint8_t used = 0;
  int32_t kind = 0;
  HardwareSound* sound = nullptr;
};
int32_t SoundHardware_NewEntry(int32_t kind, HardwareSound* sound);
// A used entry, or null.
HardwareEntry* SoundHardware_GetEntry(int32_t index);
int32_t SoundHardware_EntryCount();
// Deletes every entry's sound and empties the table (start-up and shutdown).
void SoundHardware_FreeEntries();

class CSound {
 public:
  CSound();
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  bool LoadFromFile(const char* file, int32_t kind, bool preload);
  void Load();
  // Loads on first use; the hardware index, -1 when it cannot be loaded.
  int32_t GetSoundId();
  void Release() { hardwareIndex = -1; }

  int32_t kind = -1;  // 0 normal, 1 background music, 2 3D, 3 multimedia
  char* extension = nullptr;
  char* fileName = nullptr;
  CDataStream* stream = nullptr;
  bool preload = true;
  int32_t effects = 0;
  double volume = 1.0;
  double pan = 0.0;
  int32_t hardwareIndex = -1;
  const uint8_t* waveData = nullptr;  // the entry's bytes, length checked
  uint32_t waveLength = 0;
  int32_t audioId = -1;
};

int32_t Sound_Count();
bool Sound_Exists(int32_t index);
const char* Sound_GetName(int32_t index);
CSound* Sound_Get(int32_t index);
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

void Sound_PlayFile(const char* fileName, int32_t hardwareIndex, bool loop);
void Sound_StopFile(const char* fileName, int32_t hardwareIndex);
bool Sound_IsPlayingFile(const char* fileName, int32_t hardwareIndex);
void Sound_StopAllFiles();
void Sound_SetVolume(int32_t hardwareIndex, float volume, int32_t timeMs);
