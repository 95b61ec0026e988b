// Steam cloud files, sharing a cloud file and publishing one to the workshop.
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "io/load_save.h"
#include "services/steam_wrapper.h"

namespace {

// Writes, reads and shares Steam cloud files, and publishes a cloud file to the workshop.
// Publish_Start keeps its texts in g_publish and asks Steam to share the file and, if one is
// named, the preview; each share waits in its own CFileShareResultHandler on the heap. The last
// share to be answered makes the publish call, and the answer to that call clears the publishing
// flag. Steam_RemoteStorage_Init has to run before a publish, because the object it allocates
// receives the publish result.
constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;

ISteamRemoteStorage* Storage() { return Steam_Interfaces().RemoteStorage(); }

struct RemoteStorageCallbacks;

// State of the single publish that can run at a time. The strings are copies because the publish
// call is made from a share result, after Publish_Start has returned and its arguments may be
// gone.
struct PublishState {
  RemoteStorageCallbacks* callbacks = nullptr;
  bool publishing = false;
  bool shareFailed = false;
  int32_t sharesPending = 0;
  std::string file, preview, title, description;
};
PublishState g_publish;

void Publish_OnPublished(RemoteStoragePublishFileResult_t* p, bool ioFailure) {
  if (p->result == kSteamResultOK && !ioFailure) {
    DebugConsole->Output("workshop publish success\n");
  } else {
    DebugConsole->Output("Error publishing to workshop - error code %d\n", p->result);
  }
  // Cleared on success and on failure alike; otherwise Publish_Start would refuse every later
  // publish.
  g_publish.publishing = false;
}

// Holds one call result, which is enough because the publishing flag keeps a second publish from
// starting.
struct RemoteStorageCallbacks {
  void OnPublished(RemoteStoragePublishFileResult_t* p, bool ioFailure) { Publish_OnPublished(p, ioFailure); }
  CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> publishResult;
};

void Publish_OnFileShared(RemoteStorageFileShareResult_t* p, bool ioFailure) {
  if (p->result == kSteamResultOK && !ioFailure) {
    DebugConsole->Output("File share success\n");
  } else {
    if (ioFailure) {
      DebugConsole->Output("File share failed: IO Failure\n");
    } else {
      DebugConsole->Output("File share failed with error: %d\n", p->result);
    }
    // Remembered rather than acted on, since the other share may still be waiting for its answer.
    g_publish.shareFailed = true;
  }
  // With a preview the count starts at 2: the first answer lowers it to 1 and returns, the second
  // reaches 0 and goes on. If the first failed and the second succeeded, shareFailed still stops
  // the publish here.
  if (--g_publish.sharesPending > 0) return;
  if (g_publish.shareFailed || !g_publish.callbacks || !Storage()) {
    g_publish.publishing = false;
    return;
  }
  const SteamAPICall_t call = Storage()->PublishWorkshopFile(
      g_publish.file.c_str(), g_publish.preview.c_str(), Steam_RunningAppId(), g_publish.title.c_str(),
      g_publish.description.c_str(), 0, nullptr, 0);
  // No result will arrive for an invalid call, so the flag has to be cleared here instead of in
  // Publish_OnPublished.
  if (call == kSteamAPICallInvalid) {
    g_publish.publishing = false;
    return;
  }
  g_publish.callbacks->publishResult.Set(call, g_publish.callbacks, &RemoteStorageCallbacks::OnPublished);
}

void Cloud_OnFileShared(RemoteStorageFileShareResult_t* p, bool ioFailure) {
  if (ioFailure) {
    DebugConsole->Output("File share failed : IO Failure\n");
  } else if (p->result != kSteamResultOK) {
    DebugConsole->Output("File share failed with error: %d\n", p->result);
  } else {
    DebugConsole->Output("File share success\n");
  }
}

class CFileShareResultHandler;
std::vector<CFileShareResultHandler*> g_shareHandlers;

// Waits for one share result and then deletes itself. While it waits it is listed in
// g_shareHandlers, so that shutdown can free it.
class CFileShareResultHandler {
 public:
  using Done = void (*)(RemoteStorageFileShareResult_t*, bool);
  // For an invalid call, done runs before Start returns; callers must have their state ready by
  // then.
  static void Start(SteamAPICall_t call, Done done) {
    if (call == kSteamAPICallInvalid) {
      // No result will come: count it as a failed share.
      RemoteStorageFileShareResult_t failed{};
      done(&failed, true);
      return;
    }
    auto* handler = new CFileShareResultHandler(done);
    g_shareHandlers.push_back(handler);
    handler->result_.Set(call, handler, &CFileShareResultHandler::OnResult);
  }
  // Deletes the waiting handlers without calling done, so shares still open at shutdown report
  // nothing.
  static void FreeAll() {
    for (CFileShareResultHandler* h : g_shareHandlers) delete h;
    g_shareHandlers.clear();
  }
  void OnResult(RemoteStorageFileShareResult_t* p, bool ioFailure) {
    // Leaves the list before the delete, or FreeAll would later delete the same handler again.
    for (auto it = g_shareHandlers.begin(); it != g_shareHandlers.end(); ++it) {
      if (*it == this) {
        g_shareHandlers.erase(it);
        break;
      }
    }
    // Copied out first because done_ is gone once the object is deleted.
    const Done done = done_;
    delete this;
    done(p, ioFailure);
  }

 private:
  explicit CFileShareResultHandler(Done done) : done_(done) {}
  CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> result_;
  Done done_;
};

}  // namespace

void Steam_RemoteStorage_Init() {
  g_publish.callbacks = new RemoteStorageCallbacks();
  g_publish.publishing = false;
}

void Steam_RemoteStorage_Shutdown() {
  CFileShareResultHandler::FreeAll();
  // The reset below also sets callbacks back to null, so the deleted pointer does not stay behind.
  delete g_publish.callbacks;
  g_publish = PublishState{};
}

int32_t Cloud_FileWrite(const char* name, const void* data, int32_t size) {
  Storage()->FileForget(name);
  if (!Storage()->FileWrite(name, data, size)) return 0;
  // Set only after a successful write; its own outcome does not change the return value.
  Storage()->SetSyncPlatforms(name, kAllPlatforms);
  return 1;
}

int32_t Cloud_FileWriteFile(const char* cloudName, const char* localName) {
  std::string path;
  // A file in the save area wins over one of the same name in the bundle.
  if (LoadSave_SaveFileExists(localName)) {
    path = LoadSave_GetSavePath(localName);
  } else if (LoadSave_BundleFileExists(localName)) {
    path = LoadSave_GetBundlePath(localName);
  } else {
    DebugConsole->Output("Failed to find local file %s\n", localName);
    return 0;
  }
  size_t size = 0;
  void* data = LoadSave_ReadFile(path, &size);
  // Null data alone is no error: if the file exists it is taken as empty, and zero bytes are
  // written below.
  if (!data && !LoadSave_FileExists(path)) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return 0;
  }
  // The cloud call takes a signed 32-bit size. Without the limit, 0x80000000 bytes would turn
  // negative in the cast.
  if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
  const int32_t ok = Cloud_FileWrite(cloudName, data ? data : "", static_cast<int32_t>(size));
  MemoryManager_Free(data);
  return ok;
}

bool Cloud_FileRead(const char* name, std::string* text) {
  if (!Storage()->FileExists(name)) {
    DebugConsole->Output("File read failed: file does not exist\n");
    return false;
  }
  const int32_t size = Storage()->GetFileSize(name);
  // An empty cloud file also counts as a failed read, and text is left untouched.
  if (size <= 0) return false;
  // One byte more than the file keeps a terminator after the data. The text is then copied as a C
  // string, so it ends at the first zero byte in the file.
  std::vector<char> block(static_cast<size_t>(size) + 1, '\0');
  if (Storage()->FileRead(name, block.data(), size) != size) return false;
  block[static_cast<size_t>(size)] = '\0';
  *text = block.data();
  return true;
}

int32_t Cloud_FileShare(const char* name) {
  if (!Steam_LoggedOn()) {
    DebugConsole->Output("File share failed: must be logged on\n");
    return 0;
  }
  if (!Storage()->FileExists(name)) {
    DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  DebugConsole->Output("Uploading %s to cloud...\n", name);
  // The return value 1 means only that the share was requested; its outcome is printed later by
  // Cloud_OnFileShared.
  CFileShareResultHandler::Start(Storage()->FileShare(name), Cloud_OnFileShared);
  return 1;
}

int32_t Publish_Start(const char* file, const char* preview, const char* title, const char* description) {
  if (g_publish.publishing) {
    DebugConsole->Output("Workshop publish already in progress...\n");
    return 0;
  }
  if (!Storage()->FileExists(file)) {
    DebugConsole->Output("Write file \"%s\" to remote storage first\n", file);
    return 0;
  }
  const bool withPreview = preview[0] != '\0';
  if (withPreview && !Storage()->FileExists(preview)) {
    DebugConsole->Output("Write file \"%s\" to remote storage first\n", preview);
    return 0;
  }
  if (!Steam_LoggedOn()) {
    DebugConsole->Output("Workshop publish error - user must be logged on\n");
    return 0;
  }
  DebugConsole->Output("workshop publish - uploading to cloud...\n");
  g_publish.publishing = true;
  g_publish.shareFailed = false;
  g_publish.file = file;
  g_publish.preview = preview;
  g_publish.title = title;
  g_publish.description = description;
  // Set to the full number before any handler starts. Were it raised share by share, an invalid
  // first call would be answered at once, bring the count to 0 and end the publish while the
  // preview was still to come.
  g_publish.sharesPending = withPreview ? 2 : 1;
  const SteamAPICall_t first = Storage()->FileShare(file);
  const SteamAPICall_t second = withPreview ? Storage()->FileShare(preview) : kSteamAPICallInvalid;
  CFileShareResultHandler::Start(first, Publish_OnFileShared);
  if (withPreview) CFileShareResultHandler::Start(second, Publish_OnFileShared);
  return 1;
}
