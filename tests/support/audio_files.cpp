/*
 * Builds sine tones as WAV images in memory, runs external encoders on WAV files, and reads
 * recordings back to measure them. Audio_ReadWav takes its bytes from Audio_ReadBytes and reduces
 * them to the mono HeardSound that the measuring functions work on. Those functions keep no state
 * between calls; the ones given a range clip its end to the recording and return 0 when nothing is
 * left. Audio_FindLoud applies Audio_Rms block by block, and its result can serve as the range for
 * the others.
 */
#include "support/audio_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

// The top byte is widened to unsigned before the shift, because as a promoted int a value of 0x80
// or more would be shifted into the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Starts the program found through PATH and blocks until it ends. The words go over as separate
// arguments with no shell between, so spaces in a path need no quoting.
bool RunTool(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  // argv holds pointers into these strings, so the copy must neither grow nor go away before the
  // spawn. It also supplies the writable char* that the call asks for.
  std::vector<std::string> copy = words;
  for (std::string& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A program killed by a signal counts as a failure, just like a nonzero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Writes the 44-byte header and then the frames, with the same sample repeated for each channel.
// One second of mono 16-bit sound at 44100 Hz has 44100 frames and 88200 data bytes.
std::vector<uint8_t> Audio_ToneWav(double frequency, double seconds, int rate, int channels, int bits,
                                   double amplitude) {
  const uint32_t frames = static_cast<uint32_t>(std::lround(seconds * rate));
  const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
  const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * bytesPerSample;
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte chunk header: 4 bytes of WAVE, 24 of the fmt chunk and
  // 8 of the data header make 36. With 88200 data bytes the field holds 88236.
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(channels));
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * bytesPerSample);
  Put16(out, static_cast<uint32_t>(channels) * bytesPerSample);
  Put16(out, static_cast<uint32_t>(bits));
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128, so an amplitude of 1 spans 1 to 255.
        // The 16-bit ones below are signed around 0.
        out.push_back(static_cast<uint8_t>(std::lround(128.0 + v * 127.0)));
      } else {
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))));
      }
    }
  }
  return out;
}

bool Audio_EncodeOgg(const std::string& wavPath, const std::string& oggPath) {
  return RunTool({"oggenc", "--quiet", "-q", "4", "-o", oggPath, wavPath});
}

bool Audio_EncodeMp3(const std::string& wavPath, const std::string& mp3Path) {
  return RunTool({"lame", "--quiet", "-b", "128", wavPath, mp3Path});
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> Audio_ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Audio_WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The stream is closed on return, so the configuration is written out before the caller can start
// a run with these entries. The folder must already exist, as opening a file creates no
// directories.
std::vector<std::string> Audio_WaveOutputEnv(const std::string& folder, const std::string& wavPath) {
  const std::string conf = folder + "/alsoft.conf";
  std::ofstream out(conf);
  out << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n\n[wave]\nfile = " << wavPath << "\n";
  return {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf};
}

// Walks the RIFF chunks, takes the layout from fmt and decodes the first data chunk. The ok flag
// is set only once samples were decoded, so each earlier return leaves it false, though rate may
// already be filled in.
HeardSound Audio_ReadWav(const std::string& path) {
  HeardSound heard;
  const std::vector<uint8_t> bytes = Audio_ReadBytes(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return heard;
  }
  int format = 0, channels = 0, bits = 0;
  size_t position = 12;
  while (position + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + position;
    const size_t length = U32(chunk + 4);
    const size_t body = position + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
      format = U16(bytes.data() + body);
      channels = U16(bytes.data() + body + 2);
      heard.rate = static_cast<int>(U32(bytes.data() + body + 4));
      bits = U16(bytes.data() + body + 14);
      // 0xFFFE marks the extensible layout, where the real format code is the first two bytes of
      // the subformat field, 24 bytes into the chunk.
      if (format == 0xFFFE && body + 26 <= bytes.size()) format = U16(bytes.data() + body + 24);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // A writer that did not finish leaves the length at 0: take the rest.
      size_t available = bytes.size() - body;
      // A length beyond the end of the file is ignored too, so a truncated recording still yields
      // what it holds.
      if (length != 0 && length < available) available = length;
      const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
      // Both are still 0 if no fmt chunk came before the data, and the division below needs a
      // nonzero frame size.
      if (channels < 1 || frameBytes == 0) return heard;
      // Rounds down, so a partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2
      // frames of 4 bytes.
      const size_t frames = available / frameBytes;
      heard.samples.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
          const uint8_t* p = bytes.data() + body + i * frameBytes + static_cast<size_t>(c) * (bits / 8);
          if (format == 3 && bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            sum += f;
          } else if (bits == 16) {
            sum += static_cast<int16_t>(U16(p)) / 32768.0;
          } else if (bits == 8) {
            sum += (p[0] - 128) / 128.0;
          } else if (bits == 32) {
            sum += static_cast<int32_t>(U32(p)) / 2147483648.0;
          }
        }
        heard.samples[i] = static_cast<float>(sum / channels);
      }
      heard.ok = true;
      return heard;
    }
    // Chunks start at even offsets, so an odd length is followed by a pad byte: a body of 5 bytes
    // moves the position by 6.
    position = body + length + (length & 1);
  }
  return heard;
}

// A sine of amplitude 0.5 over whole periods gives about 0.354, its amplitude divided by the
// square root of 2.
double Audio_Rms(const HeardSound& sound, size_t from, size_t to) {
  to = std::min(to, sound.samples.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(sound.samples[i]) * sound.samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double Audio_ZeroCrossingFrequency(const HeardSound& sound, size_t from, size_t to) {
  to = std::min(to, sound.samples.size());
  if (from + 1 >= to || sound.rate <= 0) return 0.0;
  // Upward crossings with a little hysteresis, so that the output's dither
  // around silence does not count; the frequency is the crossings per second
  // between the first and the last.
  constexpr float kHysteresis = 0.01f;
  bool below = false;
  size_t count = 0, first = 0, last = 0;
  for (size_t i = from; i < to; ++i) {
    if (sound.samples[i] < -kHysteresis) {
      // Arms the next crossing. Without a new dip below the lower limit, a signal wavering around
      // the upper one would be counted again and again.
      below = true;
    } else if (below && sound.samples[i] > kHysteresis) {
      below = false;
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  if (count < 2) return 0.0;
  // n crossings enclose n - 1 periods. At 44100 Hz, 11 crossings over 1000 samples give 10 * 44100
  // / 1000 = 441 Hz. Two crossings have a sample below the limit between them, so last is greater
  // than first here.
  return static_cast<double>(count - 1) * sound.rate / static_cast<double>(last - first);
}

// Correlates the span with a cosine and a sine, so the phase of the tone does not matter. A sine
// of amplitude 0.5 gives about 0.25 when the span covers many periods.
double Audio_ToneLevel(const HeardSound& sound, size_t from, size_t to, double frequency) {
  to = std::min(to, sound.samples.size());
  if (from >= to || sound.rate <= 0) return 0.0;
  double re = 0.0, im = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double phase = 2.0 * M_PI * frequency * static_cast<double>(i) / sound.rate;
    re += sound.samples[i] * std::cos(phase);
    im += sound.samples[i] * std::sin(phase);
  }
  return std::sqrt(re * re + im * im) / static_cast<double>(to - from);
}

// The span runs from the start of the first loud block to the end of the last one, quiet gaps
// included. At 44100 Hz, with only blocks 10 and 12 loud, first is 4410 and last is 5733. A tail
// shorter than a block is not examined.
LoudSpan Audio_FindLoud(const HeardSound& sound, double threshold) {
  LoudSpan span;
  const size_t block = sound.rate > 0 ? static_cast<size_t>(sound.rate / 100) : 441;
  bool found = false;
  for (size_t start = 0; start + block <= sound.samples.size(); start += block) {
    if (Audio_Rms(sound, start, start + block) <= threshold) continue;
    if (!found) span.first = start;
    span.last = start + block;
    found = true;
  }
  return span;
}
