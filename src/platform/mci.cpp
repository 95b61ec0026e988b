/*
 * Parses text commands and runs them against MP3 players kept in a map by alias. Mci_SendString
 * splits and lower-cases the words, answers cdaudio commands from a check of their form alone, and
 * for other commands checks the form before it looks for the device. Each player owns a decoder,
 * an OpenAL source with a ring of buffers, and a thread that refills the buffers already played. A
 * mutex in the player guards what the caller and that thread share. Destroying a player joins its
 * thread and frees its audio objects, so this must happen while the audio context exists.
 */
#include "platform/mci.h"

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/openal.h"

namespace {

constexpr int kBufferCount = 4;
// At 44100 Hz in 16-bit stereo (176400 bytes a second) one buffer lasts about 0.19 s and four
// about 0.74 s, far longer than the 10 ms between services.
constexpr size_t kBufferBytes = 32768;
constexpr auto kServicePeriod = std::chrono::milliseconds(10);

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
  // step.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Words separated by spaces; a word in double quotes may hold spaces. False
// for an unterminated quote.
bool Split(const char* command, std::vector<std::string>* words) {
  const char* p = command;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string word;
    // A quote counts only at the start of a word. The closing one ends the word even without a
    // space after it, so "a b"c gives two words, and an empty pair gives an empty word.
    if (*p == '"') {
      const char* end = std::strchr(p + 1, '"');
      if (!end) return false;
      word.assign(p + 1, end);
      p = end + 1;
    } else {
      while (*p && *p != ' ' && *p != '\t') word += *p++;
    }
    words->push_back(word);
  }
  return true;
}

bool IsWholeNumber(const std::string& text) {
  // At most nine digits, so the value fits an int and the later atoi cannot overflow.
  return !text.empty() && text.size() < 10 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// A track:minutes:seconds position ("4:2:5") or a plain number.
bool IsPosition(const std::string& text) {
  if (IsWholeNumber(text)) return true;
  size_t start = 0;
  int parts = 0;
  // The comparison includes the end, so a trailing colon yields an empty last part and "4:" is
  // refused.
  while (start <= text.size()) {
    const size_t colon = text.find(':', start);
    const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!IsWholeNumber(part)) return false;
    ++parts;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return parts >= 2 && parts <= 4;
}

// ---------------------------------------------------------------------------
// The MP3 player of one alias

enum class Mode { kStopped, kPlaying, kPaused };

// One Open serves the whole life of an object, because Close leaves quit_ set. After Open, lock_
// covers the decoder, the source and the playing state; Rewind, Unqueue and Fill expect the caller
// to hold it. When Open fails, what it had already made stays in the fields for the destructor to
// free.
class Mp3Device {
 public:
  ~Mp3Device() { Close(); }

  uint32_t Open(const std::string& path) {
    // The decoder library is started by the first MP3 file opened.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    if (!alcGetCurrentContext()) return kMciErrorCannotPlay;
    int error = MPG123_OK;
    decoder_ = mpg123_new(nullptr, &error);
    if (!decoder_) return kMciErrorCannotPlay;
    mpg123_param(decoder_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the decoder's accepted formats, then allows just 16-bit mono and stereo at each
    // supported rate, the two layouts Fill can hand to OpenAL.
    mpg123_format_none(decoder_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) {
      mpg123_format(decoder_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open(decoder_, path.c_str()) != MPG123_OK) return kMciErrorFileNotFound;
    int encoding = 0;
    if (mpg123_getformat(decoder_, &rate_, &channels_, &encoding) != MPG123_OK ||
        (channels_ != 1 && channels_ != 2)) {
      return kMciErrorCannotPlay;
    }
    // Drops any earlier error, so that the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
      source_ = 0;
      return kMciErrorCannotPlay;
    }
    alGenBuffers(kBufferCount, buffers_);
    if (alGetError() != AL_NO_ERROR) {
      // The first buffer name stands for all four: zero tells Close that there are none to delete.
      buffers_[0] = 0;
      return kMciErrorCannotPlay;
    }
    // Fixes the source to the listener, so that moving the listener does not change the music's
    // loudness.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source_, AL_GAIN, gain_);
    pcm_.resize(kBufferBytes);
    // Started last, when everything the thread uses is ready; the error returns above have no
    // thread to join.
    service_ = std::thread([this] { Service(); });
    return 0;
  }

  void Play(bool repeat) {
    std::lock_guard<std::mutex> hold(lock_);
    // Taken in every mode, so a play command during playback changes the repeat setting without a
    // restart.
    repeat_ = repeat;
    if (mode_ == Mode::kPaused) {
      alSourcePlay(source_);
      mode_ = Mode::kPlaying;
      return;
    }
    if (mode_ == Mode::kPlaying) return;
    // Rewinds only after the end was reached. After Stop, playing goes on from the decoder's
    // position, which Stop leaves alone.
    if (atEnd_) Rewind();
    Unqueue();
    int queued = 0;
    for (ALuint buffer : buffers_) {
      if (!Fill(buffer)) break;
      ++queued;
    }
    // Nothing could be decoded, so the mode stays stopped.
    if (queued == 0) return;
    alSourcePlay(source_);
    mode_ = Mode::kPlaying;
  }

  void Pause() {
    std::lock_guard<std::mutex> hold(lock_);
    if (mode_ != Mode::kPlaying) return;
    alSourcePause(source_);
    mode_ = Mode::kPaused;
  }

  void Stop() {
    std::lock_guard<std::mutex> hold(lock_);
    // Stopping marks the queued buffers as processed; OpenAL would not let Unqueue take them off a
    // playing source.
    alSourceStop(source_);
    Unqueue();
    mode_ = Mode::kStopped;
  }

  void SeekToStart() {
    std::lock_guard<std::mutex> hold(lock_);
    alSourceStop(source_);
    Unqueue();
    Rewind();
    mode_ = Mode::kStopped;
  }

  void SetVolume(int volume) {
    std::lock_guard<std::mutex> hold(lock_);
    // Maps 0..1000 to a gain of 0..1: 250 gives 0.25, and 5000 is held at 1.
    gain_ = static_cast<float>(std::clamp(volume, 0, 1000)) / 1000.0f;
    alSourcef(source_, AL_GAIN, gain_);
  }

  const char* ModeText() {
    std::lock_guard<std::mutex> hold(lock_);
    return mode_ == Mode::kPlaying ? "playing" : mode_ == Mode::kPaused ? "paused" : "stopped";
  }

  void Close() {
    // The thread uses the source and the decoder, so it is joined before they are freed. lock_
    // must not be held here, since the thread may need it to finish its round. Fields are zeroed
    // as they are freed, so a half-opened device or a second call is fine.
    quit_ = true;
    if (service_.joinable()) service_.join();
    if (source_) {
      alSourceStop(source_);
      // Detaches the buffers, which OpenAL refuses to delete while a source holds them.
      alSourcei(source_, AL_BUFFER, 0);
      alDeleteSources(1, &source_);
      source_ = 0;
    }
    if (buffers_[0]) {
      alDeleteBuffers(kBufferCount, buffers_);
      buffers_[0] = 0;
    }
    alGetError();
    if (decoder_) {
      mpg123_close(decoder_);
      mpg123_delete(decoder_);
      decoder_ = nullptr;
    }
  }

 private:
  void Rewind() {
    mpg123_seek(decoder_, 0, SEEK_SET);
    atEnd_ = false;
  }

  void Unqueue() {
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    while (queued-- > 0) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(source_, 1, &buffer);
    }
    alGetError();
  }

  // Decodes the next stretch into the buffer and queues it; false at the end
  // of the music (after a rewind when it repeats).
  bool Fill(ALuint buffer) {
    size_t got = 0;
    bool rewound = false;
    while (got < kBufferBytes && !atEnd_) {
      size_t done = 0;
      const int result = mpg123_read(decoder_, pcm_.data() + got, kBufferBytes - got, &done);
      got += done;
      // Reports a format, not an end: the rate and channel count are read anew and decoding goes
      // on.
      if (result == MPG123_NEW_FORMAT) {
        int encoding = 0;
        mpg123_getformat(decoder_, &rate_, &channels_, &encoding);
        continue;
      }
      if (result == MPG123_OK) continue;
      // On repeat, decoding wraps to the start within the same buffer. If the music ends again
      // after a rewind and that read gave no bytes, it stops, so a file that decodes to nothing
      // cannot loop for ever.
      if (result == MPG123_DONE && repeat_ && !(rewound && done == 0)) {
        Rewind();
        rewound = true;
        continue;
      }
      // A decoding error ends the music just as the file's end does.
      atEnd_ = true;
    }
    const size_t frame = channels_ == 1 ? 2 : 4;
    // Keeps whole sample frames, 2 bytes in mono and 4 in stereo: 4098 stereo bytes become 4096.
    got -= got % frame;
    if (got == 0) return false;
    alBufferData(buffer, channels_ == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm_.data(),
                 static_cast<ALsizei>(got), static_cast<ALsizei>(rate_));
    alSourceQueueBuffers(source_, 1, &buffer);
    alGetError();
    return true;
  }

  void Service() {
    while (!quit_) {
      {
        // The lock is released before the sleep, so a command waits for one refill at most, not
        // for the period.
        std::lock_guard<std::mutex> hold(lock_);
        if (mode_ == Mode::kPlaying) {
          ALint processed = 0;
          alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
          while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source_, 1, &buffer);
            // At the end of the music Fill queues nothing, and the queue drains buffer by buffer.
            Fill(buffer);
          }
          ALint state = AL_STOPPED, queued = 0;
          alGetSourcei(source_, AL_SOURCE_STATE, &state);
          alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
          // Checked after the refill, so the queue length tells an underrun, which is restarted,
          // from the end, where nothing is left.
          if (state == AL_STOPPED) {
            if (queued > 0) {
              alSourcePlay(source_);  // ran dry before the refill
            } else {
              mode_ = Mode::kStopped;  // the music ended
            }
          }
          alGetError();
        }
      }
      std::this_thread::sleep_for(kServicePeriod);
    }
  }

  mpg123_handle* decoder_ = nullptr;
  long rate_ = 0;
  int channels_ = 0;
  ALuint source_ = 0;
  ALuint buffers_[kBufferCount] = {};
  std::vector<unsigned char> pcm_;
  std::mutex lock_;
  std::thread service_;
  // Atomic because Close sets it without the lock.
  std::atomic<bool> quit_{false};
  Mode mode_ = Mode::kStopped;
  bool repeat_ = false;
  // The decoder has no more to give; buffers queued earlier may still be sounding.
  bool atEnd_ = false;
  float gain_ = 1.0f;
};

// Open devices by lower-case alias; commands come from the main thread only.
std::map<std::string, std::unique_ptr<Mp3Device>>& Devices() {
  static std::map<std::string, std::unique_ptr<Mp3Device>> devices;
  return devices;
}

void Reply(char* reply, size_t size, const char* text) {
  if (!reply || size == 0) return;
  // strncpy adds no terminator when it cuts, so the last byte is set by hand: with size 5,
  // "playing" becomes "play".
  std::strncpy(reply, text, size - 1);
  reply[size - 1] = '\0';
}

// The CD commands: understood, and answered as by a machine without a drive.
uint32_t CdCommand(const std::vector<std::string>& w) {
  // The caller guarantees at least two words. Both results are error codes; they differ in whether
  // the command was well formed, such as "play cdaudio from 4:2:5", which has four words.
  const std::string verb = w[0];
  const size_t n = w.size();
  auto rest = [&](size_t from) {
    std::string text;
    for (size_t i = from; i < n; ++i) text += (i > from ? " " : "") + w[i];
    return text;
  };
  bool known = false;
  if (verb == "open" || verb == "close" || verb == "stop" || verb == "pause") {
    known = n == 2;
  } else if (verb == "play") {
    known = n == 2 || (n == 4 && w[2] == "from" && IsPosition(w[3])) ||
            (n == 6 && w[2] == "from" && IsPosition(w[3]) && w[4] == "to" && IsPosition(w[5]));
  } else if (verb == "seek") {
    known = n == 4 && w[2] == "to" && IsPosition(w[3]);
  } else if (verb == "set") {
    const std::string what = rest(2);
    known = what == "time format tmsf" || what == "time format tmsf wait" || what == "time format ms wait" ||
            what == "time format milliseconds wait" || what == "door open" || what == "door closed";
  } else if (verb == "status") {
    const std::string what = rest(2);
    known = what == "media present" || what == "number of tracks" || what == "mode" || what == "position" ||
            what == "length wait" || (n == 5 && w[2] == "length" && w[3] == "track" && IsWholeNumber(w[4]));
  }
  return known ? kMciErrorNoCdDevice : kMciErrorUnrecognisedCommand;
}

}  // namespace

uint32_t Mci_SendString(const char* command, char* reply, size_t replySize) {
  // Emptied first, so that every error return leaves an empty reply.
  Reply(reply, replySize, "");
  std::vector<std::string> w;
  if (!command || !Split(command, &w) || w.size() < 2) return kMciErrorUnrecognisedCommand;
  // Keywords and aliases in any case; the file name as given.
  const std::string path = w.size() > 1 ? w[1] : std::string();
  for (std::string& word : w) word = Lower(word);
  const std::string& verb = w[0];
  if (w[1] == "cdaudio") return CdCommand(w);

  auto& devices = Devices();
  if (verb == "open") {
    if (w.size() != 6 || w[2] != "type" || w[3] != "mpegvideo" || w[4] != "alias") {
      return kMciErrorUnrecognisedCommand;
    }
    // The alias cdaudio is refused because later commands to it would go to CdCommand, never to
    // the player.
    if (devices.count(w[5]) || w[5] == "cdaudio") return kMciErrorDuplicateAlias;
    auto device = std::make_unique<Mp3Device>();
    // On failure the unique_ptr destroys the player and the alias stays free.
    if (const uint32_t error = device->Open(path)) return error;
    devices[w[5]] = std::move(device);
    return 0;
  }

  const auto found = devices.find(w[1]);
  Mp3Device* device = found != devices.end() ? found->second.get() : nullptr;
  const size_t n = w.size();
  bool known = false;
  if (verb == "set") {
    // These settings are accepted for an open device but change nothing.
    known = (n == 5 && w[2] == "time" && w[3] == "format" && w[4] == "milliseconds") ||
            (n == 5 && w[2] == "seek" && w[3] == "exactly" && w[4] == "on");
  } else if (verb == "play") {
    known = n == 2 || (n == 3 && w[2] == "repeat");
  } else if (verb == "setaudio") {
    known = n == 5 && w[2] == "volume" && w[3] == "to";
    if (known && !IsWholeNumber(w[4])) return kMciErrorBadNumber;
  } else if (verb == "status") {
    known = n == 3 && w[2] == "mode";
  } else if (verb == "seek") {
    known = n == 4 && w[2] == "to" && w[3] == "start";
  } else if (verb == "stop" || verb == "close") {
    known = n == 2;
  }
  // A malformed command is reported as such even when its device is not open either.
  if (!known) return kMciErrorUnrecognisedCommand;
  if (!device) return kMciErrorDeviceNotOpen;

  if (verb == "play") {
    device->Play(n == 3);
  } else if (verb == "setaudio") {
    device->SetVolume(std::atoi(w[4].c_str()));
  } else if (verb == "status") {
    Reply(reply, replySize, device->ModeText());
  } else if (verb == "seek") {
    device->SeekToStart();
  } else if (verb == "stop") {
    device->Stop();
  } else if (verb == "close") {
    // Runs the destructor, which waits for the service thread; device must not be used after this.
    devices.erase(found);
  }
  return 0;
}

bool Mci_GetErrorString(uint32_t code, char* text, size_t size) {
  struct Entry {
    uint32_t code;
    const char* text;
  };
  static const Entry kTexts[] = {
      {kMciErrorUnrecognisedCommand, "The media-control layer does not recognise this command."},
      {kMciErrorDeviceNotOpen, "The device named in the command is not open."},
      {kMciErrorFileNotFound, "The file cannot be found or read."},
      {kMciErrorCannotPlay, "The file cannot be played on this machine's audio device."},
      {kMciErrorDuplicateAlias, "The alias is already used by an open device."},
      {kMciErrorNoCdDevice, "There is no CD audio device on this machine."},
      {kMciErrorBadNumber, "A number in the command is not valid."},
  };
  Reply(text, size, "");
  for (const Entry& e : kTexts) {
    if (e.code == code) {
      Reply(text, size, e.text);
      return true;
    }
  }
  return false;
}

void Mci_CloseAll() { Devices().clear(); }
