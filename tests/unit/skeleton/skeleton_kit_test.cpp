// The skeleton kit on its own: atlas and skeleton JSON readers with their
// reference checks, posing, animation tracks and mixing, and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "skeleton/animation_state.h"
#include "skeleton/atlas.h"
#include "skeleton/bounds.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"
#include "support/skeleton_fixture.h"

namespace {

using namespace skel;

// The kit without a host: pages get no textures, files cannot be read.
class SkeletonKitTest : public ::testing::Test {
 protected:
  // The host is shared by the whole process, so the old one is kept and an empty one put in its
  // place before the atlas is read. A failed ASSERT here keeps the test body from running on an
  // atlas that isn't there.
  void SetUp() override {
    saved_ = GetHost();
    GetHost() = Host{};
    std::string error;
    ASSERT_TRUE(Atlas_Read(skeleton_fixture::kAtlas, std::strlen(skeleton_fixture::kAtlas), "", &atlas_, &error))
        << error;
  }
  // Puts the old host back, so that tests of other suites in the same process don't run with the
  // empty one.
  void TearDown() override { GetHost() = saved_; }

  // Reads a fresh copy of the fixture for each caller, resolved against atlas_, so SetUp must have
  // run. A failure is noted with EXPECT because ASSERT can't be used in a function that returns a
  // value. The result is shared because a Skeleton and an AnimationStateData are both built on the
  // same data.
  std::shared_ptr<SkeletonData> ReadFixture() {
    auto data = std::make_shared<SkeletonData>();
    std::string error;
    EXPECT_TRUE(SkeletonJson_Read(skeleton_fixture::kJson, std::strlen(skeleton_fixture::kJson), atlas_, data.get(),
                                  &error))
        << error;
    return data;
  }

  // The host found by SetUp, held for TearDown.
  Host saved_;
  Atlas atlas_;
};

// Swaps the first occurrence of a text. A text that isn't found fails the test, since the
// unchanged JSON would otherwise be read as if it had been damaged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Texture coordinates are pixels divided by the page's size, 64 by 32 here. The sword starts at x
// 16 and is 8 wide, so u is 16 / 64 = 0.25 and u2 is 24 / 64 = 0.375. It takes the full height of
// 32, so v runs from 0 to 1.
TEST_F(SkeletonKitTest, AtlasReadsPagesAndRegionsWithTheirTextureCoordinates) {
  ASSERT_EQ(atlas_.pages.size(), 1u);
  EXPECT_EQ(atlas_.pages[0].name, "hero.png");
  EXPECT_EQ(atlas_.pages[0].width, 64);
  EXPECT_EQ(atlas_.pages[0].height, 32);
  EXPECT_EQ(atlas_.pages[0].format, "RGBA8888");
  ASSERT_EQ(atlas_.regions.size(), 3u);
  const AtlasRegion* sword = atlas_.FindRegion("sword");
  ASSERT_NE(sword, nullptr);
  EXPECT_EQ(sword->x, 16);
  EXPECT_EQ(sword->width, 8);
  EXPECT_EQ(sword->height, 32);
  EXPECT_FLOAT_EQ(sword->u, 0.25f);
  EXPECT_FLOAT_EQ(sword->u2, 0.375f);
  EXPECT_FLOAT_EQ(sword->v, 0.0f);
  EXPECT_FLOAT_EQ(sword->v2, 1.0f);
  // An unknown name gives null, not an error.
  EXPECT_EQ(atlas_.FindRegion("missing"), nullptr);
}

// An empty line ends a page, and the next line names a new one. Regions of all pages share one
// list and carry the index of their page, so "b" has page 1.
TEST_F(SkeletonKitTest, AtlasWithTwoPagesAndAMissingOrigUsesTheSize) {
  const char* text = "\np1.png\nsize: 8,8\na\n  xy: 0, 0\n  size: 4, 2\n\np2.png\nsize: 16, 16\nb\n  rotate: true\n"
                     "  xy: 2, 4\n  size: 4, 8\n";
  Atlas atlas;
  std::string error;
  ASSERT_TRUE(Atlas_Read(text, std::strlen(text), "", &atlas, &error)) << error;
  ASSERT_EQ(atlas.pages.size(), 2u);
  ASSERT_EQ(atlas.regions.size(), 2u);
  // Region "a" gives no original size, so its packed width of 4 is used.
  EXPECT_EQ(atlas.regions[0].originalWidth, 4);
  EXPECT_EQ(atlas.regions[1].page, 1);
  EXPECT_TRUE(atlas.regions[1].rotate);
  // A turned region spans its height across the page.
  EXPECT_FLOAT_EQ(atlas.regions[1].u2, (2.0f + 8.0f) / 16.0f);
  // For a turned region the width of 4 runs down the page: from y 4 to 8, and 8 / 16 = 0.5.
  EXPECT_FLOAT_EQ(atlas.regions[1].v2, (4.0f + 4.0f) / 16.0f);
}

// Each text breaks one rule, and the message has to contain the given words, so a text refused for
// another reason fails too. A region at x 4 with width 5 ends at 9 on a page of 8. A page without
// a size is refused once a region follows, as its coordinates couldn't be divided by anything.
TEST_F(SkeletonKitTest, AtlasRefusesBadText) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "no page"},
      {"\np.png\nsize: 0,8\n", "bad page size"},
      {"\np.png\nsize: 8\n", "bad page size"},
      {"\np.png\nsize: 8,8\nbogus: 1\n", "unknown page key"},
      {"\np.png\nformat: RGBA8888\nr\n  xy: 0, 0\n  size: 1, 1\n", "has no size"},
      {"\np.png\nsize: 8,8\nr\n  xy: 4, 4\n  size: 5, 1\n", "outside its page"},
      {"\np.png\nsize: 8,8\nr\n  xy: -1, 0\n  size: 1, 1\n", "bad value"},
      {"\np.png\nsize: 8,8\nr\n  size: 1, 1\n", "needs xy and size"},
      {"\np.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 1, 1\n  rotate: maybe\n", "bad value"},
      {"\np.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 99999999999, 1\n", "bad value"},
      {"\np.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 1, 1\n  colour: red\n", "unknown region key"},
      {"\n  indented\n", "outside a region"},
  };
  for (const auto& c : cases) {
    Atlas atlas;
    std::string error;
    EXPECT_FALSE(Atlas_Read(c.text, std::strlen(c.text), "", &atlas, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave " << error;
  }
}

// The file's order matters because bones, slots and skins refer to each other by index: the
// torso's parent 0 is the root, and the slot "body" hangs on bone 1.
TEST_F(SkeletonKitTest, JsonReadsBonesSlotsSkinsAndAnimationsInTheFilesOrder) {
  const auto data = ReadFixture();
  ASSERT_EQ(data->bones.size(), 3u);
  EXPECT_EQ(data->bones[1].name, "torso");
  EXPECT_EQ(data->bones[1].parent, 0);
  EXPECT_EQ(data->bones[2].parent, 1);
  EXPECT_FLOAT_EQ(data->bones[1].y, 20.0f);
  EXPECT_FLOAT_EQ(data->bones[2].scaleX, 1.0f);
  EXPECT_EQ(data->root, 0);
  ASSERT_EQ(data->slots.size(), 4u);
  EXPECT_EQ(data->slots[1].name, "body");
  EXPECT_EQ(data->slots[1].bone, 1);
  EXPECT_EQ(data->slots[3].attachment, "hitbox");
  ASSERT_EQ(data->skins.size(), 2u);
  EXPECT_EQ(data->skins[0].name, "default");
  EXPECT_EQ(data->skins[1].name, "red");
  EXPECT_EQ(data->defaultSkin, 0);
  ASSERT_EQ(data->animations.size(), 2u);
  EXPECT_EQ(data->animations[0].name, "walk");
  // The duration comes from the last key: the torso's rotation ends at 1.5 s.
  EXPECT_FLOAT_EQ(data->animations[0].duration, 1.5f);
  EXPECT_EQ(data->animations[1].name, "wave");
  EXPECT_FLOAT_EQ(data->animations[1].duration, 1.0f);

  const Attachment* cape = data->skins[0].Get(0, "cape");
  ASSERT_NE(cape, nullptr);
  EXPECT_EQ(cape->kind, AttachmentKind::kMesh);
  EXPECT_EQ(cape->vertexCount, 4);
  // Mesh coordinates are mapped into the region's part of the page.
  EXPECT_FLOAT_EQ(cape->meshUVs[0], 0.5f);
  EXPECT_FLOAT_EQ(cape->meshUVs[2], 1.0f);
  const Attachment* tail = data->skins[0].Get(0, "tail");
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->kind, AttachmentKind::kSkinnedMesh);
  EXPECT_EQ(tail->vertexCount, 3);
  // An attachment is looked up by slot and name, while its path names the atlas region. The red
  // skin therefore gives the name "body" to a picture taken from the region "cape".
  const Attachment* red = data->skins[1].Get(1, "body");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->path, "cape");
  EXPECT_EQ(data->skins[0].Get(3, "hitbox")->kind, AttachmentKind::kBoundingBox);
}

// Each case damages one spot of the good fixture and names words the error must contain. Giving
// the root the parent "arm" closes a ring, since arm leads to torso and torso to root. Cutting the
// mesh's vertices to two leaves them short of its four texture coordinates. A value of 1e300 is
// valid JSON but too large for a float.
TEST_F(SkeletonKitTest, JsonRefusesBadReferencesAndShapes) {
  const std::string json = skeleton_fixture::kJson;
  const struct {
    // Must occur in the fixture exactly as written, spaces included. Where it occurs more than
    // once, only the first place is changed.
    std::string from;
    std::string to;
    const char* error;
  } cases[] = {
      {R"("parent": "torso")", R"("parent": "neck")", "parent \"neck\" not found"},
      {R"({"name": "root"})", R"({"name": "root", "parent": "arm"})", "its own ancestor"},
      {R"("bone": "arm")", R"("bone": "leg")", "bone \"leg\" not found"},
      {R"({"name": "torso", "parent": "root")", R"({"name": "root", "parent": "root")", "duplicate bone"},
      {R"("weapon": {"sword")", R"("shield": {"sword")", "slot \"shield\" not found"},
      {R"("width": 8, "height": 32)", R"("path": "axe")", "region \"axe\" not found"},
      {R"("triangles": [0, 1, 2], "hull")", R"("triangles": [0, 1, 4], "hull")", "triangle index"},
      {R"("triangles": [0, 1, 2], "hull")", R"("triangles": [0, 1], "hull")", "list of triangles"},
      {R"("vertices": [-8, -8, 8, -8, 8, 8, -8, 8])", R"("vertices": [-8, -8, 8, -8])", "differ in count"},
      {R"(1, 0, -4, -4, 1, 1, 0)", R"(1, 7, -4, -4, 1, 1, 0)", "bone index out of range"},
      {R"(2, 0, 0, 4, 0.5)", R"(3, 0, 0, 4, 0.5)", "bad bone count"},
      {R"([0, -12, 12, 0, 0, 12, -12, 0])", R"([0, -12, 12])", "three or more"},
      {R"("type": "boundingbox")", R"("type": "clipping")", "unknown type"},
      {R"("attachment": "sword"})", R"("attachment": "spear"})", "attachment \"spear\" not found"},
      {R"({"time": 0.5, "name": null})", R"({"time": 0.5, "name": "spear"})", "attachment \"spear\" not found"},
      {R"("torso": {"rotate")", R"("neck": {"rotate")", "bone \"neck\" not found"},
      {R"("weapon": {"attachment")", R"("shield": {"attachment")", "slot \"shield\" not found"},
      {R"({"time": 1.5, "angle": 90})", R"({"time": -1, "angle": 90})", "negative time"},
      {R"({"time": 1, "angle": 0})", R"({"time": 0.25, "angle": 0})", "time goes back"},
      {R"("rotate": [{"time": 0, "angle": 0}, {"time": 1.5)", R"("spin": [{"time": 0, "angle": 0}, {"time": 1.5)",
       "unknown bone timeline"},
      {R"("color": "ffffffff", )", R"("color": "fffffff", )", "rrggbbaa"},
      {R"("color": "ffffff00")", R"("color": "ffffffzz")", "rrggbbaa"},
      {R"("angle": 90})", R"("angle": "ninety"})", "not a number"},
      {R"("curve": "stepped")", R"("curve": "wobbly")", "bad curve"},
      {R"("y": 20})", R"("y": 1e300})", "out of range"},
      {R"("length": 20)", R"("length": 20,)", "bad skeleton JSON"},
  };
  for (const auto& c : cases) {
    SkeletonData data;
    std::string error;
    const std::string text = Replace(json, c.from, c.to);
    EXPECT_FALSE(SkeletonJson_Read(text.data(), text.size(), atlas_, &data, &error)) << c.to;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.to << " gave " << error;
    // A failed read leaves no partly filled data behind, even where the damage lies after the
    // bones, as in the animations.
    EXPECT_TRUE(data.bones.empty());
  }
  // Whole texts instead of damaged ones: nothing at all, a list at the top, no bones, an empty
  // bone list, a bone without a name, text after the end, and an end that is missing.
  const char* tails[] = {"", "[]", "{}", "{\"bones\": []}", "{\"bones\": [{}]}", "{\"bones\": [{\"name\": \"a\"}]} x",
                         "{\"bones\": [{\"name\": \"a\"}"};
  for (const char* t : tails) {
    SkeletonData data;
    std::string error;
    EXPECT_FALSE(SkeletonJson_Read(t, std::strlen(t), atlas_, &data, &error)) << t;
    // The wording is left open here, but a refusal must come with some message.
    EXPECT_FALSE(error.empty());
  }
}

// The hand is listed before its parent. World positions build on the parent's, so posing in list
// order would use an arm that hasn't been placed yet.
TEST_F(SkeletonKitTest, BoneParentsLaterInTheListStillComeFirstWhenPosing) {
  const char* text = R"({"bones": [{"name": "hand", "parent": "arm", "x": 5}, {"name": "arm", "y": 10}]})";
  auto data = std::make_shared<SkeletonData>();
  std::string error;
  ASSERT_TRUE(SkeletonJson_Read(text, std::strlen(text), atlas_, data.get(), &error)) << error;
  // The root is the bone without a parent, not the first in the list.
  EXPECT_EQ(data->root, 1);
  Skeleton skeleton(data);
  skeleton.UpdateWorldTransform();
  // The bones keep the file's indices even though they are posed in another order: the hand is
  // still bone 0, at the arm's (0, 10) plus its own (5, 0).
  EXPECT_FLOAT_EQ(skeleton.bones[0].worldX, 5.0f);
  EXPECT_FLOAT_EQ(skeleton.bones[0].worldY, 10.0f);
}

// Bone positions are relative to the skeleton, whose own x and y are added only when vertices are
// computed. That is why the arm is at 20 and not at 120.
TEST_F(SkeletonKitTest, PosingWithYDownAndFlipsPlacesBonesAndRegionCorners) {
  Skeleton skeleton(ReadFixture());
  skeleton.yDown = true;
  skeleton.x = 100.0f;
  skeleton.y = 50.0f;
  skeleton.UpdateWorldTransform();
  // A reference into the skeleton's bones, so each later UpdateWorldTransform shows through it.
  const Bone& arm = skeleton.bones[2];
  EXPECT_FLOAT_EQ(arm.worldX, 20.0f);
  // The setup pose has y pointing up. With yDown set, a height of 20 becomes -20.
  EXPECT_FLOAT_EQ(arm.worldY, -20.0f);
  std::vector<float> v;
  skeleton.ComputeWorldVertices(skeleton.slots[1], *skeleton.slots[1].attachment, &v);
  // Upper-left corner of the body, then bottom-right.
  EXPECT_NEAR(v[kUpperLeft * 2], 92.0f, 1e-4);
  // The body is centred on the torso, at 50 - 20 = 30 on the screen, and reaches 8 to each side:
  // 22 at the top and 38 at the bottom. Across, it is 100 - 8 = 92 to 100 + 8 = 108.
  EXPECT_NEAR(v[kUpperLeft * 2 + 1], 22.0f, 1e-4);
  EXPECT_NEAR(v[kBottomRight * 2], 108.0f, 1e-4);
  EXPECT_NEAR(v[kBottomRight * 2 + 1], 38.0f, 1e-4);

  skeleton.flipX = true;
  // Flips, like changes of rotation, take effect at the next update of the world transform and not
  // when they are set.
  skeleton.UpdateWorldTransform();
  EXPECT_FLOAT_EQ(arm.worldX, -20.0f);
  skeleton.flipY = true;  // a second flip of y undoes the screen's
  skeleton.UpdateWorldTransform();
  EXPECT_FLOAT_EQ(arm.worldY, 20.0f);

  // Turning the root turns the whole skeleton about the root, against the
  // clock on the screen: the torso above it goes to its left.
  skeleton.flipX = skeleton.flipY = false;
  // Both flips are off again, so just yDown remains. The torso's offset of 20 up turns by 90
  // degrees into 20 to the left, which gives (-20, 0).
  skeleton.Root().rotation = 90.0f;
  skeleton.UpdateWorldTransform();
  EXPECT_NEAR(skeleton.bones[1].worldX, -20.0f, 1e-4);
  EXPECT_NEAR(skeleton.bones[1].worldY, 0.0f, 1e-4);
}

// A plain mesh follows its slot's bone, while each vertex of a skinned mesh is the weighted sum of
// its positions on several bones.
TEST_F(SkeletonKitTest, MeshAndSkinnedMeshWorldVertices) {
  Skeleton skeleton(ReadFixture());
  skeleton.yDown = true;
  skeleton.UpdateWorldTransform();
  std::vector<float> v;
  skeleton.ComputeWorldVertices(skeleton.slots[0], *skeleton.slots[0].attachment, &v);
  ASSERT_EQ(v.size(), 8u);
  // The first mesh vertex is (-8, -8) with y up, which is (-8, 8) on the screen.
  EXPECT_FLOAT_EQ(v[0], -8.0f);
  EXPECT_FLOAT_EQ(v[1], 8.0f);
  // The slot is showing the cape, so the tail is fetched by name and passed in. The vertices
  // depend on the attachment given, not on the one the slot shows.
  const Attachment* tail = skeleton.GetAttachment(0, "tail");
  ASSERT_NE(tail, nullptr);
  skeleton.ComputeWorldVertices(skeleton.slots[0], *tail, &v);
  // The vector is reused, so its size has to shrink from 8 to the 3 * 2 = 6 floats of the tail.
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0], -4.0f);
  EXPECT_FLOAT_EQ(v[1], 4.0f);
  // Half on the root at (0, 4) up, half on the torso at (4, 0) from it.
  EXPECT_NEAR(v[4], 2.0f, 1e-4);
  // The root's half gives (0, 4) and the torso's half (4, 0 + 20) = (4, 20). Their mean is (2,
  // 12), or (2, -12) with y down.
  EXPECT_NEAR(v[5], -12.0f, 1e-4);
}

// Slot 1 asks for the attachment "body" under each skin, and the path shows which skin answered.
TEST_F(SkeletonKitTest, SkinsSwapTheirAttachmentsAndFallBackToTheDefault) {
  Skeleton skeleton(ReadFixture());
  ASSERT_TRUE(skeleton.SetSkinByName("default"));
  skeleton.SetSlotsToSetupPose();
  EXPECT_EQ(skeleton.slots[1].attachment->path, "body");
  ASSERT_TRUE(skeleton.SetSkinByName("red"));
  // Changing the skin swaps the attachments on show at once, without a return to the setup pose.
  EXPECT_EQ(skeleton.slots[1].attachment->path, "cape");
  skeleton.SetSlotsToSetupPose();
  // The setup pose looks names up in the current skin, so going back to it must not bring the
  // default skin's body back.
  EXPECT_EQ(skeleton.slots[1].attachment->path, "cape");
  // The red skin has no sword: the default skin's is shown.
  EXPECT_EQ(skeleton.slots[2].attachment->name, "sword");
  // An unknown skin is refused and the current one stays, which is index 1, "red".
  EXPECT_FALSE(skeleton.SetSkinByName("blue"));
  EXPECT_EQ(skeleton.SkinIndex(), 1);
}

// Update moves the time of the tracks and Apply writes the resulting pose into the skeleton, so
// the tests read bones after Apply. Lower tracks are applied first, so a later track has the last
// word on what both of them pose.
TEST_F(SkeletonKitTest, TracksPlayLoopAndLaterTracksWin) {
  auto data = ReadFixture();
  Skeleton skeleton(data);
  AnimationStateData stateData(data);
  AnimationState state(&stateData);
  ASSERT_NE(state.SetAnimation(0, data->FindAnimation("walk"), true), nullptr);
  state.Update(0.5f);
  state.Apply(&skeleton);
  // The torso turns from 0 to 90 degrees in 1.5 s, or 60 degrees a second: 30 after 0.5 s.
  EXPECT_NEAR(skeleton.bones[1].rotation, 30.0f, 1e-3);
  state.Update(1.25f);  // 1.75 s loops to 0.25 s
  state.Apply(&skeleton);
  // The looped time is 1.75 - 1.5 = 0.25 s, and 0.25 * 60 = 15 degrees.
  EXPECT_NEAR(skeleton.bones[1].rotation, 15.0f, 1e-3);

  // Without looping the last key holds.
  state.SetAnimation(0, data->FindAnimation("walk"), false);
  // Far past the end of 1.5 s, so the pose depends on the last key alone.
  state.Update(9.0f);
  state.Apply(&skeleton);
  EXPECT_NEAR(skeleton.bones[1].rotation, 90.0f, 1e-3);

  // Track 1 poses the arm and empties the weapon slot after 0.5 s; the
  // stepped key holds 0 until 0.5 s.
  skeleton.SetToSetupPose();
  // Track 0 still holds walk, so two tracks are now in use and one Update moves them both.
  state.SetAnimation(1, data->FindAnimation("wave"), true);
  EXPECT_EQ(state.TrackCount(), 2);
  EXPECT_EQ(state.GetCurrent(1)->animation->name, "wave");
  state.Update(0.25f);
  state.Apply(&skeleton);
  EXPECT_NEAR(skeleton.bones[2].rotation, 0.0f, 1e-3);
  // The movement, scale and colour have no stepped key here, so they are already a quarter of the
  // way along while the rotation stands still.
  EXPECT_NEAR(skeleton.bones[2].y, 2.5f, 1e-3);
  EXPECT_NEAR(skeleton.bones[2].scaleX, 1.25f, 1e-3);
  EXPECT_NEAR(skeleton.slots[1].colour.a, 0.75f, 1e-3);
  EXPECT_NE(skeleton.slots[2].attachment, nullptr);
  state.Update(0.5f);
  state.Apply(&skeleton);
  // Wave is at 0.25 + 0.5 = 0.75 s. That is past the stepped stretch, so the rotation moves again,
  // and past the key at 0.5 s whose attachment name is null, so the slot is empty.
  EXPECT_NEAR(skeleton.bones[2].rotation, 22.5f, 1e-3);
  EXPECT_EQ(skeleton.slots[2].attachment, nullptr);

  state.ClearTrack(1);
  EXPECT_EQ(state.GetCurrent(1), nullptr);
  // Tracks run from 0 to kMaxTracks - 1. An index outside that range is refused with null, so a
  // caller must check the result before using it.
  EXPECT_EQ(state.SetAnimation(AnimationState::kMaxTracks, data->FindAnimation("wave"), true), nullptr);
  EXPECT_EQ(state.SetAnimation(-1, data->FindAnimation("wave"), true), nullptr);
}

TEST_F(SkeletonKitTest, MixingBlendsFromTheOldAnimationForThePairsDuration) {
  auto data = ReadFixture();
  Skeleton skeleton(data);
  AnimationStateData stateData(data);
  // The mix is kept for an ordered pair of names, from the old animation to the new one. Both must
  // exist: "run" doesn't, so the second call returns false.
  EXPECT_TRUE(stateData.SetMixByName("walk", "wave", 1.0f));
  EXPECT_FALSE(stateData.SetMixByName("walk", "run", 1.0f));
  AnimationState state(&stateData);
  state.SetAnimation(0, data->FindAnimation("walk"), false);
  state.Update(9.0f);  // the torso rests at 90
  state.SetAnimation(0, data->FindAnimation("wave"), true);
  // During a mix the new entry keeps the old one as its previous, because both are needed for the
  // pose.
  ASSERT_NE(state.GetCurrent(0)->previous, nullptr);
  // A quarter of the 1 s mix has passed, so wave counts for 0.25.
  state.Update(0.25f);
  state.Apply(&skeleton);
  // wave has no torso timeline, so the torso keeps walk's pose while the
  // arm moves a quarter of the way to wave's pose.
  EXPECT_NEAR(skeleton.bones[1].rotation, 90.0f, 1e-3);
  // Wave at 0.25 s puts the arm at 2.5, and its share of 0.25 leaves 2.5 * 0.25 = 0.625.
  EXPECT_NEAR(skeleton.bones[2].y, 2.5f * 0.25f, 1e-3);
  state.Update(1.0f);
  state.Apply(&skeleton);
  // At 1.25 s the mix of 1 s is over and the old entry has been let go.
  EXPECT_EQ(state.GetCurrent(0)->previous, nullptr);
  // The other way round has no mix: the change is at once.
  state.SetAnimation(0, data->FindAnimation("walk"), true);
  // The mix was set from walk to wave only, so no previous entry is kept in this direction.
  EXPECT_EQ(state.GetCurrent(0)->previous, nullptr);
}

// The hitbox is a diamond reaching 12 from its centre in each direction. It hangs on the torso, so
// the centre is at (100, 100 - 20) = (100, 80).
TEST_F(SkeletonKitTest, BoundsHoldTheDiamondAndItsBox) {
  Skeleton skeleton(ReadFixture());
  skeleton.yDown = true;
  skeleton.x = 100.0f;
  skeleton.y = 100.0f;
  skeleton.UpdateWorldTransform();
  SkeletonBounds bounds;
  // The bounds are worked out from the posed bones, so UpdateWorldTransform has to come first, and
  // Update has to be repeated after each change.
  bounds.Update(skeleton, true);
  ASSERT_EQ(bounds.polygons.size(), 1u);
  // The box around the polygon: 100 - 12 to 100 + 12 across and 80 - 12 to 80 + 12 down.
  EXPECT_FLOAT_EQ(bounds.minX, 88.0f);
  EXPECT_FLOAT_EQ(bounds.maxX, 112.0f);
  EXPECT_FLOAT_EQ(bounds.minY, 68.0f);
  EXPECT_FLOAT_EQ(bounds.maxY, 92.0f);
  // A point is inside when its distances from the centre across and down add up to less than 12.
  // (90, 81) gives 10 + 1 = 11 and is inside. (110, 70) gives 10 + 10 = 20 and is outside,
  // although the box holds it, so a test of the box alone isn't enough.
  const struct {
    float x, y;
    bool inside;
  } points[] = {{100, 80, true}, {110, 80, true}, {90, 81, true}, {110, 70, false}, {89, 69, false}, {120, 80, false}};
  for (const auto& p : points) {
    EXPECT_EQ(bounds.ContainsPoint(p.x, p.y) != nullptr, p.inside) << p.x << "," << p.y;
  }
  // A segment hits when it meets an edge of the polygon. One lying wholly inside meets none and so
  // doesn't count, unlike a point in the same place.
  const struct {
    float x1, y1, x2, y2;
    bool hits;
  } segments[] = {
      {80, 80, 120, 80, true},    // across
      {98, 78, 102, 82, false},   // wholly inside
      {80, 60, 120, 60, false},   // above
      {112, 60, 112, 100, true},  // touches the right corner
      {108, 68, 112, 72, false},  // inside the box, beside the diamond
  };
  for (const auto& s : segments) {
    EXPECT_EQ(bounds.IntersectsSegment(s.x1, s.y1, s.x2, s.y2) != nullptr, s.hits) << s.x1 << "," << s.y1;
  }

  // Takes the bounding box out of its slot, as an animation could. The next Update must then drop
  // the old polygon.
  skeleton.slots[3].attachment = nullptr;
  bounds.Update(skeleton, true);
  EXPECT_TRUE(bounds.polygons.empty());
  EXPECT_EQ(bounds.ContainsPoint(100, 80), nullptr);
  // Without polygons the box falls back to zero instead of keeping the 112 from before.
  EXPECT_FLOAT_EQ(bounds.maxX, 0.0f);
}

}  // namespace
