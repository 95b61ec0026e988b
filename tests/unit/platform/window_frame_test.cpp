// A frame may be drawn straight into the window only where the window's back
// buffer still holds it after the swap: as the driver's buffer age tells it,
// else for the software renderers that keep it; and never off-screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gl_device.h"

namespace {

TEST(WindowFrame, TheBackBufferAgeDecidesWhereTheDriverTellsIt) {
  struct Case {
    int age;
    std::string_view renderer;
    bool kept;
  };
  for (const Case& c : {
           Case{1, "AMD Radeon RX 6600 (radeonsi, navi23)", true},
           Case{1, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
           // Undefined (no swap yet, or a driver that discards it), or an
           // older frame of buffers taken in turn: the driver's answer
           // stands, a software renderer's too.
           Case{0, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
           Case{2, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
           Case{3, "NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
           // The driver cannot tell: only the software rasterisers keep it.
           Case{-1, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
           Case{-1, "softpipe", true},
           Case{-1, "NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
           Case{-1, "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits))", false},
           Case{-1, "", false},
       }) {
    EXPECT_EQ(Device_KeepsLastFrame(c.age, c.renderer), c.kept) << c.age << " " << c.renderer;
  }
}

// Sets or removes environment variables for one test and gives back what
// was there.
class EnvironmentFor {
 public:
  EnvironmentFor(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr, old ? old : ""});
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~EnvironmentFor() {
    for (const Saved& s : saved_) {
      if (s.had) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST(WindowFrame, AnOffScreenDeviceNeverDrawsIntoTheWindow) {
  const EnvironmentFor env{{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"WAYLAND_DISPLAY", nullptr}, {"DISPLAY", nullptr}};
  Device_Release();
  DeviceCreateParams p;
  p.width = 16;
  p.height = 16;
  ASSERT_TRUE(Device_Create(p));
  EXPECT_FALSE(Device_WindowKeepsLastFrame());
  EXPECT_FALSE(Device_DrawIntoWindow(true));
  EXPECT_FALSE(Device_DrawsIntoWindow());
  Device_Release();
}

}  // namespace
