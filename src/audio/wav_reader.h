// RIFF WAV file images: the PCM samples of a sound file held in memory, as
// OpenAL takes them (8-bit unsigned or 16-bit signed, mono or stereo).
#pragma once

#include <cstdint>

struct WavImage {
  int32_t channels = 0;       // 1 or 2
  int32_t bitsPerSample = 0;  // 8 or 16
  int32_t sampleRate = 0;
  const uint8_t* samples = nullptr;  // inside the image
  uint32_t sampleBytes = 0;          // whole frames only
};

// False for anything but a RIFF "WAVE" image with a PCM "fmt " chunk of one or
// two channels of 8 or 16 bits and a "data" chunk; every length is checked
// against the image. A data chunk that claims more than the image holds is
// cut to what is there.
bool Wav_Parse(const uint8_t* bytes, uint32_t size, WavImage* out);

// A new OpenAL buffer holding the image's samples, or 0 when the image is
// refused or the buffer cannot be made.
uint32_t Wav_CreateBuffer(const uint8_t* bytes, uint32_t size);
