// Sounds for the audio tests and what the tests hear: tones written as WAV
// files, Ogg and MP3 encodings of them made with Debian's encoders, OpenAL
// Soft's wave writer set up to record a run's output into a file of the test's
// folder, and that file read back and measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A sine tone as a RIFF WAV image (8- or 16-bit PCM, 1 or 2 channels).
std::vector<uint8_t> Audio_ToneWav(double frequency, double seconds, int rate = 44100, int channels = 1,
                                   int bits = 16, double amplitude = 0.5);
// Runs the encoder on a WAV file: oggenc (Ogg Vorbis) or lame (MP3). False
// when the tool is missing or fails.
bool Audio_EncodeOgg(const std::string& wavPath, const std::string& oggPath);
bool Audio_EncodeMp3(const std::string& wavPath, const std::string& mp3Path);
std::vector<uint8_t> Audio_ReadBytes(const std::string& path);
bool Audio_WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The environment entries that send a run's audio to a WAV file: OpenAL
// Soft's wave writer with a configuration file written in folder (16-bit
// stereo at 44100 Hz).
std::vector<std::string> Audio_WaveOutputEnv(const std::string& folder, const std::string& wavPath);

// A WAV file read back as mono samples in -1..1 (the channels averaged).
struct HeardSound {
  int rate = 0;
  std::vector<float> samples;
  bool ok = false;
};
HeardSound Audio_ReadWav(const std::string& path);

// Measures over samples [from, to): the root-mean-square level, and the
// frequency by counting upward zero crossings (with a little hysteresis).
double Audio_Rms(const HeardSound& sound, size_t from, size_t to);
double Audio_ZeroCrossingFrequency(const HeardSound& sound, size_t from, size_t to);
// The magnitude of one frequency (a single DFT bin over the span),
// normalised so that a full-scale sine gives about 0.5.
double Audio_ToneLevel(const HeardSound& sound, size_t from, size_t to, double frequency);
// The first and last sample index of blocks of 10 ms whose level is above
// the threshold; both are 0 when none is.
struct LoudSpan {
  size_t first = 0;
  size_t last = 0;
  double Seconds(int rate) const { return rate > 0 ? static_cast<double>(last - first) / rate : 0.0; }
};
LoudSpan Audio_FindLoud(const HeardSound& sound, double threshold);
