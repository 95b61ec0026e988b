/*
 * Puts questions to the player through the platform's dialog provider and hands back the answers.
 * A modal call waits in Ask and returns the answer directly. An asynchronous call creates a
 * request that is both in the asynchronous request list and in g_queue. Its per-frame poll fetches
 * the answer and marks the request done; its completion function then builds the event's map,
 * takes the request out of g_queue and opens the next dialog. g_openId links these steps, since
 * only the request with that id is polled.
 */
#include "io/input_query.h"

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "ds/ds_api.h"
#include "io/dialog_window.h"
#include "platform/dialogs.h"
#include "core/startup_settings.h"

namespace {

constexpr int32_t kAsyncDialogEvent = 63;
// Defaults longer than this are cut to one byte less.
constexpr size_t kDefaultKept = 8194;

// The queue, newest first; the dialog shown is its last element.
DIALOG_REQ_CONTEXT* g_queue = nullptr;
// Set when a dialog is opened, and back to -1 when its request leaves the queue or is destroyed.
int32_t g_openId = -1;

PlatformDialogProvider& Provider() {
  Platform_SetDialogsHeadless(g_startupSettings.headlessNoDialogs);
  return Platform_Dialogs();
}

std::string CutDefault(const char* text) {
  std::string s = text ? text : "";
  // 8194 bytes stay whole, while 8195 bytes become 8193. A null text counts as empty.
  if (s.size() > kDefaultKept) s.resize(kDefaultKept - 1);
  return s;
}

const char* AnswerName(const PlatformDialogRequest& request, const PlatformDialogAnswer& answer) {
  if (request.kind == PlatformDialogKind::kQuestion) return answer.ok ? "Yes" : "No";
  return answer.ok ? "OK" : "Cancel";
}

// Without anyone to ask, the log says what the dialog answered.
void LogUnasked(PlatformDialogProvider& provider, const PlatformDialogRequest& request,
                const PlatformDialogAnswer& answer) {
  if (provider.Interactive()) return;
  DebugConsole->Output("Dialog \"%s\" shown without a display: answered %s\n", request.prompt.c_str(),
                       AnswerName(request, answer));
}

// Also used after the answer has come, to name the dialog in the log.
PlatformDialogRequest RequestOf(const DIALOG_REQ_CONTEXT& r) {
  PlatformDialogRequest q;
  switch (r.kind) {
    case kDialogInputQuery:
      q.kind = PlatformDialogKind::kInput;
      q.caption = r.text1;
      q.prompt = r.text2;
      q.text = CutDefault(r.text3.c_str());
      break;
    case kDialogQuestion:
      q.kind = PlatformDialogKind::kQuestion;
      q.caption = r.text1;
      q.prompt = r.text2;
      break;
    case kDialogMessage:
      q.kind = PlatformDialogKind::kMessage;
      q.caption = r.text1;
      q.prompt = r.text2;
      break;
    // A login keeps its default user name and password in text1 and text2, so the caption is fixed
    // and there is no prompt.
    default:
      q.kind = PlatformDialogKind::kLogin;
      q.caption = "Login";
      q.text = CutDefault(r.text1.c_str());
      q.password = CutDefault(r.text2.c_str());
      break;
  }
  return q;
}

// What the dialog's buttons do with the answer of the request's dialog.
void Finish(const DIALOG_REQ_CONTEXT& r, const PlatformDialogAnswer& a) {
  switch (r.kind) {
    // Cancel drops whatever was typed: status 0 and an empty result.
    case kDialogInputQuery: Dialog_FinishRequest(r.id, a.ok ? 1 : 0, a.ok ? a.text : std::string()); break;
    case kDialogQuestion:
      DebugConsole->Output(a.ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
      // The "1" is what Dialog_InputQueryDone later turns into value 1; No leaves an empty text,
      // which becomes 0.
      Dialog_FinishRequest(r.id, a.ok ? 1 : 0, a.ok ? "1" : "");
      break;
    // A message has nothing to refuse, so the status is 1 however the dialog was closed.
    case kDialogMessage: Dialog_FinishRequest(r.id, 1, "OK"); break;
    default:
      if (a.ok) {
        // The length marks where the user name ends, so a '#' inside it survives: "a#b" with "pw"
        // is sent as "a#b#pw" with length 3.
        Dialog_FinishLogin(r.id, static_cast<int32_t>(a.text.size()), a.text + "#" + a.password);
      } else {
        Dialog_FinishRequest(r.id, 0, "");
      }
      break;
  }
}

// Every frame while listed: the open dialog is asked for its answer.
void PollOpenDialog(HTTP_REQ_CONTEXT* request) {
  auto* r = static_cast<DIALOG_REQ_CONTEXT*>(request);
  // Waiting requests get this call too and must not take the answer meant for the open one. An
  // answered request keeps g_openId until its completion runs, so the state check stops a second
  // poll.
  if (r->id != g_openId || r->state == kAsyncStateDone) return;
  PlatformDialogProvider& provider = Provider();
  PlatformDialogAnswer answer;
  // No answer yet; the next frame asks again.
  if (!provider.Poll(&answer)) return;
  LogUnasked(provider, RequestOf(*r), answer);
  Finish(*r, answer);
}

// New requests go in at the head, so the walk to the last element gives first come, first served.
void Dialog_ShowNext() {
  if (!g_queue) return;
  DIALOG_REQ_CONTEXT* oldest = g_queue;
  while (oldest->queueNext) oldest = oldest->queueNext;
  g_openId = oldest->id;
  Provider().Open(RequestOf(*oldest));
}

// The order matters: the answered request is still the last element, so showing the next dialog
// before unlinking it would open the same one again.
void Dialog_Dequeue(const DIALOG_REQ_CONTEXT* request) {
  for (DIALOG_REQ_CONTEXT** link = &g_queue; *link; link = &(*link)->queueNext) {
    if ((*link)->id != request->id) continue;
    *link = (*link)->queueNext;
    break;
  }
  if (g_openId == request->id) g_openId = -1;
  Dialog_ShowNext();
}

DIALOG_REQ_CONTEXT* FindListed(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = g_asyncRequests; r; r = r->next) {
    if (r->id != id) continue;
    // Other kinds of request are in this list too; the cast gives null for them, which callers
    // treat like an id that is not listed.
    return dynamic_cast<DIALOG_REQ_CONTEXT*>(r);
  }
  return nullptr;
}

// Serves both the text query and the question. A typed "12.5 kg" arrives as that text in "result"
// and as 12.5 in "value".
int32_t Dialog_InputQueryDone(HTTP_REQ_CONTEXT* request, void*, int32_t* map) {
  auto* r = static_cast<DIALOG_REQ_CONTEXT*>(request);
  const std::string text = r->result;
  *map = DsApi_MapCreateFromEntries({{"id", static_cast<double>(r->id), nullptr},
                                     {"result", 0.0, text.c_str()},
                                     {"value", Dialog_LeadingNumber(text.c_str()), nullptr},
                                     {"status", static_cast<double>(r->status), nullptr}});
  Dialog_Dequeue(r);
  return kAsyncDialogEvent;
}

int32_t Dialog_LoginDone(HTTP_REQ_CONTEXT* request, void*, int32_t* map) {
  auto* r = static_cast<DIALOG_REQ_CONTEXT*>(request);
  // The length is capped at the size of the text; a negative one turns into a huge unsigned number
  // and is capped as well, making the whole text the user name.
  const size_t n = static_cast<size_t>(r->resultLength) < r->result.size() ? static_cast<size_t>(r->resultLength)
                                                                             : r->result.size();
  const std::string user = r->result.substr(0, n);
  // Skips the '#': "ann#pw" with length 3 gives "ann" and "pw". When the user name fills the text,
  // as after a cancel, n + 1 would lie past the end and substr would throw, so the password is
  // empty.
  const std::string password = n < r->result.size() ? r->result.substr(n + 1) : std::string();
  *map = DsApi_MapCreateFromEntries({{"id", static_cast<double>(r->id), nullptr},
                                     {"username", 0.0, user.c_str()},
                                     {"password", 0.0, password.c_str()},
                                     {"status", static_cast<double>(r->status), nullptr}});
  Dialog_Dequeue(r);
  return kAsyncDialogEvent;
}

int32_t Dialog_MessageDone(HTTP_REQ_CONTEXT* request, void*, int32_t* map) {
  auto* r = static_cast<DIALOG_REQ_CONTEXT*>(request);
  *map = DsApi_MapCreateFromEntries(
      {{"id", static_cast<double>(r->id), nullptr}, {"status", static_cast<double>(r->status), nullptr}});
  Dialog_Dequeue(r);
  return kAsyncDialogEvent;
}

HTTP_REQ_CONTEXT::Completion CompletionOf(int32_t kind) {
  switch (kind) {
    case kDialogMessage: return Dialog_MessageDone;
    case kDialogLogin: return Dialog_LoginDone;
    // The text query and the question share one completion.
    default: return Dialog_InputQueryDone;
  }
}

int32_t Queue(int32_t kind, const char* text1, const char* text2, const char* text3) {
  DialogWindow_LeaveFullscreen();
  auto* r = new DIALOG_REQ_CONTEXT(kind, text1, text2, text3);
  r->queueNext = g_queue;
  g_queue = r;
  // With an older request in the queue a dialog is already open or its answer is not yet
  // delivered; Dialog_Dequeue will open this one in its turn.
  if (!r->queueNext) Dialog_ShowNext();
  return r->id;
}

// The default extension of a save dialog's filter: after the first '.' that
// follows its first '|', up to the next '|'.
std::string DefaultExtension(const char* filter) {
  // "Text|*.txt|All|*.*" gives "txt". A filter without '|', or without a '.' after it, gives an
  // empty string.
  const char* bar = filter ? std::strchr(filter, '|') : nullptr;
  const char* dot = bar ? std::strchr(bar + 1, '.') : nullptr;
  if (!dot) return std::string();
  const char* end = std::strchr(dot + 1, '|');
  return std::string(dot + 1, end ? static_cast<size_t>(end - dot - 1) : std::strlen(dot + 1));
}

bool FileDialog(bool save, const char* filter, const char* name, const char* folder, const char* title,
                std::string* path) {
  PlatformFileDialog d;
  d.save = save;
  d.filter = filter ? filter : "";
  d.name = name ? name : "";
  if (d.name.size() > 259) d.name.resize(259);
  d.folder = folder ? folder : "";
  d.title = title ? title : "";
  PlatformDialogProvider& provider = Provider();
  const bool chosen = provider.FileName(d, path);
  if (!provider.Interactive()) {
    DebugConsole->Output("File dialog shown without a display: cancelled\n");
  }
  if (!chosen) {
    // A cancel empties the caller's path rather than leaving its old content.
    path->clear();
    return false;
  }
  if (save) {
    const std::string ext = DefaultExtension(filter);
    const size_t slash = path->find_last_of('/');
    const std::string last = slash == std::string::npos ? *path : path->substr(slash + 1);
    // Only the part after the last '/' is searched for a dot, so "/my.games/slot1" gets the
    // extension and "/games/slot1.bak" does not. The '*' test rejects "*.*", and also lists such
    // as "*.sav;*.dat", whose extension comes out as "sav;*.dat".
    if (!ext.empty() && ext.find('*') == std::string::npos && last.find('.') == std::string::npos) {
      *path += "." + ext;
    }
  }
  return true;
}

}  // namespace

// The completion is picked from the parameter because the member kind is not yet set while the
// base is constructed.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t dialogKind, const char* t1, const char* t2, const char* t3)
    : HTTP_REQ_CONTEXT(nullptr, 0, CompletionOf(dialogKind), nullptr, nullptr, false),
      text1(t1 ? t1 : ""),
      text2(t2 ? t2 : ""),
      text3(t3 ? t3 : ""),
      kind(dialogKind) {
  perFrame = PollOpenDialog;
}

// After a normal delivery Dialog_Dequeue has already unlinked the request and the loop finds
// nothing. A request destroyed earlier is unlinked here and its open dialog closed, without
// opening the next one.
DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  for (DIALOG_REQ_CONTEXT** link = &g_queue; *link; link = &(*link)->queueNext) {
    if (*link != this) continue;
    *link = queueNext;
    break;
  }
  if (g_openId == id) {
    g_openId = -1;
    Platform_Dialogs().Close();
  }
}

// Bypasses the queue: neither g_queue nor g_openId changes. The answer pointer may be null when
// only OK or Cancel matters.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  DialogWindow_LeaveFullscreen();
  PlatformDialogRequest request;
  request.kind = PlatformDialogKind::kInput;
  request.caption = caption ? caption : "";
  request.prompt = prompt ? prompt : "";
  request.text = CutDefault(defaultText);
  PlatformDialogProvider& provider = Provider();
  const PlatformDialogAnswer a = provider.Ask(request);
  LogUnasked(provider, request, a);
  if (a.ok && answer) *answer = a.text;
  return a.ok;
}

bool Dialog_Question(const char* caption, const char* prompt) {
  DialogWindow_LeaveFullscreen();
  PlatformDialogRequest request;
  request.kind = PlatformDialogKind::kQuestion;
  request.caption = caption ? caption : "";
  request.prompt = prompt ? prompt : "";
  PlatformDialogProvider& provider = Provider();
  const PlatformDialogAnswer a = provider.Ask(request);
  LogUnasked(provider, request, a);
  return a.ok;
}

int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
  return Queue(kDialogInputQuery, caption, prompt, defaultText);
}

int32_t Dialog_ShowQuestionAsync(const char* caption, const char* prompt) {
  return Queue(kDialogQuestion, caption, prompt, nullptr);
}

int32_t Dialog_ShowMessageAsync(const char* caption, const char* text) {
  return Queue(kDialogMessage, caption, text, nullptr);
}

int32_t Dialog_GetLoginAsync(const char* userName, const char* password) {
  return Queue(kDialogLogin, userName, password, nullptr);
}

// Only records the answer. The map is built, and the next dialog opened, when the request's
// completion function runs.
void Dialog_FinishRequest(int32_t id, int32_t status, const std::string& text) {
  DIALOG_REQ_CONTEXT* r = FindListed(id);
  if (!r) return;
  r->status = status;
  r->result = text;
  r->resultLength = static_cast<int32_t>(text.size());
  r->state = kAsyncStateDone;
}

void Dialog_FinishLogin(int32_t id, int32_t n, const std::string& text) {
  DIALOG_REQ_CONTEXT* r = FindListed(id);
  if (!r) return;
  r->result = text;
  r->resultLength = n;
  // "ann" gives status 4. An empty user name gives 0, the same status as a cancelled login.
  r->status = n > 0 ? n + 1 : 0;
  r->state = kAsyncStateDone;
}

// Measures the decimal prefix by hand and passes just that to strtod, which by itself would also
// accept hexadecimal, "inf" and "nan". "0x1F" therefore gives 0.
double Dialog_LeadingNumber(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool any = p > digits;
  if (*p == '.') {
    const char* fraction = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    any = any || p > fraction;
  }
  // One digit on either side of the point is enough: ".5" and "5." are numbers, while "-" and "."
  // give 0.
  if (!any) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    // The exponent counts only when a digit follows it: "2e3" is 2000, but "2e+" is 2.
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  return std::strtod(std::string(start, p).c_str(), nullptr);
}

bool Dialog_GetOpenFileName(const char* filter, const char* name, const char* folder, const char* title,
                            std::string* path) {
  return FileDialog(false, filter, name, folder, title, path);
}

bool Dialog_GetSaveFileName(const char* filter, const char* name, const char* folder, const char* title,
                            std::string* path) {
  return FileDialog(true, filter, name, folder, title, path);
}

int32_t Dialog_OpenRequestId() { return g_openId; }
