// OpenAL for the run-time's own code: every OpenAL and ALUT call of the audio
// layer and the media-control layer goes through here, so the libraries
// (OpenAL brings the sound-server libraries with it) are loaded, and the
// device and context (whose creation costs more than the rest of a run's
// start) opened, by the first call that needs them rather than with every
// game.
//
// Include this instead of <AL/al.h>, <AL/alc.h> and <AL/alut.h>; the calls
// keep their names. Each one first makes sure the context is there: once the
// audio layer has said how to open it (OpenAl_Defer), the first call opens
// it. While the audio layer closes without having opened it
// (OpenAl_BeginClose), no call can need a context (nothing was made in one),
// so calls do nothing and answer as a context with nothing in it would: no
// error, no current context. Should the libraries be missing, or no device
// open, every call does the same (and the reason is told once): the game runs
// without sound.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <atomic>

#define QZ_OPENAL_FUNCTIONS(X) \
  X(alGetError)                \
  X(alGenSources)              \
  X(alDeleteSources)           \
  X(alGenBuffers)              \
  X(alDeleteBuffers)           \
  X(alBufferData)              \
  X(alGetBufferi)              \
  X(alSourcef)                 \
  X(alSourcei)                 \
  X(alSource3f)                \
  X(alGetSourcef)              \
  X(alGetSourcei)              \
  X(alSourcePlay)              \
  X(alSourcePause)             \
  X(alSourceStop)              \
  X(alSourceStopv)             \
  X(alSourceQueueBuffers)      \
  X(alSourceUnqueueBuffers)    \
  X(alListenerf)               \
  X(alListener3f)              \
  X(alListenerfv)              \
  X(alDistanceModel)           \
  X(alcGetError)               \
  X(alcGetCurrentContext)      \
  X(alcGetString)              \
  X(alcGetIntegerv)            \
  X(alcCaptureOpenDevice)      \
  X(alcCaptureCloseDevice)     \
  X(alcCaptureStart)           \
  X(alcCaptureStop)            \
  X(alcCaptureSamples)

#define QZ_ALUT_FUNCTIONS(X) \
  X(alutInit)                \
  X(alutExit)                \
  X(alutGetError)            \
  X(alutGetErrorString)

struct OpenAlLibrary {
#define QZ_OPENAL_MEMBER(name) decltype(&::name) name = nullptr;
  QZ_OPENAL_FUNCTIONS(QZ_OPENAL_MEMBER)
  QZ_ALUT_FUNCTIONS(QZ_OPENAL_MEMBER)
#undef QZ_OPENAL_MEMBER
};

// Filled when the libraries load; read only after OpenAl_Ready said yes.
extern OpenAlLibrary g_openAl;

enum class OpenAlState : int {
  // Nobody asked for deferred opening: calls go straight to OpenAL.
  kDirect,
  // The opener runs on the first call.
  kDeferred,
  // The opener ran (or is running): calls go straight to OpenAL.
  kOpen,
  // Closing without ever having opened, the libraries are missing, or there
  // is no device: calls are skipped.
  kClosing,
};

extern std::atomic<int> g_openAlState;

// The audio layer's way of opening the device and context; the next OpenAL
// call runs it (once) before itself. Null: calls go straight to OpenAL.
void OpenAl_Defer(void (*opener)());
// Runs the opener now if it has not run. True when the context was opened
// through the opener (now or before).
bool OpenAl_Open();
// Said by the opener when it found no device: from then on calls are
// skipped, as with the libraries missing, until the audio layer closes.
void OpenAl_OpenFailed();
// The opener ran and opened the device.
bool OpenAl_IsOpen();
// The opener waits for the first call.
bool OpenAl_IsDeferred();
// The audio layer starts closing: a context never opened stays closed.
void OpenAl_BeginClose();
// The audio layer closed (and the context, if it was open, went with it).
void OpenAl_Closed();

// Loads the libraries if they are not, opens the context if it waits; false
// when the call is to be skipped.
bool OpenAl_ReadySlow();

inline bool OpenAl_Ready() {
  return g_openAlState.load(std::memory_order_acquire) == static_cast<int>(OpenAlState::kOpen) || OpenAl_ReadySlow();
}

#define QZ_AL_VOID(call) (OpenAl_Ready() ? g_openAl.call : void())
#define QZ_AL_VALUE(call, idle) (OpenAl_Ready() ? g_openAl.call : (idle))

#define alGetError() QZ_AL_VALUE(alGetError(), AL_NO_ERROR)
#define alGenSources(...) QZ_AL_VOID(alGenSources(__VA_ARGS__))
#define alDeleteSources(...) QZ_AL_VOID(alDeleteSources(__VA_ARGS__))
#define alGenBuffers(...) QZ_AL_VOID(alGenBuffers(__VA_ARGS__))
#define alDeleteBuffers(...) QZ_AL_VOID(alDeleteBuffers(__VA_ARGS__))
#define alBufferData(...) QZ_AL_VOID(alBufferData(__VA_ARGS__))
#define alGetBufferi(...) QZ_AL_VOID(alGetBufferi(__VA_ARGS__))
#define alSourcef(...) QZ_AL_VOID(alSourcef(__VA_ARGS__))
#define alSourcei(...) QZ_AL_VOID(alSourcei(__VA_ARGS__))
#define alSource3f(...) QZ_AL_VOID(alSource3f(__VA_ARGS__))
#define alGetSourcef(...) QZ_AL_VOID(alGetSourcef(__VA_ARGS__))
#define alGetSourcei(...) QZ_AL_VOID(alGetSourcei(__VA_ARGS__))
#define alSourcePlay(...) QZ_AL_VOID(alSourcePlay(__VA_ARGS__))
#define alSourcePause(...) QZ_AL_VOID(alSourcePause(__VA_ARGS__))
#define alSourceStop(...) QZ_AL_VOID(alSourceStop(__VA_ARGS__))
#define alSourceStopv(...) QZ_AL_VOID(alSourceStopv(__VA_ARGS__))
#define alSourceQueueBuffers(...) QZ_AL_VOID(alSourceQueueBuffers(__VA_ARGS__))
#define alSourceUnqueueBuffers(...) QZ_AL_VOID(alSourceUnqueueBuffers(__VA_ARGS__))
#define alListenerf(...) QZ_AL_VOID(alListenerf(__VA_ARGS__))
#define alListener3f(...) QZ_AL_VOID(alListener3f(__VA_ARGS__))
#define alListenerfv(...) QZ_AL_VOID(alListenerfv(__VA_ARGS__))
#define alDistanceModel(...) QZ_AL_VOID(alDistanceModel(__VA_ARGS__))
#define alcGetError(...) QZ_AL_VALUE(alcGetError(__VA_ARGS__), ALC_NO_ERROR)
#define alcGetCurrentContext() QZ_AL_VALUE(alcGetCurrentContext(), nullptr)
#define alcGetString(...) QZ_AL_VALUE(alcGetString(__VA_ARGS__), nullptr)
#define alcGetIntegerv(...) QZ_AL_VOID(alcGetIntegerv(__VA_ARGS__))
#define alcCaptureOpenDevice(...) QZ_AL_VALUE(alcCaptureOpenDevice(__VA_ARGS__), nullptr)
#define alcCaptureCloseDevice(...) QZ_AL_VALUE(alcCaptureCloseDevice(__VA_ARGS__), ALC_FALSE)
#define alcCaptureStart(...) QZ_AL_VOID(alcCaptureStart(__VA_ARGS__))
#define alcCaptureStop(...) QZ_AL_VOID(alcCaptureStop(__VA_ARGS__))
#define alcCaptureSamples(...) QZ_AL_VOID(alcCaptureSamples(__VA_ARGS__))
#define alutInit(...) QZ_AL_VALUE(alutInit(__VA_ARGS__), AL_FALSE)
#define alutExit() QZ_AL_VALUE(alutExit(), AL_FALSE)
#define alutGetError() QZ_AL_VALUE(alutGetError(), ALUT_ERROR_NO_ERROR)
#define alutGetErrorString(...) QZ_AL_VALUE(alutGetErrorString(__VA_ARGS__), "")
