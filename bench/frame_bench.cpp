// The frame's own cost, side by side with LOVE 11.4 (the love package) on one
// Xvfb display (1024 x 768) with Mesa's software renderer, vsync off on both
// sides:
// - an empty 640 x 480 room at room speed 60: CPU time per frame (every
//   thread of the process), LOVE capped at 60 frames a second by a sleep to
//   its frame's deadline;
// - Fennel Road's title: the share of a core it takes, on a 1920 x 1080
//   display that holds its 1024 x 768 window as a player's desktop does, and
//   on the bench's own display, where the window is made shorter than the
//   room by its frame and caption and the application surface is shown
//   scaled (a second pass over every pixel of the window);
// - 10,000 sprites drawn from a bytecode game's draw event (the script's cost
//   on both sides), plain and rotated and scaled, and 10,000 glyphs of text,
//   both sides unpaced and with nearest filtering: milliseconds per frame;
// - frame pacing at room speed 30 and 60: the share of frames that start
//   within 1 ms of their schedule, the run-time's grid of whole periods (its
//   phase the median of the starts' own), and within 1 ms of one period
//   after the previous start (a single late start misses that twice: it and
//   the one after it).
// Each scene runs in turns with LOVE's, several times; the table gives the
// medians and their ratios.
//   qzrt_bench_frame [--runs N] [--frames N] [--seconds S] [--only NAME,...]
//                    [--runner PATH] [--fennel PATH] [--keep DIR] [--args "ARG ..."]
// --args gives our runner and Fennel Road more arguments (-sleepmargin 1, say).
// Scene names for --only: empty, fennel, sprites, rotated, text, pacing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"
#include "mkgame/recipe.h"
#include "xvfb/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSprites = 10000;
constexpr int kTextLines = 250;
const char kText[] = "The quick brown fox jumps over the lazy.";  // 40 glyphs
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// --- processes ---

double Seconds(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return -1.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A program run with its standard output read line by line; its CPU time
// (every thread) can be read while it runs. Ended when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& folder, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      dup2(fds[1], 1);
      close(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      if (chdir(folder.c_str()) != 0) _exit(127);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    out_ = fds[0];
    hasCpu_ = clock_getcpuclockid(pid_, &cpu_) == 0;
  }
  ~Child() {
    if (out_ >= 0) close(out_);
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) return;
      usleep(50000);
    }
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line without its end; false at the end of the output or when
  // none comes within the time.
  bool Line(std::string* line, int timeoutMs = 120000) {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        *line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      if (out_ < 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // The next line that starts with the word; its number after the word.
  bool Mark(const std::string& word, double* value = nullptr) {
    std::string line;
    while (Line(&line)) {
      if (line.rfind(word + " ", 0) == 0) {
        if (value) *value = std::strtod(line.c_str() + word.size() + 1, nullptr);
        return true;
      }
    }
    return false;
  }
  double CpuSeconds() const { return hasCpu_ ? Seconds(cpu_) : -1.0; }
  bool running() const { return out_ >= 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  clockid_t cpu_ = 0;  // process CPU clocks have negative ids
  bool hasCpu_ = false;
  std::string buffer_;
};

std::vector<std::string> DisplayEnv(const std::string& display, const std::string& dataHome) {
  return {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1", "vblank_mode=0",
          "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dataHome};
}

// --- the games ---

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

std::string Show(const std::string& word) {
  return "push.s \"" + word + " \"\nconv.s.v\ncall.i get_timer argc=0\ncall.i string argc=1\nadd.v.v\n"
         "call.i show_debug_message argc=1\npopz.v\n";
}

enum class Scene { kEmpty, kSprites, kRotated, kText, kPacing };

// for (var i = 0; i < count; i++) body
std::string Loop(int count, const std::string& body) {
  return "push.e 0\npop.v.i $i$ scope=local\nloop:\npush.l.v $i$\npush.i " + std::to_string(count) +
         "\nset.i.v cmp=lt\nbf done\n" + body +
         "push.l.v $i$\npush.e 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\ndone:\n";
}

// (i * factor) mod limit as a value.
std::string Spread(int factor, int limit) {
  return "push.l.v $i$\npush.i " + std::to_string(factor) + "\nmul.i.v\npush.i " + std::to_string(limit) +
         "\nmod.i.v\n";
}

// A 640 x 480 room holding one instance whose step event counts frames and
// says "go <microseconds>" after warm frames and "end <microseconds>" after
// warm + frames; the scene's drawing is its draw event. The pacing scene
// says "t <microseconds>" at the start of every frame.
std::string Recipe(Scene scene, int speed, int warm, int frames) {
  std::string draw = "exit.i\n";
  if (scene == Scene::kSprites) {
    draw = Loop(kSprites, Spread(91, kHeight - 32) + Spread(37, kWidth - 32) +
                              "push.e 0\nconv.i.v\npush.e 0\nconv.i.v\ncall.i draw_sprite argc=4\npopz.v\n");
  } else if (scene == Scene::kRotated) {
    draw = Loop(kSprites, "push.e 1\nconv.i.v\npush.i 16777215\nconv.i.v\n" + Spread(7, 360) +
                              "push.d 1.5\nconv.d.v\npush.d 1.5\nconv.d.v\n" + Spread(91, kHeight - 32) +
                              Spread(37, kWidth - 32) +
                              "push.e 0\nconv.i.v\npush.e 0\nconv.i.v\ncall.i draw_sprite_ext argc=9\npopz.v\n");
  } else if (scene == Scene::kText) {
    draw = "push.e 0\nconv.i.v\ncall.i draw_set_font argc=1\npopz.v\n" +
           Loop(kTextLines, "push.s \"" + std::string(kText) + "\"\nconv.s.v\n" + Spread(91, kHeight - 20) +
                                Spread(37, kWidth - 40) + "call.i draw_text argc=3\npopz.v\n");
  }
  const std::string count = "push.v $n$ scope=global\npush.i 1\nadd.i.v\npop.v.v $n$ scope=global\n";
  const std::string step = count + "push.v $n$ scope=global\npush.i " + std::to_string(warm) +
                           "\nset.i.v cmp=eq\nbf notgo\n" + Show("go") + "notgo:\npush.v $n$ scope=global\npush.i " +
                           std::to_string(warm + frames) + "\nset.i.v cmp=eq\nbf notend\n" + Show("end") + "notend:\n";
  const std::string begin = scene == Scene::kPacing ? Show("t") : "exit.i\n";
  return R"({"chunks": [
    {"tag": "GEN8", "name": "Frame Bench", "width": 640, "height": 480, "version": 15, "room_order": [0]},
    {"tag": "SPRT", "sprites": [{"name": "spr", "frames": [{"width": 32, "height": 32, "fill": "C86432FF",
      "trim": false, "rects": [{"x": 8, "y": 8, "w": 16, "h": 16, "colour": "3264C8FF"}]}]}]},
    {"tag": "FONT", "fonts": [{"name": "fnt", "truetype": )" + Json(kFont) + R"(, "size": 12, "first": 32, "last": 127}]},
    {"tag": "TPAG", "page_size": 1024}, {"tag": "TXTR"},
    {"tag": "OBJT", "objects": [{"name": "ctl", "events": {"create": 0, "step": {"0": 1, "1": 2}, "draw": 3}}]},
    {"tag": "ROOM", "rooms": [{"name": "rm", "width": 640, "height": 480, "speed": )" + std::to_string(speed) +
         R"(, "colour": 0, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
    {"tag": "CODE", "entries": [
      {"name": "gml_Object_ctl_Create_0", "asm": "push.e 0\npop.v.i $n$ scope=global\n"},
      {"name": "gml_Object_ctl_Step_0", "asm": )" + Json(step) + R"(},
      {"name": "gml_Object_ctl_Step_1", "asm": )" + Json(begin) + R"(},
      {"name": "gml_Object_ctl_Draw_0", "asm": )" + Json(draw) + R"(}]}]})";
}

// The same scenes as a LOVE game: conf.lua and main.lua in the folder. Capped
// runs sleep to each frame's deadline (LOVE's own loop sleeps a millisecond a
// frame whatever the time left, so it is replaced on both counts).
bool WriteLove(const std::string& folder, Scene scene, bool capped, int warm, int frames) {
  fs::create_directories(folder);
  std::ofstream conf(folder + "/conf.lua");
  conf << "function love.conf(t)\n  t.window.width = " << kWidth << "\n  t.window.height = " << kHeight
       << "\n  t.window.vsync = 0\n  t.modules.audio = false\n  t.modules.sound = false\n"
          "  t.modules.joystick = false\nend\n";
  std::string draw;
  if (scene == Scene::kSprites) {
    draw = "  for i = 0, " + std::to_string(kSprites - 1) + " do\n    love.graphics.draw(image, (i * 37) % " +
           std::to_string(kWidth - 32) + ", (i * 91) % " + std::to_string(kHeight - 32) + ")\n  end\n";
  } else if (scene == Scene::kRotated) {
    draw = "  for i = 0, " + std::to_string(kSprites - 1) + " do\n    love.graphics.draw(image, (i * 37) % " +
           std::to_string(kWidth - 32) + ", (i * 91) % " + std::to_string(kHeight - 32) +
           ", math.rad((i * 7) % 360), 1.5, 1.5)\n  end\n";
  } else if (scene == Scene::kText) {
    draw = "  for i = 0, " + std::to_string(kTextLines - 1) + " do\n    love.graphics.print(\"" + kText +
           "\", (i * 37) % " + std::to_string(kWidth - 40) + ", (i * 91) % " + std::to_string(kHeight - 20) +
           ")\n  end\n";
  }
  std::ofstream main(folder + "/main.lua");
  main << "local image\n"
          "local warm, frames, capped = "
       << warm << ", " << frames << ", " << (capped ? "true" : "false")
       << "\n"
          "local function stamp(word)\n"
          "  print(string.format('%s %.0f', word, love.timer.getTime() * 1e6))\n"
          "  io.stdout:flush()\n"
          "end\n"
          "function love.load()\n"
          "  love.graphics.setDefaultFilter('nearest', 'nearest')\n"
          "  local data = love.image.newImageData(32, 32)\n"
          "  data:mapPixel(function(x, y)\n"
          "    if x >= 8 and x < 24 and y >= 8 and y < 24 then return 50 / 255, 100 / 255, 200 / 255, 1 end\n"
          "    return 200 / 255, 100 / 255, 50 / 255, 1\n"
          "  end)\n"
          "  image = love.graphics.newImage(data)\n"
          "  love.graphics.setFont(love.graphics.newFont('font.ttf', 12))\n"
          "end\n"
          "local function draw()\n"
       << draw
       << "end\n"
          "function love.run()\n"
          "  love.load()\n"
          "  local period, deadline, n = 1 / 60, love.timer.getTime(), 0\n"
          "  return function()\n"
          "    love.event.pump()\n"
          "    for name in love.event.poll() do\n"
          "      if name == 'quit' then return 0 end\n"
          "    end\n"
          "    n = n + 1\n"
          "    if n == warm then stamp('go') end\n"
          "    if n == warm + frames then stamp('end') end\n"
          "    love.graphics.origin()\n"
          "    love.graphics.clear(0, 0, 0)\n"
          "    draw()\n"
          "    love.graphics.present()\n"
          "    if capped then\n"
          "      deadline = deadline + period\n"
          "      local now = love.timer.getTime()\n"
          "      if deadline > now then love.timer.sleep(deadline - now) else deadline = now end\n"
          "    end\n"
          "  end\n"
          "end\n";
  std::error_code error;
  fs::copy_file(kFont, folder + "/font.ttf", fs::copy_options::overwrite_existing, error);
  return conf.good() && main.good() && !error;
}

// --- measuring ---

struct Sides {
  std::vector<double> ours, love;
};

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !(x >= 0); }), v.end());
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

// CPU milliseconds per frame between the marks (every thread of the process).
double CpuPerFrame(Child& child, int frames) {
  if (!child.Mark("go")) return -1.0;
  const double c0 = child.CpuSeconds();
  if (!child.Mark("end")) return -1.0;
  const double c1 = child.CpuSeconds();
  return c0 < 0 || c1 < 0 ? -1.0 : (c1 - c0) * 1000.0 / frames;
}

// Milliseconds per frame between the marks, by the program's own clock.
double TimePerFrame(Child& child, int frames) {
  double t0, t1;
  if (!child.Mark("go", &t0) || !child.Mark("end", &t1)) return -1.0;
  return (t1 - t0) / 1000.0 / frames;
}

struct Pacing {
  double within = -1.0;      // share of frames within 1 ms of their schedule
  double p99 = -1.0;         // milliseconds off schedule at the 99th percentile
  double withinStep = -1.0;  // the same against one period after the previous start
  double p99Step = -1.0;
};

// The share of `off` (microseconds) within 1 ms, and its 99th percentile in ms.
void WithinAndP99(std::vector<double> off, double* within, double* p99) {
  const auto inside = std::count_if(off.begin(), off.end(), [](double d) { return d <= 1000.0; });
  *within = 100.0 * static_cast<double>(inside) / static_cast<double>(off.size());
  std::sort(off.begin(), off.end());
  *p99 = off[std::min(off.size() - 1, off.size() * 99 / 100)] / 1000.0;
}

Pacing MeasurePacing(Child& child, int speed, int warm, int frames) {
  std::vector<double> starts;
  double t;
  while (static_cast<int>(starts.size()) < warm + frames && child.Mark("t", &t)) starts.push_back(t);
  Pacing p;
  if (static_cast<int>(starts.size()) < warm + frames) return p;
  // The run-time's frames are due a whole number of microseconds apart.
  const double period = std::floor(1e6 / speed);
  std::vector<double> phase, step;
  for (int i = warm; i < warm + frames; ++i) {
    phase.push_back(starts[i] - (i - warm) * period);
    step.push_back(std::fabs(starts[i] - starts[i - 1] - period));
  }
  std::vector<double> sorted = phase;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double grid = sorted[sorted.size() / 2];
  for (double& d : phase) d = std::fabs(d - grid);
  WithinAndP99(phase, &p.within, &p.p99);
  WithinAndP99(step, &p.withinStep, &p.p99Step);
  return p;
}

std::string Arg(int argc, char** argv, const char* name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

void Row(const char* name, const Sides& s, const char* goal) {
  const double ours = Median(s.ours), love = Median(s.love);
  if (ours < 0 || love < 0) {
    std::printf("%-40s %10s %10s %10s  %s\n", name, ours < 0 ? "failed" : "", love < 0 ? "failed" : "", "", goal);
    return;
  }
  std::printf("%-40s %10.3f %10.3f %10.2f  %s\n", name, ours, love, ours / love, goal);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(1, std::atoi(Arg(argc, argv, "--runs", "5").c_str()));
  const int frames = std::max(2, std::atoi(Arg(argc, argv, "--frames", "30").c_str()));
  const double seconds = std::max(1.0, std::atof(Arg(argc, argv, "--seconds", "5").c_str()));
  const std::string only = "," + Arg(argc, argv, "--only", "empty,fennel,sprites,rotated,text,pacing") + ",";
  const std::string runner = fs::absolute(Arg(argc, argv, "--runner", QZ_RUNNER_PATH)).string();
  const std::string fennel = fs::absolute(Arg(argc, argv, "--fennel", QZ_FENNEL_ROAD_PATH)).string();
  const std::string love = "/usr/bin/love";
  auto wanted = [&](const char* name) { return only.find(std::string(",") + name + ",") != std::string::npos; };
  if (access(runner.c_str(), X_OK) != 0 || access(love.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "needs %s and %s (the love package)\n", runner.c_str(), love.c_str());
    return 1;
  }
  // A screen larger than the windows: a window as tall as the screen would
  // be made shorter, by its title bar and frame, than the 640 x 480 asked.
  XServer server("1024x768x24");
  if (!server.running()) {
    std::fprintf(stderr, "no X server (Xvfb) could be started\n");
    return 1;
  }
  std::string root = Arg(argc, argv, "--keep", "");
  if (root.empty()) {
    char pattern[] = "/tmp/qzrt_bench_frame_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    root = pattern;
  }
  fs::create_directories(root + "/data");
  const std::vector<std::string> env = DisplayEnv(server.display(), root + "/data");
  // The title also runs on a display as large as a player's desktop.
  std::unique_ptr<XServer> desktop;
  std::vector<std::string> desktopEnv = env;
  if (wanted("fennel")) {
    desktop = std::make_unique<XServer>("1920x1080x24");
    if (!desktop->running()) {
      std::fprintf(stderr, "no second X server (Xvfb) could be started\n");
      return 1;
    }
    desktopEnv = DisplayEnv(desktop->display(), root + "/data");
  }

  // 60 frames of warm-up; the paced scenes measure `seconds` of frames.
  const int warm = 60;
  const int pacedFrames = static_cast<int>(seconds * 60);
  struct Game {
    const char* name;
    Scene scene;
    int speed;
    int frames;
  };
  // Unpaced scenes run at a room speed no frame reaches.
  const Game games[] = {{"empty", Scene::kEmpty, 60, pacedFrames},
                        {"sprites", Scene::kSprites, 1000000, frames},
                        {"rotated", Scene::kRotated, 1000000, frames},
                        {"text", Scene::kText, 1000000, frames},
                        {"pacing30", Scene::kPacing, 30, static_cast<int>(seconds * 30)},
                        {"pacing60", Scene::kPacing, 60, pacedFrames}};
  for (const Game& g : games) {
    const std::string folder = root + "/" + g.name;
    fs::create_directories(folder);
    std::vector<uint8_t> bytes;
    std::vector<mkgame::RecipeFile> files;
    std::string error;
    const int unpacedWarm = 5;
    const int w = g.speed > 60 ? unpacedWarm : warm;
    if (!mkgame::BuildFromRecipe(Recipe(g.scene, g.speed, w, g.frames), folder, bytes, files, error) ||
        !mkgame::WriteFile(folder + "/game.win", bytes)) {
      std::fprintf(stderr, "%s: %s\n", g.name, error.c_str());
      return 1;
    }
    if (g.scene != Scene::kPacing && !WriteLove(folder + "/love", g.scene, g.speed == 60, w, g.frames)) return 1;
  }

  Sides empty, sprites, rotated, text;
  std::vector<double> fennelShare, fennelSqueezed;
  struct PacedRuns {
    std::vector<double> within, p99, withinStep, p99Step;
  } paced30, paced60;
  std::vector<std::string> extra;
  {
    std::istringstream words(Arg(argc, argv, "--args", ""));
    for (std::string w; words >> w;) extra.push_back(w);
  }
  auto runOurs = [&](const char* name) {
    std::vector<std::string> args{runner, "-game", "game.win"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(args, root + "/" + name, env);
  };
  auto runLove = [&](const char* name) {
    return std::make_unique<Child>(std::vector<std::string>{love, "."}, root + "/" + name + "/love", env);
  };
  std::printf("runs: %d; paced scenes: %.0f s after 1 s; unpaced scenes: %d frames after 5; display %s\n", runs,
              seconds, frames, server.display().c_str());
  std::fflush(stdout);
  for (int r = 0; r < runs; ++r) {
    // Each side goes first in every other run, so both see the machine alike.
    const bool loveFirst = r % 2 == 1;
    auto both = [&](const char* name, Sides* s, auto measure) {
      for (int side = 0; side < 2; ++side) {
        const bool isLove = (side == 0) == loveFirst;
        auto child = isLove ? runLove(name) : runOurs(name);
        (isLove ? s->love : s->ours).push_back(measure(*child));
      }
    };
    if (wanted("empty")) both("empty", &empty, [&](Child& c) { return CpuPerFrame(c, pacedFrames); });
    if (wanted("fennel")) {
      // The desktop-sized display first, then the bench's own.
      for (int d = 0; d < 2; ++d) {
        std::vector<std::string> args{fennel};
        args.insert(args.end(), extra.begin(), extra.end());
        Child game(args, fs::path(fennel).parent_path().string(), d == 0 ? desktopEnv : env);
        usleep(2000000);
        const double c0 = game.CpuSeconds(), t0 = Seconds(CLOCK_MONOTONIC);
        usleep(static_cast<useconds_t>(seconds * 1e6));
        const double c1 = game.CpuSeconds(), t1 = Seconds(CLOCK_MONOTONIC);
        (d == 0 ? fennelShare : fennelSqueezed).push_back(c0 < 0 || c1 < 0 ? -1.0 : 100.0 * (c1 - c0) / (t1 - t0));
      }
    }
    if (wanted("sprites")) both("sprites", &sprites, [&](Child& c) { return TimePerFrame(c, frames); });
    if (wanted("rotated")) both("rotated", &rotated, [&](Child& c) { return TimePerFrame(c, frames); });
    if (wanted("text")) both("text", &text, [&](Child& c) { return TimePerFrame(c, frames); });
    if (wanted("pacing")) {
      for (const int speed : {30, 60}) {
        auto child = runOurs(speed == 30 ? "pacing30" : "pacing60");
        const Pacing p = MeasurePacing(*child, speed, warm, speed == 30 ? static_cast<int>(seconds * 30) : pacedFrames);
        PacedRuns& runs = speed == 30 ? paced30 : paced60;
        runs.within.push_back(p.within);
        runs.p99.push_back(p.p99);
        runs.withinStep.push_back(p.withinStep);
        runs.p99Step.push_back(p.p99Step);
      }
    }
    std::fprintf(stderr, "run %d of %d done\n", r + 1, runs);
  }

  std::printf("%-40s %10s %10s %10s  %s\n", "medians", "ours", "LOVE", "ours/LOVE", "goal");
  if (wanted("empty")) Row("empty room at 60 fps, CPU ms/frame", empty, "ratio <= 1");
  if (wanted("sprites")) Row("10,000 sprites, ms/frame", sprites, "ratio <= 1");
  if (wanted("rotated")) Row("10,000 sprites rotated+scaled, ms/frame", rotated, "ratio <= 1");
  if (wanted("text")) Row("10,000 glyphs of text, ms/frame", text, "ratio <= 0.65");
  if (wanted("fennel")) {
    std::printf("%-40s %9.1f%%  %32s\n", "Fennel Road title, share of a core", Median(fennelShare), "< 25%");
    std::printf("%-40s %9.1f%%\n", "the same squeezed into 1024 x 768", Median(fennelSqueezed));
  }
  if (wanted("pacing")) {
    for (const int speed : {30, 60}) {
      const PacedRuns& runs = speed == 30 ? paced30 : paced60;
      std::printf("pacing at %d: starts within 1 ms %*s %9.1f%%  p99 %.2f ms %19s\n", speed, 8, "of schedule",
                  Median(runs.within), Median(runs.p99), ">= 99%");
      std::printf("pacing at %d: starts within 1 ms %*s %9.1f%%  p99 %.2f ms\n", speed, 8, "of last+1", Median(runs.withinStep),
                  Median(runs.p99Step));
    }
  }
  if (Arg(argc, argv, "--keep", "").empty()) fs::remove_all(root);
  return 0;
}
