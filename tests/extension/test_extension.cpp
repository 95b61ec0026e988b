// A small extension library for the tests: functions of the shapes a game
// defines (reals, texts, both mixed, eight reals, a text result), counters
// the init and final functions move, and a RegisterCallbacks function that
// keeps the run-time's four callbacks and raises an asynchronous event.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using PostEventFn = void (*)(int, int);
using MapCreateFn = int (*)(int, ...);
using MapPutNumberFn = bool (*)(int, const char*, double);
using MapPutStringFn = bool (*)(int, const char*, const char*);

PostEventFn g_postEvent = nullptr;
MapCreateFn g_mapCreate = nullptr;
MapPutNumberFn g_putNumber = nullptr;
MapPutStringFn g_putString = nullptr;
int g_registered = 0;
int g_inits = 0;
int g_finals = 0;
std::string g_text;

// The Other event subtype the test game listens on.
constexpr int kEventSubtype = 70;

int PostMap(const char* source, double number) {
  if (!g_mapCreate || !g_postEvent) return -1;
  const int map = g_mapCreate(2, "source", 0.0, source, "number", number, static_cast<const char*>(nullptr));
  if (g_putString) g_putString(map, "extra", "from the library");
  if (g_putNumber) g_putNumber(map, "registered", g_registered);
  g_postEvent(map, kEventSubtype);
  return map;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) double add(double a, double b) { return a + b; }

__attribute__((visibility("default"))) const char* greet(const char* name) {
  g_text = std::string("hello, ") + (name ? name : "(null)");
  return g_text.c_str();
}

// A text, a real, a text: the length of both texts plus the real.
__attribute__((visibility("default"))) double measure(const char* a, double x, const char* b) {
  return static_cast<double>((a ? std::strlen(a) : 0) + (b ? std::strlen(b) : 0)) + x;
}

__attribute__((visibility("default"))) double weigh8(double a, double b, double c, double d, double e, double f,
                                                     double g, double h) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

__attribute__((visibility("default"))) const char* no_text() { return nullptr; }

// The first bytes of the memory a text argument points at, as text.
__attribute__((visibility("default"))) const char* peek(const char* p) {
  g_text = p ? std::string(p, strnlen(p, 16)) : std::string("(null)");
  return g_text.c_str();
}

__attribute__((visibility("default"))) double ext_init() { return ++g_inits; }
__attribute__((visibility("default"))) double ext_final() {
  ++g_finals;
  std::printf("ext_final ran %d\n", g_finals);
  std::fflush(stdout);
  return g_finals;
}
__attribute__((visibility("default"))) double init_count() { return g_inits; }

__attribute__((visibility("default"))) double RegisterCallbacks(void* postEvent, void* mapCreate, void* putNumber,
                                                                void* putString) {
  g_postEvent = reinterpret_cast<PostEventFn>(postEvent);
  g_mapCreate = reinterpret_cast<MapCreateFn>(mapCreate);
  g_putNumber = reinterpret_cast<MapPutNumberFn>(putNumber);
  g_putString = reinterpret_cast<MapPutStringFn>(putString);
  ++g_registered;
  PostMap("register", 42.0);
  return 0.0;
}

__attribute__((visibility("default"))) double post_event(double number) { return PostMap("call", number); }

// Posts from a thread of the library's own.
__attribute__((visibility("default"))) double post_from_thread(double number) {
  int map = -1;
  std::thread worker([&] { map = PostMap("thread", number); });
  worker.join();
  return map;
}

}  // extern "C"
