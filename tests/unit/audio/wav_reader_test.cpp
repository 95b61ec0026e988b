// WAV images: what is taken, what is refused, and lengths checked against
// the image.
#include "audio/wav_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/audio_files.h"

namespace {

// Feeds Wav_Parse small WAV images built in memory and checks the fields it fills in, or that it
// refuses the image. Audio_ToneWav supplies valid images with a 44-byte header, and the tests then
// overwrite, cut or insert bytes at fixed offsets in them. The offsets hold only for that plain
// layout: the RIFF header at 0, the format body at 20 and the data size at 40.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  // Lowest byte first, as RIFF stores numbers: 0x46464953 becomes 53 49 46 46. The four bytes must
  // already exist, since the vector is not grown.
  for (int i = 0; i < 4; ++i) bytes[at + i] = (v >> (8 * i)) & 0xFF;
}

TEST(WavReader, TakesPcmOfOneOrTwoChannelsAndEightOrSixteenBits) {
  struct Case {
    int channels, bits, rate;
  };
  for (const Case c : {Case{1, 16, 44100}, Case{2, 16, 22050}, Case{1, 8, 8000}, Case{2, 8, 11025}}) {
    const std::vector<uint8_t> wav = Audio_ToneWav(440.0, 0.5, c.rate, c.channels, c.bits);
    WavImage image;
    ASSERT_TRUE(Wav_Parse(wav.data(), static_cast<uint32_t>(wav.size()), &image)) << c.channels << " " << c.bits;
    EXPECT_EQ(image.channels, c.channels);
    EXPECT_EQ(image.bitsPerSample, c.bits);
    EXPECT_EQ(image.sampleRate, c.rate);
    // Half a second of frames, rounded up for odd rates: 11025 Hz gives 5513 frames, and with 2
    // channels of 8 bits 11026 bytes.
    EXPECT_EQ(image.sampleBytes, static_cast<uint32_t>((c.rate + 1) / 2 * c.channels * c.bits / 8));
    // The samples are not copied but point into the caller's bytes, which must outlive the
    // WavImage.
    EXPECT_EQ(image.samples, wav.data() + 44);
  }
}

TEST(WavReader, RefusesWhatIsNotPlayablePcm) {
  const std::vector<uint8_t> good = Audio_ToneWav(440.0, 0.1);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool word;  // else a 16-bit value
  };
  const Case cases[] = {
      {"not RIFF", 0, 0x46464952 + 1, true},
      {"not WAVE", 8, 0x45564157 + 1, true},
      {"compressed format", 20, 2, false},
      {"three channels", 22, 3, false},
      {"24 bits", 34, 24, false},
      {"rate 0", 24, 0, true},
      {"fmt longer than the file", 16, 0x7FFFFFF0, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.word) {
      Put32(bad, c.at, c.value);
    } else {
      bad[c.at] = c.value & 0xFF;
      bad[c.at + 1] = (c.value >> 8) & 0xFF;
    }
    WavImage image;
    EXPECT_FALSE(Wav_Parse(bad.data(), static_cast<uint32_t>(bad.size()), &image)) << c.what;
  }
  WavImage image;
  // 11 bytes are one short of the 12-byte RIFF header.
  EXPECT_FALSE(Wav_Parse(good.data(), 11, &image));
  EXPECT_FALSE(Wav_Parse(good.data(), 36, &image));  // the format, and no data chunk
  EXPECT_FALSE(Wav_Parse(nullptr, 0, &image));
}

TEST(WavReader, ADataChunkLongerThanTheImageIsCutToWholeFrames) {
  std::vector<uint8_t> wav = Audio_ToneWav(440.0, 0.1, 44100, 2);
  Put32(wav, 40, 0xFFFFFFFF);
  // Taking 3 bytes off 4-byte frames leaves a single byte of the last frame, which must be dropped
  // as well.
  wav.resize(wav.size() - 3);
  WavImage image;
  ASSERT_TRUE(Wav_Parse(wav.data(), static_cast<uint32_t>(wav.size()), &image));
  EXPECT_EQ(image.sampleBytes % 4, 0u);
  EXPECT_LE(44 + image.sampleBytes, wav.size());
  // Guards against passing the checks above with an empty or tiny result.
  EXPECT_GT(image.sampleBytes, 4000u);
}

TEST(WavReader, SkipsOtherChunksAndReadsTheExtensibleFormat) {
  std::vector<uint8_t> wav = Audio_ToneWav(440.0, 0.1);
  // A "LIST" chunk of odd length (padded) before the format.
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // The chunk takes 8 + 3 + 1 = 12 bytes. A reader that ignored the padding would look for the
  // next chunk one byte early.
  wav.insert(wav.begin() + 12, std::begin(list), std::end(list));
  WavImage image;
  ASSERT_TRUE(Wav_Parse(wav.data(), static_cast<uint32_t>(wav.size()), &image));
  EXPECT_EQ(image.channels, 1);

  // The extensible form: a 40-byte format whose sub-format names PCM.
  std::vector<uint8_t> ext = Audio_ToneWav(440.0, 0.1);
  std::vector<uint8_t> format(ext.begin() + 20, ext.begin() + 36);
  format[0] = 0xFE;
  format[1] = 0xFF;
  format.resize(40, 0);
  // 16 bytes of basic format, 2 for this size and 22 of extension make up the 40.
  format[16] = 22;  // extension size
  format[24] = 1;   // sub-format: PCM
  std::vector<uint8_t> out(ext.begin(), ext.begin() + 12);
  const uint8_t head[] = {'f', 'm', 't', ' ', 40, 0, 0, 0};
  out.insert(out.end(), std::begin(head), std::end(head));
  out.insert(out.end(), format.begin(), format.end());
  // The data chunk follows unchanged. The RIFF size at offset 4 is still that of the shorter file,
  // and the image is expected to parse all the same.
  out.insert(out.end(), ext.begin() + 36, ext.end());
  ASSERT_TRUE(Wav_Parse(out.data(), static_cast<uint32_t>(out.size()), &image));
  EXPECT_EQ(image.bitsPerSample, 16);
  // The format body starts at 20, after the 12-byte header and 8 bytes of chunk head, so this is
  // the sub-format byte set above.
  out[20 + 24] = 3;  // floating point: refused
  EXPECT_FALSE(Wav_Parse(out.data(), static_cast<uint32_t>(out.size()), &image));
}

}  // namespace
