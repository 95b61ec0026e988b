// Animations applied to a skeleton, and the state that plays them on tracks
// with looping and mixing from one animation to the next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/skeleton.h"

namespace skel {

// Poses the skeleton at time (wrapped into the animation when it loops),
// blending each animated value with alpha: 1 replaces, less mixes.
void Animation_Apply(const Animation& animation, Skeleton* skeleton, float time, bool loop, float alpha);

// Mix durations by pair of animations.
class AnimationStateData {
 public:
  explicit AnimationStateData(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

  struct Mix {
    const Animation* from;
    const Animation* to;
    float duration;
  };

  void SetMix(const Animation* from, const Animation* to, float duration);
  // False when either name is not an animation of the data.
  bool SetMixByName(const std::string& from, const std::string& to, float duration);
  float GetMix(const Animation* from, const Animation* to) const;
  const std::vector<Mix>& Mixes() const { return mixes_; }
  const SkeletonData& Data() const { return *data_; }

  float defaultMix = 0.0f;

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<Mix> mixes_;
};

struct TrackEntry {
  const Animation* animation = nullptr;
  bool loop = false;
  float time = 0.0f;
  // The entry being mixed out, while the mix lasts.
  std::unique_ptr<TrackEntry> previous;
  float mixTime = 0.0f;
  float mixDuration = 0.0f;
};

class AnimationState {
 public:
  // Tracks beyond this are refused: a script's track number sizes the list.
  static constexpr int32_t kMaxTracks = 64;

  explicit AnimationState(const AnimationStateData* data) : data_(data) {}

  // Plays the animation on the track from its start, mixing out what the
  // track played before by the pair's mix duration. Null for a track out of
  // range or no animation.
  TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
  void ClearTrack(int32_t track);
  void ClearTracks();
  // Advances every track (and the entries being mixed out) by seconds.
  void Update(float seconds);
  // Poses the skeleton from every track in order; later tracks win.
  void Apply(Skeleton* skeleton);
  TrackEntry* GetCurrent(int32_t track) const;
  int32_t TrackCount() const { return static_cast<int32_t>(tracks_.size()); }

 private:
  const AnimationStateData* data_;
  std::vector<std::unique_ptr<TrackEntry>> tracks_;
};

}  // namespace skel
