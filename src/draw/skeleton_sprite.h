// The skeleton data of a skeleton sprite (from its SPRT entry or from a
// ".json" file with its ".atlas" and page beside it), the kit's host
// callbacks, and the drawing of posed skeletons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "skeleton/atlas.h"
#include "skeleton/skeleton_data.h"

class CInstance;
class SkeletonInstance;

class SkeletonSpriteData {
 public:
  SkeletonSpriteData() = default;
  ~SkeletonSpriteData();
  SkeletonSpriteData(const SkeletonSpriteData&) = delete;
  SkeletonSpriteData& operator=(const SkeletonSpriteData&) = delete;

  // The texts are scrambled as game data stores them; they are unscrambled
  // into copies. The page image is PNG data of the given page size.
  bool LoadFromMemory(const uint8_t* json, size_t jsonLength, const uint8_t* atlasText, size_t atlasLength,
                      const uint8_t* image, size_t imageLength, int32_t pageWidth, int32_t pageHeight);
  // path names the ".json"; the ".atlas" of the same name lies beside it.
  // Prints the first region, the first page and the default skin, or
  // "Error: <reader's text>" and answers false.
  bool LoadFromFile(const char* path);
  bool IsValid() const { return data != nullptr; }

  // Appends names (animations, skins) or, per slot, a new map of its name,
  // bone and setup attachment; nothing for a list id that is not a list.
  void ListAnimations(int32_t list) const;
  void ListSkins(int32_t list) const;
  void ListSlots(int32_t list) const;

  // The sprite drawing of a skeleton sprite: the drawn instance's own state
  // when it has one (posed with its Animation Update event), else a state of
  // the first animation and the default skin.
  void DrawForSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha);
  // draw_skeleton: null names mean the first animation and default skin.
  void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
            float angle, uint32_t colour, float alpha, CInstance* instance);
  void DrawTime(const char* animation, const char* skin, float seconds, float x, float y, float xscale,
                float yscale, float angle, uint32_t colour, float alpha);
  void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                     float angle);

  skel::Atlas atlas;
  std::shared_ptr<skel::SkeletonData> data;
  std::string error;
};

// Sets the kit's host callbacks: page textures from PNG images (a pending
// embedded page, else a file of the save area or the program folder).
void Skeleton_InstallHost();
// The slots of a posed skeleton through the vertex batch.
void Skeleton_DrawSlots(SkeletonInstance* state, uint32_t colour, float alpha);
void SkeletonBounds_Draw(SkeletonInstance* state);
// A region attachment named name over a frame of a bitmap sprite (its page
// entry's part of the texture), added to the state's own attachments.
void Skeleton_CreateAttachmentFromSprite(SkeletonInstance* state, const char* name, int32_t sprite, int32_t frame,
                                         float x, float y, float xscale, float yscale, float rotation);
