// Makes the sounds of Fennel Road as WAV files (16-bit mono, 22050 Hz):
//   fennel_sounds <folder>
// Tones, sweeps and noise shaped by envelopes; the build encodes the music
// and the streamed sounds as Ogg Vorbis.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

// A small, fixed noise source, so that the files come out the same each time.
struct Noise {
  // The state must not start at 0, since the shifts and xors would leave it there; from any other
  // start it never becomes 0.
  uint32_t state = 0x12345678u;
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// Adds into s and never overwrites, so calls can overlap and mix. s grows when the tone ends past
// it, and the gap before a late start is silence.
void AddTone(Samples& s, double start, double seconds, double from, double to, double level, bool square = false) {
  const size_t first = static_cast<size_t>(start * kRate);
  const size_t n = static_cast<size_t>(seconds * kRate);
  if (s.size() < first + n) s.resize(first + n, 0.0);
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double f = from + (to - from) * t;
    // The phase is summed from sample to sample because f changes during a sweep; taking the sine
    // of f times the elapsed time would run through the sweep twice as fast.
    phase += 2.0 * kPi * f / kRate;
    double v = std::sin(phase);
    if (square) v = v >= 0 ? 0.6 : -0.6;
    // A short attack and a release keep the edges from clicking.
    const double attack = std::min(1.0, i / (0.005 * kRate));
    const double release = std::min(1.0, (n - i) / (0.03 * kRate));
    s[first + i] += v * level * attack * release;
  }
}

void AddNoise(Samples& s, double start, double seconds, double level, double decay, double smooth) {
  // One source serves all calls, so a sound's noise depends on the calls made before it: moving or
  // adding a noisy sound in main's table changes the samples of the noisy ones after it.
  static Noise noise;
  const size_t first = static_cast<size_t>(start * kRate);
  const size_t n = static_cast<size_t>(seconds * kRate);
  if (s.size() < first + n) s.resize(first + n, 0.0);
  double low = 0.0;
  for (size_t i = 0; i < n; ++i) {
    // A one-pole low-pass filter: low moves by the share smooth towards each new value. 1 would
    // pass the noise unchanged, while the 0.05 of the explosion leaves a dull rumble.
    low += (noise.Next() - low) * smooth;
    const double t = static_cast<double>(i) / kRate;
    const double release = std::min(1.0, (n - i) / (0.02 * kRate));
    s[first + i] += low * level * std::exp(-decay * t) * release;
  }
}

bool WriteWav(const std::string& path, const Samples& s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The size counts what follows this field: 4 for WAVE, 24 for the format block with its header,
  // 8 for the data header, then the samples.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (double v : s) {
    const double c = std::max(-1.0, std::min(1.0, v));
    // Full scale is 32000, below the limit of 32767, and the clamp above keeps a loud mix from
    // wrapping. The cast to uint16_t keeps the bit pattern of negative samples.
    u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32000.0))));
  }
  const bool ok = std::ferror(f) == 0;
  // fclose runs first, so the file is closed even after a failed write, and a failure in its last
  // flush counts too.
  return std::fclose(f) == 0 && ok;
}

// The level's music: a bass line and a tune over four bars, looping cleanly.
Samples Level() {
  Samples s;
  const double beat = 0.25;
  const double tune[] = {392, 440, 494, 523, 494, 440, 392, 330, 349, 392, 440, 392, 349, 330, 294, 262,
                         392, 440, 494, 587, 523, 494, 440, 392, 349, 330, 294, 330, 349, 392, 330, 262};
  const double bass[] = {131, 131, 165, 165, 175, 175, 147, 147};
  for (int i = 0; i < 32; ++i) AddTone(s, i * beat, beat * 0.9, tune[i], tune[i], 0.25, true);
  for (int i = 0; i < 8; ++i) AddTone(s, i * beat * 4, beat * 3.8, bass[i], bass[i], 0.3);
  // The last tune note ends at 7.975 s and the last bass note at 7.95 s; the padding brings the
  // length to 176400 samples, exactly 8 s, so a loop keeps the beat.
  s.resize(static_cast<size_t>(32 * beat * kRate), 0.0);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fennel_sounds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  struct Made {
    const char* name;
    std::function<Samples()> make;
  };
  const Made sounds[] = {
      {"sd_level", Level},
      {"sd_alert",
       [] {
         Samples s;
         AddTone(s, 0.0, 0.12, 880, 880, 0.5);
         AddTone(s, 0.18, 0.12, 1175, 1175, 0.5);
         return s;
       }},
      {"sd_panting",
       [] {
         Samples s;
         for (int k = 0; k < 4; ++k) AddNoise(s, k * 0.22, 0.14, 0.6, 12.0, 0.25);
         return s;
       }},
      {"sd_effort",
       [] {
         Samples s;
         AddTone(s, 0.0, 0.18, 220, 330, 0.5);
         return s;
       }},
      {"sd_effort2",
       [] {
         Samples s;
         AddTone(s, 0.0, 0.2, 330, 495, 0.5);
         AddNoise(s, 0.0, 0.08, 0.2, 20.0, 0.5);
         return s;
       }},
      {"sd_powerup",
       [] {
         Samples s;
         const double notes[] = {523, 659, 784, 1047};
         // Notes start 0.07 s apart and last 0.09 s, so neighbours overlap by 0.02 s and the run
         // has no gaps.
         for (int k = 0; k < 4; ++k) AddTone(s, k * 0.07, 0.09, notes[k], notes[k], 0.4, true);
         return s;
       }},
      {"sd_caught",
       [] {
         Samples s;
         const double notes[] = {494, 440, 392, 330};
         for (int k = 0; k < 4; ++k) AddTone(s, k * 0.2, 0.22, notes[k], notes[k] * 0.97, 0.45, true);
         return s;
       }},
      {"sd_throw",
       [] {
         Samples s;
         AddNoise(s, 0.0, 0.3, 0.5, 4.0, 0.08);
         AddTone(s, 0.0, 0.3, 600, 250, 0.15);
         return s;
       }},
      {"sd_explosion",
       [] {
         Samples s;
         AddNoise(s, 0.0, 0.7, 0.9, 5.0, 0.05);
         AddTone(s, 0.0, 0.4, 90, 40, 0.5);
         return s;
       }},
  };
  for (const Made& m : sounds) {
    const std::string path = folder + "/" + m.name + ".wav";
    if (!WriteWav(path, m.make())) {
      std::fprintf(stderr, "fennel_sounds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
