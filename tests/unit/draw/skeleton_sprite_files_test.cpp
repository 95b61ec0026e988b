// A skeleton sprite read from files: its atlas names the page image, and the
// page is read as any file the game names, from the game's folder and never
// from beyond it (through a name that climbs out, or a link that leads out).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw/skeleton_sprite.h"
#include "support/error_capture.h"
#include "support/game_folder.h"
#include "support/image_files.h"
#include "support/skeleton_fixture.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

class SkeletonSpriteFiles : public GameFolderTest {
 protected:
  void SetUp() override {
    // The device's start sets the game's header and settings afresh: the
    // game's folder comes after it.
    ASSERT_TRUE(device_.Start());
    GameFolderTest::SetUp();
  }
  void TearDown() override {
    GameFolderTest::TearDown();
    device_.Stop();
  }

  TestDevice device_;
};

TEST_F(SkeletonSpriteFiles, APageIsReadOnlyFromTheGameFolder) {
  TempFolder outside;
  const std::vector<uint32_t> red(static_cast<size_t>(skeleton_fixture::kPageWidth) * skeleton_fixture::kPageHeight,
                                  0xFFFF0000);
  const std::vector<uint8_t> png = ImageFile_PngArgb(skeleton_fixture::kPageWidth, skeleton_fixture::kPageHeight, red);
  ImageFile_Write(game_ / "hero.png", png);
  ImageFile_Write(outside / "hero.png", png);
  ASSERT_EQ(symlink(outside.path().c_str(), (game_ / "pages").c_str()), 0);
  const std::string climb = "../" + outside.path().substr(outside.path().find_last_of('/') + 1) + "/hero.png";
  ImageFile_Write(game_ / "hero.json", std::vector<uint8_t>(skeleton_fixture::kJson,
                                                           skeleton_fixture::kJson + std::strlen(skeleton_fixture::kJson)));
  const std::string atlas = skeleton_fixture::kAtlas;
  const size_t page = atlas.find("hero.png");
  ASSERT_NE(page, std::string::npos);
  // The atlas gives the page's size; a page not read has no texture.
  const struct {
    std::string page;
    bool read;
  } cases[] = {{"hero.png", true}, {"pages/hero.png", false}, {climb, false}};
  for (const auto& c : cases) {
    std::string text = atlas;
    text.replace(page, std::strlen("hero.png"), c.page);
    ImageFile_Write(game_ / "hero.atlas", std::vector<uint8_t>(text.begin(), text.end()));
    ErrorCapture capture;
    SkeletonSpriteData data;
    EXPECT_TRUE(data.LoadFromFile((game_ / "hero.json").c_str())) << c.page << ": " << capture.Take();
    ASSERT_EQ(data.atlas.pages.size(), 1u) << c.page;
    EXPECT_EQ(data.atlas.pages[0].texture >= 0, c.read) << c.page;
  }
}

}  // namespace
