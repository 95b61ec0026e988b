// The room pass of a frame on a real device (off-screen): the order of the
// draw events, which instances draw, the room colour, views with their ports
// and following, the GUI pass in window pixels, 3D depths and the screen size
// a room asks for.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "gfx/gui.h"
#include "io/gui_size.h"
#include "gfx/matrix.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "draw/room_draw.h"
#include "gfx/view.h"
#include "gfx/view_map.h"
#include "gfx/window.h"
#include "gfx/display.h"
#include "support/native_events.h"
#include "support/world_fixture.h"
#include "unit/gfx/gfx_fixture.h"
#include "platform/gl_device.h"
#include "world/run_state.h"

namespace {

constexpr int kWidth = TestDevice::kWidth;
constexpr int kHeight = TestDevice::kHeight;
constexpr uint32_t kRoomDrawRed = 0x0000FF;  // script colours
constexpr uint32_t kRoomGreen = 0x00FF00;
constexpr uint32_t kRoomDrawBlue = 0xFF0000;

std::vector<std::string> g_log;

template <int Subtype>
void Record(CInstance* self, CInstance*) {
  g_log.push_back(std::to_string(Subtype) + " " + self->object->name + " " + std::to_string(self->id));
}

// What the instance's draw event saw: the view, its viewport and the depth.
struct Seen {
  int view, x, y, width, height;
  float depth;
};
std::vector<Seen> g_seen;

void Look(CInstance*, CInstance*) {
  Seen s{};
  s.view = g_runState.currentView;
  Graphics_GetViewport(&s.x, &s.y, &s.width, &s.height);
  s.depth = Graphics_Depth;
  g_seen.push_back(s);
}

// Takes its instance out of the room's list, as an instance change may.
void Unlink(CInstance* self, CInstance*) {
  Record<DRAW_NORMAL>(self, nullptr);
  InstanceList_Remove(&g_runState.currentRoom->activeList, self);
}

// A red square over room pixels 10..20.
void DrawSquare(CInstance*, CInstance*) {
  Graphics_SetColour(kRoomDrawRed);
  Graphics_DrawRectangle(10, 10, 20, 20, false);
}

// A blue square over GUI units 0..3.
void DrawGuiSquare(CInstance*, CInstance*) {
  Graphics_SetColour(kRoomDrawBlue);
  Graphics_DrawRectangle(0, 0, 3, 3, false);
}

class RoomDrawing : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(device_.Start());
    g_log.clear();
    g_seen.clear();
    room.width = kWidth;
    room.height = kHeight;
    room.colour = kRoomGreen;
    g_runState.applicationSurface = ApplicationSurfaceState{};
    g_runState.currentView = 0;
    g_runState.pendingRoomCode = kRoomCodeNone;
    GuiSize_Reset();
    ViewMap_Reset();
    Graphics_SetAlpha(1.0f);
  }
  void TearDown() override {
    D3D_SetMode(false);
    GuiSize_Reset();
    device_.Stop();
    WorldFixture::TearDown();
  }

  // An object with the code as its event (type draw).
  CObject* Painter(int32_t index, const char* name, int32_t depth, std::vector<std::pair<int, NativeEventFunction>> events) {
    CObject* object = AddObject(index, name, depth);
    for (const auto& [subtype, fn] : events) NativeEvents::Give(object, EVENT_DRAW, subtype, native_.Add(fn));
    return object;
  }

  RoomView& View(int n, float x, float y, float w, float h, int px, int py, int pw, int ph) {
    RoomView& v = room.views[n];
    v.visible = 1;
    v.xview = x;
    v.yview = y;
    v.wview = w;
    v.hview = h;
    v.xport = px;
    v.yport = py;
    v.wport = pw;
    v.hport = ph;
    return v;
  }

  TestDevice device_;
  NativeEvents native_;
};

// Pixels of the colour (RGB as read back) inside the box and nowhere else in it.
::testing::AssertionResult Covers(const Image& image, uint32_t rgb, int left, int top, int right, int bottom) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool inside = x >= left && x <= right && y >= top && y <= bottom;
      if ((image.Rgb(x, y) == rgb) != inside) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << image.Rgb(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(RoomDrawing, EventsRunInTheirOrderDeepestInstanceFirst) {
  const std::vector<std::pair<int, NativeEventFunction>> all = {
      {DRAW_NORMAL, Record<DRAW_NORMAL>},     {DRAW_GUI, Record<DRAW_GUI>},
      {DRAW_BEGIN, Record<DRAW_BEGIN>},       {DRAW_END, Record<DRAW_END>},
      {DRAW_GUI_BEGIN, Record<DRAW_GUI_BEGIN>}, {DRAW_GUI_END, Record<DRAW_GUI_END>},
      {DRAW_PRE, Record<DRAW_PRE>},           {DRAW_POST, Record<DRAW_POST>}};
  Painter(0, "near", -5, all);
  Painter(1, "far", 10, all);
  AddInstance(100001, 0);
  AddInstance(100002, 1);
  DrawRoom();
  std::vector<std::string> expected;
  for (const int subtype : {76, 72, 0, 73, 77, 74, 64, 75}) {
    expected.push_back(std::to_string(subtype) + " far 100002");
    expected.push_back(std::to_string(subtype) + " near 100001");
  }
  EXPECT_EQ(g_log, expected);
}

TEST_F(RoomDrawing, HiddenAndDoomedInstancesDoNotDrawAndLaterOnesOfADepthGoFirst) {
  Painter(0, "p", 0, {{DRAW_NORMAL, Record<DRAW_NORMAL>}, {DRAW_GUI, Record<DRAW_GUI>}});
  AddInstance(100001, 0);
  AddInstance(100002, 0)->visible = 0;
  AddInstance(100003, 0)->markedForDestruction = 1;
  AddInstance(100004, 0)->deactivated = 1;
  AddInstance(100005, 0);
  DrawRoom();
  EXPECT_EQ(g_log, (std::vector<std::string>{"0 p 100005", "0 p 100001", "64 p 100005", "64 p 100001"}));
}

TEST_F(RoomDrawing, ADrawEventMayUnlinkItsOwnInstance) {
  Painter(0, "p", 0, {{DRAW_NORMAL, Unlink}});
  AddInstance(100001, 0);
  AddInstance(100002, 0);
  AddInstance(100003, 0);
  DrawRoom();
  EXPECT_EQ(g_log, (std::vector<std::string>{"0 p 100003", "0 p 100002", "0 p 100001"}));
  EXPECT_EQ(room.activeList.count, 0);
}

TEST_F(RoomDrawing, RoomColourClearsUnlessHidden) {
  Painter(0, "p", 0, {{DRAW_NORMAL, DrawSquare}});
  AddInstance(100001, 0);
  Graphics_Clear(0xFF000000);
  DrawRoom();
  EXPECT_TRUE(Covers(device_.ReadScreen(), 0xFF0000, 10, 10, 20, 20));
  EXPECT_EQ(device_.ReadScreen().Rgb(40, 40), 0x00FF00u);

  // Straight into the back buffer, which keeps what it held.
  g_runState.applicationSurface.enabled = false;
  room.showColour = 0;
  Graphics_Clear(0xFF000000 | kRoomDrawBlue);
  DrawRoom();
  EXPECT_EQ(device_.ReadScreen().Rgb(40, 40), 0x0000FFu);
}

// The application surface over the whole window, one texel to a pixel, with
// nothing that changes its pixels reaches the back buffer as a copy, which is
// no draw call; filtering, a write mask or a world transform make it a draw.
// The room's pixels arrive either way.
TEST_F(RoomDrawing, TheApplicationSurfaceIsCopiedWhenNothingChangesItsPixels) {
  Painter(0, "p", 0, {{DRAW_NORMAL, DrawSquare}});
  AddInstance(100001, 0);
  struct Case {
    const char* what;
    void (*set)();
    void (*reset)();
    bool copied;
  };
  const Case cases[] = {
      {"as it is", [] {}, [] {}, true},
      {"filtered", [] { Graphics_SetInterpolation(true); }, [] { Graphics_SetInterpolation(false); }, false},
      {"without alpha writes", [] { Graphics_SetColourWriteEnable(true, true, true, false); },
       [] { Graphics_SetColourWriteEnable(true, true, true, true); }, false},
      {"moved by the world matrix",
       [] {
         float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1};
         Graphics_SetMatrix(MATRIX_WORLD, m);
       },
       [] {
         const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
         Graphics_SetMatrix(MATRIX_WORLD, m);
       },
       false},
  };
  // A frame first, so the surface exists before the draws are counted.
  DrawRoom();
  uint64_t plain = 0;
  for (const Case& c : cases) {
    c.set();
    Device_ResetStats();
    DrawRoom();
    const uint64_t draws = Device_GetStats().drawCalls;
    c.reset();
    if (c.copied) {
      plain = draws;
      const Image image = device_.ReadBackBuffer();
      EXPECT_EQ(image.Rgb(15, 15), 0xFF0000u) << c.what;
      EXPECT_EQ(image.Rgb(40, 40), 0x00FF00u) << c.what;
      EXPECT_EQ(image.Rgb(21, 15), 0x00FF00u) << c.what;
    } else {
      EXPECT_EQ(draws, plain + 1) << c.what;
    }
  }
}

// A room that clears the display draws into the application surface, and the
// back buffer is cleared to the window's colour before the surface is shown.
// Where the surface then covers every pixel with its own, that clear's colour
// is left out (one clear of a colour target a frame, the room's); a post-draw
// event, a surface drawn letterboxed, a write mask that keeps some of what
// was there, or a surface not drawn at all keep it. The screen is the same.
void DrawPostNothing(CInstance*, CInstance*) {}
CInstance* g_post = nullptr;

TEST_F(RoomDrawing, TheBackBufferKeepsItsColourClearOnlyWhereTheShownSurfaceLeavesItSeen) {
  Painter(0, "p", 0, {{DRAW_NORMAL, DrawSquare}});
  Painter(1, "post", 0, {{DRAW_POST, DrawPostNothing}});
  AddInstance(100001, 0);
  g_post = AddInstance(100002, 1);
  g_post->visible = false;
  room.clearDisplay = 1;
  const uint32_t windowColour = Window_GetColour();
  const bool keepAspect = g_display.keepAspect;
  Window_SetColour(kRoomDrawBlue);
  struct Case {
    const char* what;
    void (*set)();
    void (*reset)();
    uint64_t colourClears;
  };
  const Case cases[] = {
      {"covered whole", [] {}, [] {}, 1},
      {"a post-draw event", [] { g_post->visible = true; }, [] { g_post->visible = false; }, 2},
      {"letterboxed",
       [] {
         g_display.keepAspect = true;
         ApplicationSurfaceState& app = g_runState.applicationSurface;
         app.requestedWidth = kWidth / 2;
         app.requestedHeight = kHeight;
         app.resizePending = true;
       },
       [] {
         g_display.keepAspect = false;
         ApplicationSurfaceState& app = g_runState.applicationSurface;
         app.requestedWidth = kWidth;
         app.requestedHeight = kHeight;
         app.resizePending = true;
       },
       2},
      {"without alpha writes", [] { Graphics_SetColourWriteEnable(true, true, true, false); },
       [] { Graphics_SetColourWriteEnable(true, true, true, true); }, 2},
      {"not shown", [] { g_runState.applicationSurface.drawEnabled = false; },
       [] { g_runState.applicationSurface.drawEnabled = true; }, 2},
  };
  for (const Case& c : cases) {
    c.set();
    DrawRoom();  // the surface takes its size
    Device_ResetStats();
    DrawRoom();
    const uint64_t colourClears = Device_GetStats().targetClears;
    const Image image = device_.ReadBackBuffer();
    const bool shown = g_runState.applicationSurface.drawEnabled;
    const bool letterboxed = g_display.keepAspect;
    c.reset();
    DrawRoom();
    EXPECT_EQ(colourClears, c.colourClears) << c.what;
    if (!shown) {
      EXPECT_EQ(image.Rgb(40, 40), 0x0000FFu) << c.what;
    } else if (letterboxed) {
      // The surface, half as wide, in the middle of the window.
      EXPECT_EQ(image.Rgb(4, 40), 0x0000FFu) << c.what;
      EXPECT_EQ(image.Rgb(60, 40), 0x0000FFu) << c.what;
      EXPECT_EQ(image.Rgb(20, 40), 0x00FF00u) << c.what;
    } else {
      EXPECT_EQ(image.Rgb(15, 15), 0xFF0000u) << c.what;
      EXPECT_EQ(image.Rgb(40, 40), 0x00FF00u) << c.what;
    }
  }
  Window_SetColour(windowColour);
  g_display.keepAspect = keepAspect;
}

TEST_F(RoomDrawing, ViewMagnifiesTheRoomButNotTheGui) {
  Painter(0, "p", 0, {{DRAW_NORMAL, DrawSquare}, {DRAW_GUI, DrawGuiSquare}});
  AddInstance(100001, 0);
  room.viewsEnabled = 1;
  View(0, 0, 0, 32, 32, 0, 0, kWidth, kHeight);
  DrawRoom();
  // The room in the application surface, the GUI only over it in the window.
  EXPECT_TRUE(Covers(device_.ReadScreen(), 0xFF0000, 20, 20, 41, 41));
  const Image image = device_.ReadBackBuffer();
  EXPECT_EQ(image.Rgb(30, 30), 0xFF0000u);
  EXPECT_TRUE(Covers(image, 0x0000FF, 0, 0, 3, 3));
}

TEST_F(RoomDrawing, EachViewDrawsThroughItsPortScaledToTheScreen) {
  Painter(0, "p", 0, {{DRAW_NORMAL, Look}, {DRAW_GUI, Look}});
  AddInstance(100001, 0);
  room.viewsEnabled = 1;
  // Ports 32 x 16 in all, shown on a 64 x 64 screen: scale 2 x 4.
  View(1, 0, 0, 16, 16, 0, 0, 16, 16);
  View(3, 16, 0, 16, 16, 16, 0, 16, 16);
  DrawRoom();
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].view, 1);
  EXPECT_EQ((std::vector<int>{g_seen[0].x, g_seen[0].y, g_seen[0].width, g_seen[0].height}),
            (std::vector<int>{0, 0, 32, 64}));
  EXPECT_EQ(g_seen[1].view, 3);
  EXPECT_EQ((std::vector<int>{g_seen[1].x, g_seen[1].y, g_seen[1].width, g_seen[1].height}),
            (std::vector<int>{32, 0, 32, 64}));
  // The GUI draws over the whole back buffer, and view_current is 0 again.
  EXPECT_EQ((std::vector<int>{g_seen[2].x, g_seen[2].y, g_seen[2].width, g_seen[2].height}),
            (std::vector<int>{0, 0, kWidth, kHeight}));
  EXPECT_EQ(g_runState.currentView, 0);
  EXPECT_FLOAT_EQ(View_GetScaleX(), 2.0f);
  EXPECT_FLOAT_EQ(View_GetScaleY(), 4.0f);
  const ViewMapRecord* record = ViewMap_Get(3);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->set, 1);
  EXPECT_FLOAT_EQ(record->portX, 16.0f);
  EXPECT_FLOAT_EQ(record->viewX, 16.0f);
  EXPECT_EQ(ViewMap_Get(0)->set, 0);
}

TEST_F(RoomDrawing, DepthsIn3DModeStopAtTheNearestDrawDepth) {
  Painter(0, "deep", 20000, {{DRAW_NORMAL, Look}});
  Painter(1, "near", -20000, {{DRAW_NORMAL, Look}});
  AddInstance(100001, 0);
  AddInstance(100002, 1);
  D3D_SetMode(true);
  DrawRoom();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_FLOAT_EQ(g_seen[0].depth, 11000.0f);
  EXPECT_FLOAT_EQ(g_seen[1].depth, -16000.0f);
  EXPECT_TRUE(Graphics_3DMode);

  g_seen.clear();
  D3D_SetMode(false);
  DrawRoom();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_FLOAT_EQ(g_seen[0].depth, 0.0f);
}

TEST_F(RoomDrawing, GuiSizeScalesGuiUnitsToThePixels) {
  Painter(0, "p", 0, {{DRAW_GUI, DrawGuiSquare}});
  AddInstance(100001, 0);
  g_guiSize.width = kWidth / 2;
  g_guiSize.height = kHeight / 2;
  DrawRoom();
  EXPECT_TRUE(Covers(device_.ReadBackBuffer(), 0x0000FF, 0, 0, 7, 7));
  GUI_SetDrawing(true);
  GUI_SetProjection();
  GUI_SetDrawing(false);
  const ViewBounds& b = Graphics_VisibleBounds();
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{0, 0, 32, 32}));
}

// View following, one axis at a time: the object's position, the view, its
// border and speed, and the room's width give the view's new x.
struct FollowCase {
  const char* what;
  float objectX;
  float viewX;
  float viewWidth;
  int border;
  int speed;
  int roomWidth;
  float expected;
};

class ViewFollowing : public RoomDrawing, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(ViewFollowing, MovesTheViewX) {
  const FollowCase& c = GetParam();
  AddObject(0, "target");
  AddInstance(100001, 0, c.objectX, 10.0f);
  room.viewsEnabled = 1;
  room.width = c.roomWidth;
  room.height = 1000;
  RoomView& v = View(0, c.viewX, 0, c.viewWidth, 100, 0, 0, kWidth, kHeight);
  v.hborder = c.border;
  v.hspeed = c.speed;
  v.object = 0;
  View_UpdateAll();
  EXPECT_FLOAT_EQ(v.xview, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewFollowing,
    ::testing::Values(FollowCase{"inside the border: no move", 150, 100, 100, 10, -1, 1000, 100},
                      FollowCase{"past the right border", 250, 100, 100, 10, -1, 1000, 160},
                      FollowCase{"past the left border", 50.7f, 100, 100, 10, -1, 1000, 40},
                      FollowCase{"border of half the width or more centres", 300, 0, 100, 64, -1, 1000, 250},
                      FollowCase{"kept within the room", 995, 100, 100, 10, -1, 1000, 900},
                      FollowCase{"room narrower than the view", 100, 0, 320, 32, -1, 200, -120},
                      FollowCase{"speed limits the move", 250, 100, 100, 10, 5, 1000, 105},
                      FollowCase{"speed 0 holds the view", 250, 100, 100, 10, 0, 1000, 100}),
    [](const ::testing::TestParamInfo<FollowCase>& info) {
      // The description in camel case.
      std::string name;
      bool upper = true;
      for (const char* c = info.param.what; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
          upper = true;
        } else {
          name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
          upper = false;
        }
      }
      return name;
    });

TEST_F(RoomDrawing, ViewFollowsAnInstanceByIdAndSkipsDoomedOnes) {
  AddObject(0, "target");
  CInstance* first = AddInstance(100001, 0, 500, 500);
  AddInstance(100002, 0, 300, 300);
  room.viewsEnabled = 1;
  room.width = room.height = 1000;
  RoomView& v = View(0, 0, 0, 100, 100, 0, 0, kWidth, kHeight);
  v.hborder = v.vborder = 64;
  v.object = 100002;
  View_UpdateAll();
  EXPECT_FLOAT_EQ(v.xview, 250);
  EXPECT_FLOAT_EQ(v.yview, 250);
  // By object: the first instance of the object that is not being destroyed.
  first->markedForDestruction = 1;
  v.object = 0;
  v.xview = v.yview = 0;
  View_UpdateAll();
  EXPECT_FLOAT_EQ(v.xview, 250);
  v.object = 100001;
  View_UpdateAll();
  EXPECT_FLOAT_EQ(v.xview, 250);
}

TEST_F(RoomDrawing, ScreenSizeIsTheUnionOfThePortsOrTheRoom) {
  struct Case {
    bool views;
    std::vector<std::vector<int>> ports;  // x, y, width, height
    int width, height;
  };
  const Case cases[] = {
      {false, {}, 40, 30},
      {true, {{0, 0, 20, 10}, {20, 0, 12, 30}}, 32, 30},
      {true, {{0, 0, 4, 4}}, 8, 8},
      {true, {}, 8, 8},
  };
  for (const Case& c : cases) {
    for (RoomView& v : room.views) v = RoomView{};
    room.width = 40;
    room.height = 30;
    room.viewsEnabled = c.views;
    for (size_t i = 0; i < c.ports.size(); ++i) {
      const std::vector<int>& p = c.ports[i];
      View(static_cast<int>(i), 0, 0, 10, 10, p[0], p[1], p[2], p[3]);
    }
    Graphics_SetScreenSize(kWidth, kHeight);
    g_mainWindow.gameWidth = kWidth;
    g_mainWindow.gameHeight = kHeight;
    Window_SizeForRoom();
    int w = 0, h = 0;
    Graphics_GetScreenSize(&w, &h);
    EXPECT_EQ(w, c.width) << c.views << " " << c.ports.size();
    EXPECT_EQ(h, c.height) << c.views << " " << c.ports.size();
  }
}

}  // namespace
