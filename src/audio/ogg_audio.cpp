/*
 * Plays and decodes Ogg Vorbis sounds on OpenAL sources. PlaySound, StopSound and SetTrackPos
 * leave a command in a channel under its thread's mutex; the thread's next pass takes it, opens,
 * moves or closes the stream, and keeps two OpenAL buffers filled from the channel's PCM block.
 * When a stream ends, the thread clears the active flag, and Tick on the main thread then frees
 * the voice. Pausing acts on the source directly, without a command. DecompressOgg and
 * ReadStreamInfo run on the caller's thread with a local channel and share only the opening code.
 */
#include "audio/ogg_audio.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/audio_main.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "io/load_save.h"
#include "platform/clock.h"
#include "platform/openal.h"

COggAudio g_oggAudio;

namespace {

// The shortest time one pass of a stream thread takes. A half holds 16384 stereo frames, about 371
// ms at 44100 Hz, so a playing channel is looked at many times before a buffer runs out.
constexpr int32_t kPassMilliseconds = 16;
// The most PCM one decoded sound may take; a larger sound fails to decode.
constexpr int64_t kMaxDecodedBytes = int64_t{1} << 30;

int ChannelsOf(const vorbis_info* info) { return info ? info->channels : 0; }

// Anything but 1 becomes stereo, which holds only because Ogg_OpenInput refuses every count other
// than 1 and 2.
ALenum FormatOf(int channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// There is nothing to release: the channel only points at the bytes and does not own them.
int OggMemory_Close(void*) { return 0; }

const ov_callbacks kMemoryCallbacks = {OggMemory_Read, OggMemory_Seek, OggMemory_Close, OggMemory_Tell};

}  // namespace

// On failure nothing stays open, so a caller must call ov_clear only after a result of 0 or more.
int Ogg_OpenInput(SOggChannel* channel, bool* noFile) {
  *noFile = false;
  int result;
  if (channel->input.fromFile) {
    FILE* f = std::fopen(channel->input.path.c_str(), "rb");
    if (!f) {
      *noFile = true;
      return OV_EREAD;
    }
    // From here on ov_clear closes the file.
    result = ov_open(f, &channel->file, nullptr, 0);
    // A failed ov_open has not taken over the file, so it is closed here.
    if (result < 0) {
      std::fclose(f);
      return result;
    }
  } else {
    // The channel may have played before, so reading has to start again at the first byte.
    channel->readPosition = 0;
    result = ov_open_callbacks(channel, &channel->file, nullptr, 0, kMemoryCallbacks);
    if (result < 0) return result;
  }
  channel->info = ov_info(&channel->file, -1);
  const int channels = ChannelsOf(channel->info);
  // Missing info counts as 0 channels and is refused as well, so callers may use channel->info
  // without a check after a successful open.
  if (channels != 1 && channels != 2) {
    ov_clear(&channel->file);
    channel->info = nullptr;
    return OV_EIMPL;
  }
  return result;
}

OggSource Ogg_SourceOf(const AudioSound* sound) {
  OggSource input;
  if (sound->streamedFromFile) {
    input.fromFile = true;
    input.path = sound->streamPath ? sound->streamPath : "";
  } else {
    // Only the pointer and the length are taken, so the bytes must stay in place while the stream
    // is open.
    input.data = sound->compressedData;
    input.length = sound->compressedLength;
  }
  return input;
}

// The source must be stopped first, since OpenAL gives back only buffers it has finished with. The
// closing alGetError drops any error left by this, so that a later check does not report it as its
// own.
void Ogg_UnqueueAll(uint32_t source) {
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  while (queued-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
  alGetError();
}

namespace {

// ---------------------------------------------------------------------------
// One streaming channel, run by its thread

void SetActive(SOggStreamThread* thread, SOggChannel* channel, uint8_t active) {
  // Tick reads the flag on the main thread under the same mutex. AddMessage and this function both
  // take it, so the stream thread must not hold it when calling either.
  MutexHold hold(thread->mutex);
  channel->active = active;
}

// State 0 means no stream is open, so a second close does nothing. The active flag is left alone:
// a channel that is closed only to start a new sound must keep its voice, so callers that really
// end it call SetActive themselves.
void CloseChannel(SOggChannel* channel) {
  if (channel->state == 0) return;
  alSourceStop(channel->source);
  Ogg_UnqueueAll(channel->source);
  ov_clear(&channel->file);
  channel->info = nullptr;
  channel->state = 0;
  channel->buffersPlayed = 0;
}

// Decodes into the next half and hands it to the buffer; the bytes, 0 when
// nothing came.
int32_t FillBuffer(SOggStreamThread* thread, SOggChannel* channel, uint32_t buffer, bool loop) {
  // The two halves take turns, and every way out flips to the other one for the next call.
  uint8_t* destination = channel->pcm + channel->half * kOggHalfBytes;
  int32_t got = 0;
  bool rewoundEmpty = false;
  while (got < kOggHalfBytes) {
    int bitstream = 0;
    // ov_read often gives less than asked for, so the loop goes on until the half is full or the
    // stream ends. A looping stream is rewound inside the loop, so its end and its start can share
    // one buffer without a gap.
    const long n = ov_read(&channel->file, reinterpret_cast<char*>(destination + got), kOggHalfBytes - got,
                           &bitstream);
    if (n == 0) {
      // A stream that gives nothing even from its start ends the filling.
      if (!loop || rewoundEmpty) break;
      if (const int error = ov_raw_seek(&channel->file, 0)) {
        thread->AddMessage("ov_raw_seek error %d\n", error);
        break;
      }
      rewoundEmpty = true;
      continue;
    }
    if (n < 0) {
      thread->AddMessage("ov_read error: %d\n", static_cast<int>(n));
      // A decoding error gives up the whole half, including what was already decoded, and the
      // caller sees 0 as if the stream had ended.
      channel->half ^= 1;
      return 0;
    }
    rewoundEmpty = false;
    got += static_cast<int32_t>(std::min<long>(n, kOggHalfBytes - got));
  }
  // The last half of a sound is usually not full; only the bytes that came are handed over, so no
  // stale PCM is played after the end.
  if (got > 0) {
    alBufferData(buffer, FormatOf(ChannelsOf(channel->info)), destination, got,
                 channel->info ? static_cast<ALsizei>(channel->info->rate) : 0);
  }
  channel->half ^= 1;
  return got;
}

// Fills both buffers, queues them and plays; false (channel closed and
// inactive) when nothing could be filled.
bool FillAndPlay(SOggStreamThread* thread, SOggChannel* channel, bool loop) {
  channel->half = 0;
  if (FillBuffer(thread, channel, channel->buffers[0], loop) == 0) {
    CloseChannel(channel);
    SetActive(thread, channel, 0);
    return false;
  }
  const int32_t second = FillBuffer(thread, channel, channel->buffers[1], loop);
  ALuint buffers[2] = {channel->buffers[0], channel->buffers[1]};
  // A sound that fits in one half leaves the second buffer empty, and that one is not queued. With
  // 40000 bytes of PCM only the first buffer plays; once it is done, the refill gives 0 and the
  // channel ends.
  alSourceQueueBuffers(channel->source, second > 0 ? 2 : 1, buffers);
  alSourcePlay(channel->source);
  return true;
}

void StartChannel(SOggStreamThread* thread, SOggChannel* channel, bool loop, int32_t seekMilliseconds) {
  bool noFile = false;
  const int result = Ogg_OpenInput(channel, &noFile);
  if (result < 0) {
    if (noFile) {
      thread->AddMessage("Could not open Ogg file %s\n", channel->input.path.c_str());
    } else if (channel->input.fromFile) {
      thread->AddMessage("ov_open error %d\n", result);
    } else {
      thread->AddMessage("ov_open_callbacks error %d\n", result);
    }
    // A channel that cannot open ends inactive, which frees its voice.
    SetActive(thread, channel, 0);
    return;
  }
  // The state must be set before FillAndPlay, because CloseChannel skips a channel in state 0 and
  // would leave the stream open if nothing decoded.
  channel->state = loop ? 2 : 1;
  channel->buffersPlayed = 0;
  alGetError();
  // A source that still holds a single buffer from a fully decoded sound refuses queued ones, so
  // it is emptied first.
  alSourcei(channel->source, AL_BUFFER, 0);
  if (const ALenum error = alGetError()) thread->AddMessage("AL Error %x detaching buffer", error);
  // Looping is done by rewinding the decoder. If the source itself looped, it would repeat its
  // queue and its buffers would not come back for refilling.
  alSourcei(channel->source, AL_LOOPING, AL_FALSE);
  if (const ALenum error = alGetError()) thread->AddMessage("AL Error %x set looping to false", error);
  // Tremor's ov_time_seek takes whole milliseconds, which is why the position was converted from
  // seconds.
  if (seekMilliseconds > 0) ov_time_seek(&channel->file, seekMilliseconds);
  FillAndPlay(thread, channel, loop);
}

// Moves an open stream by throwing away what is queued and filling both buffers from the new
// place.
void SeekChannel(SOggStreamThread* thread, SOggChannel* channel, int32_t seekMilliseconds) {
  if (channel->state == 0) return;
  ALint state = AL_INITIAL;
  alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
  // This has to be read before the stop below, which would overwrite the paused state.
  const bool paused = state == AL_PAUSED;
  alSourceStop(channel->source);
  Ogg_UnqueueAll(channel->source);
  channel->buffersPlayed = 0;
  ov_time_seek(&channel->file, seekMilliseconds);
  const bool loop = channel->state == 2;
  // A sound that had reached its end but was still sounding its last buffer plays on from the new
  // place. Left in state 3, it would be closed at the next stop of the source.
  if (channel->state == 3) channel->state = 1;
  if (!FillAndPlay(thread, channel, loop)) return;
  alSourcei(channel->source, AL_SAMPLE_OFFSET, 0);
  // FillAndPlay starts the source, so a paused sound is paused again and stays silent at its new
  // place.
  if (paused) alSourcePause(channel->source);
}

// Refills each buffer the source has finished and queues it again behind the other one. A refill
// that gives nothing sets state 3, but the channel is closed only once the source has stopped, so
// the buffers still queued are heard to their end. A paused source is not in AL_STOPPED and is
// left as it is.
void ServiceChannel(SOggStreamThread* thread, SOggChannel* channel, bool loop) {
  ALint processed = 0;
  alGetSourcei(channel->source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(channel->source, 1, &buffer);
    // GetPosition adds these finished buffers to the source's own offset, which starts again from
    // the buffers still queued.
    ++channel->buffersPlayed;
    if (FillBuffer(thread, channel, buffer, loop) > 0) {
      alSourceQueueBuffers(channel->source, 1, &buffer);
    } else {
      channel->state = 3;
    }
  }
  ALint state = AL_INITIAL;
  alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
  if (state != AL_STOPPED) return;
  if (channel->state == 3) {
    CloseChannel(channel);
    SetActive(thread, channel, 0);
  } else {
    // The source ran dry before the refill: play on.
    alSourcePlay(channel->source);
  }
}

void InitChannel(SOggChannel* channel, uint32_t source, int32_t sourceIndex) {
  channel->source = source;
  channel->sourceIndex = sourceIndex;
  // Asking here first reports an earlier error under its own text, so it is not taken for a
  // failure of alGenBuffers.
  Audio_CheckError("SOggChannel before alGenBuffers");
  ALuint buffers[2] = {0, 0};
  alGenBuffers(2, buffers);
  channel->buffersMade = Audio_CheckError("SOggChannel alGenBuffers") == 0;
  channel->buffers[0] = buffers[0];
  channel->buffers[1] = buffers[1];
  channel->pcm = static_cast<uint8_t*>(QZ_ALLOC_ZERO(2 * kOggHalfBytes));
}

void ReleaseChannel(SOggChannel* channel) {
  // Without the flag, names that alGenBuffers did not make would be deleted.
  if (channel->buffersMade) {
    ALuint buffers[2] = {channel->buffers[0], channel->buffers[1]};
    alDeleteBuffers(2, buffers);
    alGetError();
    channel->buffersMade = false;
  }
  MemoryManager_Free(channel->pcm);
  channel->pcm = nullptr;
}

// Each pass copies the commands under the mutex, then acts on them with the mutex free, so the
// main thread does not wait while files are opened or sound is decoded.
int32_t StreamThreadEntry(CThread* self) {
  auto* thread = static_cast<SOggStreamThread*>(self->argument);
  for (;;) {
    const int64_t start = Platform_GetTimeMicros();
    bool stop;
    {
      MutexHold hold(thread->mutex);
      stop = thread->stopRequest != 0;
      for (int32_t j = 0; j < thread->channelCount; ++j) {
        SOggChannel& channel = thread->channels[j];
        thread->snapshot[j] = channel.command;
        if (channel.command & kOggPlay) {
          // The pending sound is taken over only with a play command. Without one, the channel
          // keeps reading the input it was opened with.
          channel.current = channel.pendingSound;
          channel.input = channel.pendingInput;
        }
        channel.seekMilliseconds = static_cast<int32_t>(channel.seekPosition * 1000.0f);
        // Clearing under the same lock as the copy means a command given later waits for the next
        // pass and is not lost.
        channel.command = 0;
      }
    }
    if (stop) {
      // Channels are closed by the thread that uses them. This also takes the buffers off the
      // sources, which must happen before Shutdown deletes them.
      for (int32_t j = 0; j < thread->channelCount; ++j) {
        CloseChannel(&thread->channels[j]);
        SetActive(thread, &thread->channels[j], 0);
      }
      thread->running = 0;
      return 0;
    }
    for (int32_t j = 0; j < thread->channelCount; ++j) {
      SOggChannel* channel = &thread->channels[j];
      const uint8_t command = thread->snapshot[j];
      if (command == 0 && channel->state == 0) continue;
      // A play also closes first, so a new sound replaces the one still running on the channel.
      if ((command & kOggPlay) || command == kOggStop) {
        CloseChannel(channel);
        // A stop ends the channel whether or not it had opened yet, so that a
        // play stopped before this pass still frees its voice.
        if (command == kOggStop) SetActive(thread, channel, 0);
      }
      if (command & kOggPlay) {
        // Play with seek opens the stream at that position; a seek alone moves one that is already
        // open.
        StartChannel(thread, channel, (command & kOggLoop) != 0,
                     (command & kOggSeek) ? channel->seekMilliseconds : 0);
      } else if (command & kOggSeek) {
        SeekChannel(thread, channel, channel->seekMilliseconds);
      }
      if (channel->state != 0) ServiceChannel(thread, channel, channel->state == 2);
    }
    const int64_t spent = (Platform_GetTimeMicros() - start) / 1000;
    // Only the rest of the pass is slept: after 5 ms of work it sleeps 11, and after 16 or more it
    // goes straight on.
    if (spent < kPassMilliseconds) Thread_Sleep(static_cast<int32_t>(kPassMilliseconds - spent));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory callbacks

size_t OggMemory_Read(void* destination, size_t size, size_t count, void* data) {
  auto* channel = static_cast<SOggChannel*>(data);
  if (size == 0 || count == 0) return 0;
  const uint32_t length = channel->input.length;
  // The limit keeps the subtraction below from wrapping to a huge size.
  const uint32_t position = std::min(channel->readPosition, length);
  const size_t left = length - position;
  // Only whole items are copied, as fread does. With size 1, count 4096 and 1000 bytes left, it
  // returns 1000; the next call returns 0, which vorbisfile takes as the end.
  size_t items = std::min(count, left / size);
  const size_t bytes = items * size;
  if (bytes > 0) std::memcpy(destination, channel->input.data + position, bytes);
  channel->readPosition = position + static_cast<uint32_t>(bytes);
  return items;
}

int OggMemory_Seek(void* data, ogg_int64_t offset, int origin) {
  auto* channel = static_cast<SOggChannel*>(data);
  const int64_t length = channel->input.length;
  int64_t target;
  if (origin == SEEK_SET) {
    target = offset;
  } else if (origin == SEEK_CUR) {
    target = static_cast<int64_t>(channel->readPosition) + offset;
  } else if (origin == SEEK_END) {
    target = length + offset;
  } else {
    return -1;
  }
  // A seek outside the data fails and leaves the position where it was.
  if (target < 0 || target > length) return -1;
  channel->readPosition = static_cast<uint32_t>(target);
  return 0;
}

long OggMemory_Tell(void* data) { return static_cast<long>(static_cast<SOggChannel*>(data)->readPosition); }

// ---------------------------------------------------------------------------
// The stream threads

void SOggStreamThread::AddMessage(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // The text is built before the lock is taken, and cut at 255 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  MutexHold hold(mutex);
  const size_t used = std::strlen(message);
  // Messages pile up until Tick empties the buffer. What does not fit is cut off, and further ones
  // are dropped while it is full.
  if (used < sizeof message - 1) {
    std::strncat(message, text, sizeof message - 1 - used);
    hasMessage = 1;
  }
}

void COggAudio::Init(int32_t threads, int32_t channels) {
  threadCount_ = std::max(1, threads);
  // Rounded up so that every thread has the same number of channels: 30 channels on 4 threads give
  // 8 each and 32 in total. The threads themselves start later, at the first call that needs them.
  perThread_ = channels > 0 ? (channels + threadCount_ - 1) / threadCount_ : 0;
  totalChannels_ = perThread_ * threadCount_;
  for (int32_t i = 0; i < threadCount_; ++i) threads_.push_back(new SOggStreamThread);
}

// Sets up the channels, snapshot and mutex before the thread starts, as its first pass uses them
// all. If the start fails, everything is taken down again and started stays 0, so the next call
// can try afresh.
bool COggAudio::EnsureStarted(SOggStreamThread* thread) {
  if (thread->started) return true;
  const int32_t index = static_cast<int32_t>(std::find(threads_.begin(), threads_.end(), thread) - threads_.begin());
  thread->index = index;
  thread->channelCount = perThread_;
  thread->channels = new SOggChannel[perThread_];
  for (int32_t j = 0; j < perThread_; ++j) {
    // This is the reverse of ThreadOf: with 4 threads, channel 9 belongs to thread 1 as local
    // channel 2, and 1 + 2 * 4 is 9 again.
    const int32_t sourceIndex = index + j * threadCount_;
    // A channel beyond the pool has no source and is never given a sound.
    const bool inPool = sourceIndex < static_cast<int32_t>(g_audio.sources.size());
    InitChannel(&thread->channels[j], inPool ? Audio_SourceAt(sourceIndex) : 0, inPool ? sourceIndex : -1);
  }
  thread->snapshot = static_cast<uint8_t*>(QZ_ALLOC_ZERO(perThread_ > 0 ? perThread_ : 1));
  thread->mutex = Mutex_Init("OggMutex");
  // Set before the start, because the thread itself writes 0 here when it ends.
  thread->running = 1;
  if (!Thread_Start(&thread->thread, StreamThreadEntry, thread)) {
    DebugConsole->Output("Error %d creating ogg thread\n", static_cast<int>(thread->thread.errorCode));
    for (int32_t j = 0; j < perThread_; ++j) ReleaseChannel(&thread->channels[j]);
    delete[] thread->channels;
    thread->channels = nullptr;
    thread->channelCount = 0;
    MemoryManager_Free(thread->snapshot);
    thread->snapshot = nullptr;
    Mutex_Free(thread->mutex);
    thread->mutex = nullptr;
    thread->running = 0;
    thread->index = -1;
    return false;
  }
  thread->started = 1;
  return true;
}

void COggAudio::Shutdown() {
  for (SOggStreamThread* thread : threads_) {
    if (thread->started) {
      {
        MutexHold hold(thread->mutex);
        thread->stopRequest = 1;
      }
      // Nothing the thread uses may be freed before it has ended. After the wait, its last
      // messages can be read without the mutex.
      Thread_Wait(&thread->thread);
      if (thread->hasMessage) DebugConsole->Output("(%d): %s", thread->index, thread->message);
      for (int32_t j = 0; j < thread->channelCount; ++j) ReleaseChannel(&thread->channels[j]);
      delete[] thread->channels;
      MemoryManager_Free(thread->snapshot);
      Mutex_Free(thread->mutex);
    }
    delete thread;
  }
  // With the list empty, a second call, such as the destructor's after an explicit shutdown, does
  // nothing.
  threads_.clear();
  threadCount_ = perThread_ = totalChannels_ = 0;
}

SOggStreamThread* COggAudio::ThreadOf(int32_t channel, int32_t* local) {
  if (channel < 0 || channel >= totalChannels_ || threadCount_ < 1) return nullptr;
  *local = channel / threadCount_;
  return threads_[static_cast<size_t>(channel % threadCount_)];
}

// Queues the sound; the stream is opened later by the thread, so a file that cannot be opened
// shows up as a logged message and a freed voice, not as -1 here. The number returned counts
// within the thread and is not the channel passed in.
int32_t COggAudio::PlaySound(int32_t channel, AudioSound* sound, bool loop, float startOffset, uint32_t,
                             int32_t syncGroup) {
  if (sound->streamedFromFile && !sound->streamPath) {
    DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                         sound->fileName ? sound->fileName : "");
    return -1;
  }
  // Sync groups are not played here.
  if (syncGroup != -1) return -1;
  int32_t local = 0;
  SOggStreamThread* thread = ThreadOf(channel, &local);
  if (!thread || !EnsureStarted(thread)) return -1;
  SOggChannel& c = thread->channels[local];
  if (c.sourceIndex < 0) return -1;
  MutexHold hold(thread->mutex);
  // Assigned, not added, so a play replaces whatever command the thread has not yet taken.
  c.command = loop ? (kOggPlay | kOggLoop) : kOggPlay;
  if (startOffset > 0.0f) {
    c.command |= kOggSeek;
    c.seekPosition = startOffset;
  } else {
    c.seekPosition = 0.0f;
  }
  c.pendingSound = sound;
  c.pendingInput = Ogg_SourceOf(sound);
  // Set here and not by the thread, since Tick would otherwise free the voice before the thread
  // had come round to start it.
  c.active = 1;
  c.buffersPlayed = 0;
  return local;
}

void COggAudio::StopSound(int32_t channel) {
  int32_t local = 0;
  SOggStreamThread* thread = ThreadOf(channel, &local);
  if (!thread || !EnsureStarted(thread)) return;
  MutexHold hold(thread->mutex);
  // This also replaces a play still waiting. The active flag stays set until the thread has closed
  // the channel, and the voice is freed by a Tick after that.
  thread->channels[local].command = kOggStop;
}

void COggAudio::SetTrackPos(int32_t channel, float seconds) {
  int32_t local = 0;
  SOggStreamThread* thread = ThreadOf(channel, &local);
  if (!thread || !EnsureStarted(thread)) return;
  MutexHold hold(thread->mutex);
  // Added to the command so that a play still waiting keeps its bit and starts at this position.
  thread->channels[local].command |= kOggSeek;
  thread->channels[local].seekPosition = seconds;
}

void COggAudio::PauseSound(int32_t channel) {
  const uint32_t source = Audio_SourceAt(channel);
  if (!source) return;
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  // No command is needed: the thread restarts only a stopped source, so it leaves a paused one
  // alone.
  if (state == AL_PLAYING) alSourcePause(source);
}

void COggAudio::ResumeSound(int32_t channel) {
  const uint32_t source = Audio_SourceAt(channel);
  if (!source) return;
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  // Only a paused source is resumed, so an idle one is not started by mistake.
  if (state == AL_PAUSED) alSourcePlay(source);
}

void COggAudio::Tick(std::vector<AudioVoice*>& voices) {
  for (SOggStreamThread* thread : threads_) {
    // A thread that has not started has no mutex to lock.
    if (!thread->started) continue;
    {
      MutexHold hold(thread->mutex);
      if (thread->hasMessage) {
        DebugConsole->Output("(%d): %s", thread->index, thread->message);
        thread->message[0] = '\0';
        thread->hasMessage = 0;
      }
    }
    for (int32_t j = 0; j < thread->channelCount; ++j) {
      SOggChannel& channel = thread->channels[j];
      // Later channels of the thread have higher source numbers, so once one is out of range the
      // rest are too.
      if (channel.sourceIndex < 0 || channel.sourceIndex >= static_cast<int32_t>(voices.size())) break;
      AudioVoice* voice = voices[static_cast<size_t>(channel.sourceIndex)];
      // A voice playing a fully decoded buffer can hold the same source while the channel is
      // inactive, and must not be released here.
      if (!voice->inUse || !voice->streamed) continue;
      bool active;
      {
        MutexHold hold(thread->mutex);
        active = channel.active != 0;
      }
      if (!active) Audio_ReleaseVoice(voice);
    }
  }
}

SOggChannel* COggAudio::GetChannel(int32_t channel, int32_t syncGroup) {
  if (syncGroup != -1) return nullptr;
  int32_t local = 0;
  SOggStreamThread* thread = ThreadOf(channel, &local);
  if (!thread || !thread->started) return nullptr;
  return &thread->channels[local];
}

// Adds the finished buffers, the offset in the queue and the place where play began. In stereo at
// 44100 Hz, 3 finished buffers and an offset of 1000 make 3 * 16384 + 1000 = 50152 samples, about
// 1.14 seconds, plus the seek position.
float COggAudio::GetPosition(int32_t channel, int32_t syncGroup, const AudioSound* sound) {
  SOggChannel* c = GetChannel(channel, syncGroup);
  if (!c || sound->sampleRate < 1) return 0.0f;
  const int32_t channels = std::max(1, sound->channels);
  ALint offset = 0;
  if (c->source) alGetSourcei(c->source, AL_SAMPLE_OFFSET, &offset);
  const double samples = static_cast<double>(kOggHalfBytes / (channels * 2)) * c->buffersPlayed + offset;
  float seek;
  {
    int32_t local = 0;
    // ThreadOf cannot give null here, since GetChannel found the same channel above.
    MutexHold hold(ThreadOf(channel, &local)->mutex);
    seek = c->seekPosition;
  }
  return static_cast<float>(samples / sound->sampleRate) + seek;
}

void COggAudio::ReadStreamInfo(AudioSound* sound) {
  if (sound->streamedFromFile && !sound->streamPath && sound->fileName &&
      LoadSave_BundleFileExists(sound->fileName)) {
    sound->streamPath = QZ_STRDUP(LoadSave_GetBundlePath(sound->fileName).c_str());
  }
  // This channel has no source, buffers or thread; it only gives Ogg_OpenInput a place to keep the
  // decoder.
  SOggChannel channel;
  channel.input = Ogg_SourceOf(sound);
  if (channel.input.fromFile && !LoadSave_FileExists(channel.input.path)) {
    const std::string path = sound->fileName ? LoadSave_GetBundlePath(sound->fileName) : std::string();
    DebugConsole->Output("can't find file for %s at %s\n", sound->fileName ? sound->fileName : "", path.c_str());
    return;
  }
  bool noFile = false;
  if (Ogg_OpenInput(&channel, &noFile) < 0) return;
  sound->sampleRate = static_cast<int32_t>(channel.info->rate);
  sound->channels = channel.info->channels;
  const ogg_int64_t total = ov_pcm_total(&channel.file, -1);
  // A negative total is an error code and is stored as it came; only the length is turned into 0
  // for it.
  sound->totalSamples = total;
  sound->length = total == OV_EINVAL || sound->sampleRate < 1 || total < 0
                      ? 0.0f
                      : static_cast<float>(static_cast<double>(total) / sound->sampleRate);
  ov_clear(&channel.file);
}

uint32_t DecompressOgg(AudioSound* sound) {
  if (!sound->compressedData || sound->compressedLength == 0) return 0;
  const char* name = sound->fileName ? sound->fileName : "";
  DebugConsole->Output("Decoding ogg %s ...\n", name);
  SOggChannel channel;
  channel.input = Ogg_SourceOf(sound);
  bool noFile = false;
  if (const int result = Ogg_OpenInput(&channel, &noFile); result < 0) {
    DebugConsole->Output("Error %d opening ogg stream for %s\n", result, name);
    return 0;
  }
  const int channels = channel.info->channels;
  const long rate = channel.info->rate;
  const ogg_int64_t total = ov_pcm_total(&channel.file, -1);
  const int64_t frameBytes = channels == 1 ? 2 : 4;
  // A total that is an error code, or more than one sound may take, is refused
  // before anything is allocated.
  if (total < 0 || total > kMaxDecodedBytes / frameBytes) {
    DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                         static_cast<int>(total * frameBytes), name);
    ov_clear(&channel.file);
    return 0;
  }
  const int64_t expected = total * frameBytes;
  // The block grows with what really decodes, up to the expected size.
  int64_t capacity = std::min<int64_t>(expected, int64_t{1} << 20);
  auto* pcm = static_cast<uint8_t*>(QZ_ALLOC(static_cast<size_t>(std::max<int64_t>(capacity, 1))));
  int64_t got = 0;
  long n = 0;
  while (got < expected) {
    if (got == capacity) {
      // For 10000000 expected bytes the block grows from 1048576 to 2097152, 4194304, 8388608 and
      // then exactly 10000000.
      capacity = std::min(expected, capacity * 2);
      pcm = static_cast<uint8_t*>(QZ_REALLOC(pcm, static_cast<size_t>(capacity)));
    }
    int bitstream = 0;
    const int want = static_cast<int>(std::min<int64_t>(capacity - got, 1 << 20));
    n = ov_read(&channel.file, reinterpret_cast<char*>(pcm + got), want, &bitstream);
    if (n <= 0) break;
    got += std::min<int64_t>(n, want);
  }
  if (n < 0) DebugConsole->Output("ov_read error: %d\n", static_cast<int>(n));
  if (got != expected) {
    DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(got),
                         static_cast<int>(expected));
  }
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  // The size is what was really decoded, so a stream cut short still gives a buffer with the part
  // that came.
  alBufferData(buffer, FormatOf(channels), pcm, static_cast<ALsizei>(got), static_cast<ALsizei>(rate));
  Audio_CheckError("DecompressOgg: alBufferData");
  // alBufferData has made its own copy, so the block can go at once.
  MemoryManager_Free(pcm);
  ov_clear(&channel.file);
  return buffer;
}
