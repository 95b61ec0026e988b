#include "platform/dialog_window.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/dialog_font.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/sdl_library.h"
#include "platform/window_sdl.h"

namespace {

constexpr int kScale = 2;
constexpr int kCellWidth = (kDialogGlyphWidth + 1) * kScale;
constexpr int kLineHeight = (kDialogGlyphHeight + 3) * kScale;
constexpr int kMargin = 16;
constexpr int kWindowWidth = 480;
constexpr int kFieldHeight = 28;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 30;
constexpr int kGap = 10;
constexpr int kTextColumns = (kWindowWidth - 2 * kMargin) / kCellWidth;
// What a text field takes: 4096 UTF-16 units.
constexpr size_t kMaxTypedUnits = 4096;

// One UTF-8 character at *i; a byte that starts none reads as U+FFFD.
char32_t NextChar(const std::string& s, size_t* i) {
  const auto b = static_cast<unsigned char>(s[*i]);
  int extra = 0;
  char32_t c = b;
  if (b >= 0xF0 && b < 0xF8) {
    extra = 3;
    c = b & 0x07;
  } else if (b >= 0xE0) {
    extra = 2;
    c = b & 0x0F;
  } else if (b >= 0xC0) {
    extra = 1;
    c = b & 0x1F;
  } else if (b >= 0x80) {
    ++*i;
    return 0xFFFD;
  }
  if (extra && *i + extra >= s.size()) {
    ++*i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(s[*i + k]);
    if ((next & 0xC0) != 0x80) {
      ++*i;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  *i += static_cast<size_t>(extra) + 1;
  return c;
}

std::vector<char32_t> Characters(const std::string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) out.push_back(NextChar(text, &i));
  return out;
}

void EraseLastCharacter(std::string* text) {
  while (!text->empty()) {
    const auto b = static_cast<unsigned char>(text->back());
    text->pop_back();
    if ((b & 0xC0) != 0x80) return;
  }
}

// Lines of at most `columns` characters: the text's own line ends (CR, LF or
// CR LF) break it, and long lines wrap at a blank where there is one.
std::vector<std::vector<char32_t>> WrapLines(const std::string& text, int columns) {
  std::vector<std::vector<char32_t>> lines(1);
  const std::vector<char32_t> chars = Characters(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    std::vector<char32_t>& line = lines.back();
    if (static_cast<int>(line.size()) == columns) {
      std::vector<char32_t> carried;
      for (size_t k = line.size(); k-- > 0;) {
        if (line[k] != ' ') continue;
        carried.assign(line.begin() + static_cast<long>(k) + 1, line.end());
        line.resize(k);
        break;
      }
      lines.push_back(carried);
    }
    lines.back().push_back(c);
  }
  return lines;
}

void DrawGlyph(SDL_Renderer* r, char32_t c, int x, int y) {
  if (c == ' ') return;
  if (c < kDialogFirstGlyph || c > kDialogLastGlyph) {
    // A character the font lacks: an empty box.
    const SDL_Rect box{x + 1, y + 2, kDialogGlyphWidth * kScale - 2, (kDialogGlyphHeight - 1) * kScale};
    SDL_RenderDrawRect(r, &box);
    return;
  }
  const uint8_t* rows = kDialogFont[c - kDialogFirstGlyph];
  for (int row = 0; row < kDialogGlyphHeight; ++row) {
    for (int col = 0; col < kDialogGlyphWidth; ++col) {
      if (!(rows[row] & (1 << (kDialogGlyphWidth - 1 - col)))) continue;
      const SDL_Rect dot{x + col * kScale, y + row * kScale, kScale, kScale};
      SDL_RenderFillRect(r, &dot);
    }
  }
}

void DrawChars(SDL_Renderer* r, const std::vector<char32_t>& chars, int x, int y) {
  for (char32_t c : chars) {
    DrawGlyph(r, c, x, y);
    x += kCellWidth;
  }
}

bool Inside(const SDL_Rect& rect, int x, int y) {
  return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// A dialog in a window of its own: lines of text (scrolled when there are
// more than fit), text fields and a row of buttons. A button either closes
// the dialog with its result or only reports it (Copy, Clear).
class DialogWindow {
 public:
  struct Field {
    std::string label;
    std::string text;
    bool secret = false;
    SDL_Rect rect{};
  };
  struct Button {
    std::string label;
    int result = 0;
    bool isDefault = false;
    bool closes = true;
    SDL_Rect rect{};
  };

  explicit DialogWindow(const PlatformDialogRequest& request) {
    title_ = request.caption;
    switch (request.kind) {
      case PlatformDialogKind::kMessage:
        SetText(request.prompt);
        buttons_ = {{"OK", 1, true}};
        break;
      case PlatformDialogKind::kQuestion:
        SetText(request.prompt);
        buttons_ = {{"Yes", 1, true}, {"No", 0, false}};
        break;
      case PlatformDialogKind::kInput:
        SetText(request.prompt);
        fields_ = {{"", Cut(request.text), false}};
        buttons_ = {{"OK", 1, true}, {"Cancel", 0, false}};
        escape_ = 0;
        break;
      case PlatformDialogKind::kLogin:
        title_ = "Login";
        fields_ = {{"Username", Cut(request.text), false}, {"Password", Cut(request.password), true}};
        buttons_ = {{"OK", 1, true}, {"Cancel", 0, false}};
        escape_ = 0;
        break;
    }
  }
  // A dialog of buttons over a text.
  DialogWindow(const std::string& title, const std::string& text, std::vector<Button> buttons)
      : title_(title), buttons_(std::move(buttons)) {
    SetText(text);
  }
  ~DialogWindow() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  void SetText(const std::string& text) {
    lines_ = WrapLines(text, kTextColumns);
    if (lines_.size() == 1 && lines_[0].empty()) lines_.clear();
    top_ = 0;
  }

  bool Create() {
    const int shown = static_cast<int>(lines_.size() < kMostLines ? lines_.size() : kMostLines);
    int y = kMargin + shown * kLineHeight;
    for (Field& f : fields_) {
      if (!f.label.empty()) y += kLineHeight;
      f.rect = SDL_Rect{kMargin, y + kGap / 2, kWindowWidth - 2 * kMargin, kFieldHeight};
      y = f.rect.y + f.rect.h + kGap;
    }
    y += kGap;
    int x = kWindowWidth - kMargin - static_cast<int>(buttons_.size()) * (kButtonWidth + kGap) + kGap;
    for (Button& b : buttons_) {
      b.rect = SDL_Rect{x, y, kButtonWidth, kButtonHeight};
      x += kButtonWidth + kGap;
    }
    const int height = y + kButtonHeight + kMargin;
    // The dialog draws into the window's own pixels. Backed by a GL renderer
    // instead, it would take the thread's current GL context from the
    // game's device, whose next calls would then go nowhere.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth, height,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window_) return false;
    // The renderer can replace the window underneath: show it only once it
    // is set up, so that what the player sees and types into is the window
    // that stays.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    SDL_ShowWindow(window_);
    id_ = SDL_GetWindowID(window_);
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    Render();
    return true;
  }

  int result() const { return result_; }
  // The last button that does not close (-1: none since the last call).
  int TakeAction() {
    const int a = action_;
    action_ = -1;
    return a;
  }

  // This window's events. A modal dialog also takes every key and typed
  // text, as it holds the keyboard; a modeless one those sent to no window.
  bool Owns(const SDL_Event& e, bool modal) const {
    switch (e.type) {
      case SDL_WINDOWEVENT: return e.window.windowID == id_;
      case SDL_KEYDOWN:
      case SDL_KEYUP: return modal || e.key.windowID == id_ || e.key.windowID == 0;
      case SDL_TEXTINPUT: return modal || e.text.windowID == id_ || e.text.windowID == 0;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: return e.button.windowID == id_;
      case SDL_MOUSEMOTION: return e.motion.windowID == id_;
      case SDL_MOUSEWHEEL: return e.wheel.windowID == id_;
      default: return false;
    }
  }

  void Handle(const SDL_Event& e) {
    if (result_ >= 0) return;
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && escape_ >= 0) result_ = escape_;
        break;
      case SDL_KEYDOWN: OnKey(e.key.keysym); break;
      case SDL_TEXTINPUT: Type(e.text.text); break;
      case SDL_MOUSEWHEEL: Scroll(-e.wheel.y * 3); break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        for (const Button& b : buttons_) {
          if (Inside(b.rect, e.button.x, e.button.y)) Press(b);
        }
        for (size_t i = 0; i < fields_.size(); ++i) {
          if (Inside(fields_[i].rect, e.button.x, e.button.y)) focus_ = i;
        }
        break;
      default: break;
    }
    Render();
  }

  // The dialog's end without an answer of the player's (the program quits).
  void Dismiss() {
    if (result_ >= 0) return;
    result_ = escape_;
    for (const Button& b : buttons_) {
      if (result_ < 0 && b.closes && !b.isDefault) result_ = b.result;
    }
    if (result_ < 0) result_ = buttons_.front().result;
  }

  PlatformDialogAnswer Answer() const {
    PlatformDialogAnswer a;
    a.ok = result_ == 1;
    if (!a.ok) return a;
    if (!fields_.empty()) a.text = fields_[0].text;
    if (fields_.size() > 1) a.password = fields_[1].text;
    return a;
  }

  void Render() {
    if (!renderer_) return;
    SDL_SetRenderDrawColor(renderer_, 240, 240, 240, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    int y = kMargin;
    for (size_t i = top_; i < lines_.size() && i < top_ + kMostLines; ++i) {
      DrawChars(renderer_, lines_[i], kMargin, y);
      y += kLineHeight;
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
      const Field& f = fields_[i];
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      if (!f.label.empty()) DrawChars(renderer_, Characters(f.label), kMargin, f.rect.y - kLineHeight + kGap / 2);
      SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
      SDL_RenderFillRect(renderer_, &f.rect);
      if (i == focus_) {
        SDL_SetRenderDrawColor(renderer_, 0, 90, 200, 255);
      } else {
        SDL_SetRenderDrawColor(renderer_, 120, 120, 120, 255);
      }
      SDL_RenderDrawRect(renderer_, &f.rect);
      std::vector<char32_t> shown = Characters(f.text);
      if (f.secret) shown.assign(shown.size(), U'*');
      const size_t fits = static_cast<size_t>((f.rect.w - 8) / kCellWidth) - 1;
      if (shown.size() > fits) shown.erase(shown.begin(), shown.end() - static_cast<long>(fits));
      if (i == focus_) shown.push_back(U'_');
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      DrawChars(renderer_, shown, f.rect.x + 4, f.rect.y + (f.rect.h - kDialogGlyphHeight * kScale) / 2);
    }
    for (const Button& b : buttons_) {
      SDL_SetRenderDrawColor(renderer_, 225, 225, 225, 255);
      SDL_RenderFillRect(renderer_, &b.rect);
      if (b.isDefault) {
        SDL_SetRenderDrawColor(renderer_, 0, 90, 200, 255);
      } else {
        SDL_SetRenderDrawColor(renderer_, 120, 120, 120, 255);
      }
      SDL_RenderDrawRect(renderer_, &b.rect);
      const std::vector<char32_t> label = Characters(b.label);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      DrawChars(renderer_, label, b.rect.x + (b.rect.w - static_cast<int>(label.size()) * kCellWidth) / 2,
                b.rect.y + (b.rect.h - kDialogGlyphHeight * kScale) / 2);
    }
    SDL_RenderPresent(renderer_);
  }

 private:
  static constexpr size_t kMostLines = 20;

  static std::string Cut(const std::string& text) {
    std::string out;
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
      const size_t start = i;
      const char32_t c = NextChar(text, &i);
      units += c >= 0x10000 ? 2 : 1;
      if (units > kMaxTypedUnits) break;
      out.append(text, start, i - start);
    }
    return out;
  }

  void Press(const Button& b) {
    if (b.closes) {
      result_ = b.result;
    } else {
      action_ = b.result;
    }
  }

  void Scroll(int lines) {
    const long most = static_cast<long>(lines_.size()) - static_cast<long>(kMostLines);
    long top = static_cast<long>(top_) + lines;
    if (top > most) top = most;
    if (top < 0) top = 0;
    top_ = static_cast<size_t>(top);
  }

  void Type(const char* text) {
    if (fields_.empty()) return;
    std::string& field = fields_[focus_].text;
    std::string clean;
    for (const char* p = text; *p; ++p) {
      if (*p != '\r' && *p != '\n') clean += *p;
    }
    field = Cut(field + clean);
  }

  void OnKey(const SDL_Keysym& key) {
    switch (key.sym) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        for (const Button& b : buttons_) {
          if (b.isDefault) Press(b);
        }
        break;
      case SDLK_ESCAPE:
        if (escape_ >= 0) result_ = escape_;
        break;
      case SDLK_BACKSPACE:
        if (!fields_.empty()) EraseLastCharacter(&fields_[focus_].text);
        break;
      case SDLK_TAB:
        if (!fields_.empty()) focus_ = (focus_ + 1) % fields_.size();
        break;
      case SDLK_UP: Scroll(-1); break;
      case SDLK_DOWN: Scroll(1); break;
      case SDLK_PAGEUP: Scroll(-static_cast<int>(kMostLines)); break;
      case SDLK_PAGEDOWN: Scroll(static_cast<int>(kMostLines)); break;
      case SDLK_v:
        if ((key.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
          char* text = SDL_GetClipboardText();
          if (text) Type(text);
          SDL_free(text);
        }
        break;
      default: break;
    }
  }

  std::string title_;
  std::vector<std::vector<char32_t>> lines_;
  size_t top_ = 0;  // first line shown
  std::vector<Field> fields_;
  std::vector<Button> buttons_;
  size_t focus_ = 0;
  int escape_ = -1;  // the result of Escape and the close box; -1: ignored
  int result_ = -1;
  int action_ = -1;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Uint32 id_ = 0;
};

// Runs the window until it has its answer, calling onAction for the buttons
// that do not close it. Events of other windows are dropped meanwhile, as a
// modal dialog blocks its owner; a quit request (or signal) ends the dialog
// unanswered and is passed on afterwards.
template <typename OnAction>
int RunModal(DialogWindow& w, OnAction onAction) {
  bool quit = false;
  while (w.result() < 0) {
    // A quit signal stays in force by itself: nothing to pass on.
    if (Platform_QuitSignalled()) {
      w.Dismiss();
      break;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 50)) {
      do {
        if (e.type == SDL_QUIT) {
          quit = true;
          w.Dismiss();
        } else if (w.Owns(e, true)) {
          w.Handle(e);
          const int action = w.TakeAction();
          if (action >= 0) onAction(action);
        }
      } while (w.result() < 0 && SDL_PollEvent(&e));
    }
    w.Render();
  }
  if (quit) {
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
  }
  return w.result();
}

// What the dialog answers when the program quits while it is up.
PlatformDialogAnswer Dismissed(const PlatformDialogRequest& request) {
  DialogWindow w(request);
  w.Dismiss();
  return w.Answer();
}

PlatformDialogAnswer AskInWindow(const PlatformDialogRequest& request) {
  if (Platform_QuitSignalled()) return Dismissed(request);
  DialogWindow w(request);
  if (!w.Create()) return Platform_UnaskedAnswer(request);
  RunModal(w, [](int) {});
  return w.Answer();
}

// SDL shows a message box in a process of its own: a fork of ours that draws
// it with Xlib (which changes the locale, so that must not happen in ours) or,
// failing that, zenity. While it shows one, a fork of this thread is that
// helper: it dies with us, takes SIGINT and SIGTERM as any program does, and
// records its id where our quit signals' handler reads it to end it, since
// SDL waits for it and nothing else would end the dialog.
struct HelperRecord {
  std::atomic<pid_t> helper;
  std::atomic<bool> quit;
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
HelperRecord* g_helperRecord = nullptr;  // shared with the helper
pid_t g_helperParent = 0;
thread_local bool t_showingMessageBox = false;

// In the child of a fork: only what may be done after a fork of a program
// with threads.
void MarkHelper() {
  if (!t_showingMessageBox) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_helperParent) _exit(1);
  struct sigaction plain{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(SIGINT, &plain, nullptr);
  sigaction(SIGTERM, &plain, nullptr);
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGINT);
  sigaddset(&quitSignals, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
  // Either this sees the quit or the handler sees this helper.
  g_helperRecord->helper.store(getpid());
  if (g_helperRecord->quit.load()) _exit(1);
}

// In the quit signals' handler.
void EndHelper() {
  g_helperRecord->quit.store(true);
  const pid_t helper = g_helperRecord->helper.load();
  if (helper > 0) kill(helper, SIGTERM);
}

bool HelperRecordReady() {
  static const bool ready = [] {
    void* page = mmap(nullptr, sizeof(HelperRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return false;
    g_helperRecord = new (page) HelperRecord{};
    g_helperParent = getpid();
    if (pthread_atfork(nullptr, nullptr, MarkHelper) != 0) return false;
    Platform_SetQuitSignalHook(EndHelper);
    return true;
  }();
  return ready;
}

class HelperScope {
 public:
  HelperScope() {
    g_helperRecord->helper.store(0);
    g_helperRecord->quit.store(false);
    t_showingMessageBox = true;
  }
  ~HelperScope() {
    t_showingMessageBox = false;
    g_helperRecord->helper.store(0);
  }
  HelperScope(const HelperScope&) = delete;
  HelperScope& operator=(const HelperScope&) = delete;
};

// A message box's button: -1 when it was closed without one, -2 when no
// message box can be shown here (then the dialog takes a window of our own),
// kQuitting when the program quits (before or while it is up).
constexpr int kQuitting = -3;
int MessageBox(Uint32 flags, const char* title, const std::string& text,
               const std::vector<SDL_MessageBoxButtonData>& buttons) {
  if (!HelperRecordReady()) return -2;
  const SDL_MessageBoxData data{flags, nullptr, title, text.c_str(), static_cast<int>(buttons.size()), buttons.data(),
                                nullptr};
  int pressed = -1;
  int shown = 0;
  {
    const HelperScope scope;
    // Checked once the scope is set: a signal from here on ends the helper.
    if (Platform_QuitSignalled()) return kQuitting;
    shown = SDL_ShowMessageBox(&data, &pressed);
  }
  if (Platform_QuitSignalled()) return kQuitting;
  return shown != 0 ? -2 : pressed;
}

std::string FileDialogPrompt(const PlatformFileDialog& d) {
  std::string prompt = d.save ? "Save as" : "Open";
  if (!d.filter.empty()) {
    std::string shown;
    size_t start = 0;
    for (int part = 0; start <= d.filter.size(); ++part) {
      const size_t bar = d.filter.find('|', start);
      const std::string piece = d.filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (part % 2 == 1) shown += (shown.empty() ? "" : ", ") + piece;
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (!shown.empty()) prompt += " (" + shown + ")";
  }
  return prompt + ":";
}

class DisplayDialogs : public PlatformDialogProvider {
 public:
  bool Interactive() const override { return true; }

  PlatformDialogAnswer Ask(const PlatformDialogRequest& request) override {
    PlatformDialogAnswer a;
    switch (request.kind) {
      case PlatformDialogKind::kMessage: {
        const int pressed =
            MessageBox(SDL_MESSAGEBOX_INFORMATION, request.caption.c_str(), request.prompt,
                       {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}});
        if (pressed == kQuitting) return Dismissed(request);
        if (pressed == -2) return AskInWindow(request);
        a.ok = true;
        return a;
      }
      case PlatformDialogKind::kQuestion:
        for (;;) {
          // Escape and the close box are no answer: the question stays.
          const int pressed = MessageBox(SDL_MESSAGEBOX_INFORMATION, request.caption.c_str(), request.prompt,
                                         {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}, {0, 0, "No"}});
          if (pressed == kQuitting) return Dismissed(request);
          if (pressed == -2) return AskInWindow(request);
          if (pressed >= 0) {
            a.ok = pressed == 1;
            return a;
          }
        }
      case PlatformDialogKind::kInput:
      case PlatformDialogKind::kLogin: return AskInWindow(request);
    }
    return Platform_UnaskedAnswer(request);
  }

  void Open(const PlatformDialogRequest& request) override {
    Close();
    modeless_ = std::make_unique<DialogWindow>(request);
    if (!modeless_->Create()) {
      modeless_.reset();
      unanswered_ = true;
      pending_ = request;
    }
  }

  bool Poll(PlatformDialogAnswer* answer) override {
    if (unanswered_) {
      unanswered_ = false;
      *answer = Platform_UnaskedAnswer(pending_);
      return true;
    }
    if (!modeless_ || modeless_->result() < 0) return false;
    *answer = modeless_->Answer();
    modeless_.reset();
    return true;
  }

  void Close() override {
    modeless_.reset();
    unanswered_ = false;
  }

  bool TakeEvent(const SDL_Event& e) {
    if (!modeless_ || !modeless_->Owns(e, false)) return false;
    modeless_->Handle(e);
    return true;
  }

  bool FileName(const PlatformFileDialog& dialog, std::string* path) override {
    path->clear();
    PlatformDialogRequest request;
    request.kind = PlatformDialogKind::kInput;
    request.caption = !dialog.title.empty() ? dialog.title : dialog.save ? "Save As" : "Open";
    request.prompt = FileDialogPrompt(dialog);
    request.text = dialog.name;
    for (;;) {
      if (Platform_QuitSignalled()) return false;
      DialogWindow w(request);
      if (!w.Create()) return false;
      RunModal(w, [](int) {});
      const PlatformDialogAnswer a = w.Answer();
      if (!a.ok || a.text.empty()) return false;
      std::string chosen = a.text;
      if (chosen[0] != '/') {
        std::string folder = dialog.folder;
        if (folder.empty()) {
          char cwd[4096];
          if (getcwd(cwd, sizeof cwd)) folder = cwd;
        }
        if (!folder.empty() && folder.back() != '/') folder += '/';
        chosen = folder + chosen;
      }
      // An existing file must be picked to open one.
      if (dialog.save || access(chosen.c_str(), F_OK) == 0) {
        *path = chosen;
        return true;
      }
      request.prompt = "File not found: " + a.text + "\n" + FileDialogPrompt(dialog);
      request.text = a.text;
    }
  }

  int ErrorDialog(const std::string& text, bool mayIgnore) override {
    enum { kIgnore = 0, kAbort = 1, kCopy = 2, kClear = 3 };
    bool cleared = false;
    auto act = [&](int button) {
      // Copy puts the UTF-8 text on the clipboard, unless Clear took it.
      if (button == kCopy && !cleared) SDL_SetClipboardText(text.c_str());
      if (button == kClear) cleared = true;
    };
    for (;;) {
      std::vector<SDL_MessageBoxButtonData> buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAbort, "Abort"}};
      if (mayIgnore) buttons.push_back({0, kIgnore, "Ignore"});
      buttons.push_back({0, kCopy, "Copy"});
      buttons.push_back({0, kClear, "Clear"});
      const int pressed = MessageBox(SDL_MESSAGEBOX_ERROR, "Code Error", cleared ? " " : text, buttons);
      // Quitting ignores the error where it may, as the dialog's window does.
      if (pressed == kQuitting) return mayIgnore ? kIgnore : kAbort;
      if (pressed == kAbort || pressed == kIgnore) return pressed;
      if (pressed == -2) break;
      act(pressed);  // Escape and the close box do nothing
    }
    std::vector<DialogWindow::Button> buttons = {{"Abort", kAbort, true}};
    if (mayIgnore) buttons.push_back({"Ignore", kIgnore, false});
    buttons.push_back({"Copy", kCopy, false, false});
    buttons.push_back({"Clear", kClear, false, false});
    DialogWindow w("Code Error", cleared ? " " : text, buttons);
    if (!w.Create()) return mayIgnore ? kIgnore : kAbort;
    return RunModal(w, [&](int button) {
      act(button);
      if (button == kClear) w.SetText(" ");
    });
  }

 private:
  std::unique_ptr<DialogWindow> modeless_;
  bool unanswered_ = false;
  PlatformDialogRequest pending_;
};

DisplayDialogs g_display;

}  // namespace

PlatformDialogProvider* PlatformDialog_DisplayProvider() {
  if (!PlatformWindow_VideoAvailable()) return nullptr;
  // SDL falls back to drivers that draw nowhere (offscreen, a bare console):
  // a dialog there would wait for a player who cannot see it.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) return nullptr;
  return &g_display;
}

bool PlatformDialog_TakeEvent(const void* sdlEvent) {
  return g_display.TakeEvent(*static_cast<const SDL_Event*>(sdlEvent));
}
