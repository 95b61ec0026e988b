/*
 * Finds the PCM samples in a WAV image and hands them to OpenAL. The parser walks the chunks,
 * takes the layout from "fmt " and stops at the first "data" chunk, returning a pointer into the
 * caller's bytes. The buffer maker maps that layout to an OpenAL format and uploads the samples,
 * so it needs a current OpenAL context.
 */
#include "audio/wav_reader.h"
#include "platform/openal.h"

#include <cstring>

namespace {

// The top byte is widened to unsigned first, as shifting 0x80 or more by 24 would overflow an int.
uint32_t WavReaderU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool Wav_Parse(const uint8_t* bytes, uint32_t size, WavImage* out) {
  *out = WavImage{};
  if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return false;
  }
  bool haveFormat = false;
  // Kept in 64 bits, so adding a chunk length near 4 GiB cannot wrap and the loop ends.
  uint64_t position = 12;
  while (position + 8 <= size) {
    const uint8_t* chunk = bytes + position;
    const uint64_t length = WavReaderU32(chunk + 4);
    const uint64_t body = position + 8;
    const uint64_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || length > available) return false;
      const uint8_t* f = bytes + body;
      uint16_t format = U16(f);
      if (format == kFormatExtensible) {
        // The sub-format's first two bytes name the real format.
        if (length < 40) return false;
        format = U16(f + 24);
      }
      if (format != kFormatPcm) return false;
      out->channels = U16(f + 2);
      out->sampleRate = static_cast<int32_t>(WavReaderU32(f + 4));
      out->bitsPerSample = U16(f + 14);
      // A rate of 2^31 or more turned negative in the cast and is refused by the lower limit.
      if ((out->channels != 1 && out->channels != 2) || (out->bitsPerSample != 8 && out->bitsPerSample != 16) ||
          out->sampleRate < 1 || out->sampleRate > 384000) {
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The frame size below comes from the format; without one it would be 0 and the remainder
      // would divide by zero.
      if (!haveFormat) return false;
      uint64_t kept = length < available ? length : available;
      if (kept > 0x7FFFFFFF) kept = 0x7FFFFFFF;
      const uint32_t frame = static_cast<uint32_t>(out->channels * out->bitsPerSample / 8);
      out->samples = bytes + body;
      // Drops a partial last frame: 1003 bytes of 16-bit stereo, at 4 bytes a frame, become 1000.
      out->sampleBytes = static_cast<uint32_t>(kept - kept % frame);
      return true;
    }
    // Chunks are padded to an even length.
    position = body + length + (length & 1);
  }
  return false;
}

uint32_t Wav_CreateBuffer(const uint8_t* bytes, uint32_t size) {
  WavImage image;
  if (!Wav_Parse(bytes, size, &image)) return 0;
  ALenum format;
  if (image.bitsPerSample == 8) {
    format = image.channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
  } else {
    format = image.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  }
  // Clears an error left by earlier calls, which would otherwise be taken for a failure here.
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR || buffer == 0) return 0;
  alBufferData(buffer, format, image.samples, static_cast<ALsizei>(image.sampleBytes), image.sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    alGetError();
    return 0;
  }
  return buffer;
}
