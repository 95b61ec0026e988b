// Feeds arbitrary bytes to the skeleton kit's JSON reader over a fixed atlas;
// what it accepts is posed through every animation, with its bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "skeleton/animation_state.h"
#include "skeleton/bounds.h"
#include "skeleton/skeleton_data.h"

namespace {

// The one page is 64 by 32 and holds all three regions; cape ends exactly at its right and bottom
// edges (32 + 32 and 0 + 32).
const char kAtlas[] =
    "\npage.png\nsize: 64,32\nbody\n  xy: 0, 0\n  size: 16, 16\nsword\n  xy: 16, 0\n  size: 8, 32\ncape\n"
    "  xy: 32, 0\n  size: 32, 32\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Read on the first input and kept for the later ones. The flag is set only after a successful
  // read, as a failed one traps.
  static skel::Atlas atlas;
  static bool atlasRead = false;
  if (!atlasRead) {
    std::string error;
    if (!skel::Atlas_Read(kAtlas, std::strlen(kAtlas), "", &atlas, &error)) __builtin_trap();
    atlasRead = true;
  }
  auto skeletonData = std::make_shared<skel::SkeletonData>();
  std::string error;
  if (!skel::SkeletonJson_Read(reinterpret_cast<const char*>(data), size, atlas, skeletonData.get(), &error)) {
    // A refusal must come with a message.
    if (error.empty()) __builtin_trap();
    return 0;
  }
  // The skeleton and the state data share ownership of the data, while SetAnimation below gets
  // bare pointers into its animations, so that vector must not change during the loop.
  skel::Skeleton skeleton(skeletonData);
  skeleton.yDown = true;
  for (const skel::Skin& skin : skeletonData->skins) skeleton.SetSkinByName(skin.name);
  skeleton.SetSlotsToSetupPose();
  skel::AnimationStateData stateData(skeletonData);
  skel::AnimationState state(&stateData);
  skel::SkeletonBounds bounds;
  std::vector<float> vertices;
  for (size_t i = 0; i < skeletonData->animations.size(); ++i) {
    // The first argument cycles through 0, 1 and 2 and the last is true for even i: animation 3
    // goes to 0, where animation 0 was set, with false.
    state.SetAnimation(static_cast<int32_t>(i % 3), &skeletonData->animations[i], i % 2 == 0);
    for (int step = 0; step < 3; ++step) {
      state.Update(0.4f);
      state.Apply(&skeleton);
      // Runs after Apply has changed the pose and before the bounds and vertices are worked out
      // from it.
      skeleton.UpdateWorldTransform();
      bounds.Update(skeleton, true);
      bounds.ContainsPoint(1.0f, 2.0f);
      bounds.IntersectsSegment(-5.0f, -5.0f, 5.0f, 5.0f);
      for (const skel::Slot& slot : skeleton.slots) {
        // A slot may hold no attachment; the vertices buffer is reused from slot to slot.
        if (slot.attachment) skeleton.ComputeWorldVertices(slot, *slot.attachment, &vertices);
      }
    }
  }
  return 0;
}
