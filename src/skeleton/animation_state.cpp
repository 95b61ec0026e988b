/*
 * Poses a skeleton from keyed timelines and plays animations on numbered tracks, fading from one
 * to the next. Update only moves the clocks; Apply turns them into a pose through Animation_Apply
 * and drops an entry whose fade is over. A timeline finds the keys around the time, eases between
 * them and moves its bone or slot from the current pose toward the result by alpha. Since blending
 * starts from whatever pose is there, the order of the calls decides the outcome.
 */
#include "skeleton/animation_state.h"

#include <cmath>

namespace skel {

namespace {

// The index of the last key at or before time; -1 before the first key.
int32_t KeyAt(const std::vector<Key>& keys, float time) {
  // The scan stops at the first later key, so keys must be sorted by time; of several keys at the
  // same time the last one wins.
  int32_t found = -1;
  for (size_t i = 0; i < keys.size() && keys[i].time <= time; ++i) found = static_cast<int32_t>(i);
  return found;
}

// Where time lies between key k and the next, eased by k's curve.
float Fraction(const Key& k, const Key& next, float time) {
  const float span = next.time - k.time;
  float t = span > 0.0f ? (time - k.time) / span : 1.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return k.curve.Apply(t);
}

// fmod keeps the sign and leaves less than a full turn, so one correction is enough: 350 becomes
// -10 and -190 becomes 170.
float WrapDegrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}

void ApplyTimeline(const Timeline& tl, Skeleton* skeleton, float time, float alpha) {
  const std::vector<Key>& keys = tl.keys;
  const int32_t k = KeyAt(keys, time);
  // Before its first key a timeline leaves the target as earlier timelines or tracks posed it.
  if (k < 0) return;
  const Key& key = keys[static_cast<size_t>(k)];
  const bool last = static_cast<size_t>(k) + 1 == keys.size();
  const Key& next = last ? key : keys[static_cast<size_t>(k) + 1];
  // On the last key next is key itself, so value() holds that key's numbers however late the time
  // is.
  const float f = last ? 0.0f : Fraction(key, next, time);
  auto value = [&](int i) { return key.values[i] + (next.values[i] - key.values[i]) * f; };

  if (tl.kind == TimelineKind::kAttachment) {
    Slot& slot = skeleton->slots[static_cast<size_t>(tl.target)];
    // A name cannot be blended, so the switch is made in full even at a small alpha; an empty name
    // clears the slot.
    slot.attachment = key.name.empty() ? nullptr : skeleton->GetAttachment(tl.target, key.name);
    return;
  }
  if (tl.kind == TimelineKind::kColour) {
    Colour& c = skeleton->slots[static_cast<size_t>(tl.target)].colour;
    // Colour keys are absolute, while the bone keys below are relative to the setup pose.
    c.r += (value(0) - c.r) * alpha;
    c.g += (value(1) - c.g) * alpha;
    c.b += (value(2) - c.b) * alpha;
    c.a += (value(3) - c.a) * alpha;
    return;
  }
  Bone& bone = skeleton->bones[static_cast<size_t>(tl.target)];
  const BoneData& setup = skeleton->Data().bones[static_cast<size_t>(tl.target)];
  switch (tl.kind) {
    case TimelineKind::kRotate: {
      // The shorter way round, both between keys and toward the pose.
      const float angle = key.values[0] + WrapDegrees(next.values[0] - key.values[0]) * f;
      // Keys at 170 and -170 differ by 20 once wrapped, so halfway the angle is 180, not 0.
      bone.rotation += WrapDegrees(setup.rotation + angle - bone.rotation) * alpha;
      break;
    }
    case TimelineKind::kTranslate:
      bone.x += (setup.x + value(0) - bone.x) * alpha;
      bone.y += (setup.y + value(1) - bone.y) * alpha;
      break;
    case TimelineKind::kScale:
      // Scale keys multiply the setup scale, so a key of 1 gives the setup pose.
      bone.scaleX += (setup.scaleX * value(0) - bone.scaleX) * alpha;
      bone.scaleY += (setup.scaleY * value(1) - bone.scaleY) * alpha;
      break;
    default:
      break;
  }
}

}  // namespace

float Curve::Apply(float t) const {
  switch (kind) {
    case kLinear:
      return t;
    case kStepped:
      return t >= 1.0f ? 1.0f : 0.0f;
    case kBezier:
      break;
  }
  // Find s whose x on the curve is t, then answer its y.
  auto bezier = [](float s, float p1, float p2) {
    const float u = 1.0f - s;
    // The curve runs from (0, 0) to (1, 1), so the first end adds nothing and the last adds s
    // cubed.
    return 3.0f * u * u * s * p1 + 3.0f * u * s * s * p2 + s * s * s;
  };
  float low = 0.0f;
  float high = 1.0f;
  // Bisection needs x to rise with s, which holds while cx1 and cx2 lie in 0 to 1. After 24
  // halvings the interval is about 0.00000006 wide.
  for (int i = 0; i < 24; ++i) {
    const float mid = (low + high) / 2.0f;
    if (bezier(mid, cx1, cx2) < t) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return bezier((low + high) / 2.0f, cy1, cy2);
}

void Animation_Apply(const Animation& animation, Skeleton* skeleton, float time, bool loop, float alpha) {
  // With a duration of 2, time 5 becomes 1 and time 2 becomes 0. A duration of 0 is kept out
  // because fmod would give NaN.
  if (loop && animation.duration > 0.0f) time = std::fmod(time, animation.duration);
  for (const Timeline& tl : animation.timelines) ApplyTimeline(tl, skeleton, time, alpha);
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  // A pair has a direction: from A to B is stored apart from B to A, and setting it again replaces
  // the duration.
  for (Mix& m : mixes_) {
    if (m.from == from && m.to == to) {
      m.duration = duration;
      return;
    }
  }
  mixes_.push_back(Mix{from, to, duration});
}

bool AnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
  const Animation* a = data_->FindAnimation(from);
  const Animation* b = data_->FindAnimation(to);
  if (!a || !b) return false;
  SetMix(a, b, duration);
  return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  for (const Mix& m : mixes_) {
    if (m.from == from && m.to == to) return m.duration;
  }
  return defaultMix;
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
  if (track < 0 || track >= kMaxTracks || !animation) return nullptr;
  // Tracks skipped by the growth stay null, which the loops in Update and Apply allow for.
  if (static_cast<size_t>(track) >= tracks_.size()) tracks_.resize(static_cast<size_t>(track) + 1);
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->loop = loop;
  std::unique_ptr<TrackEntry>& slot = tracks_[static_cast<size_t>(track)];
  if (slot && slot->animation) {
    // A duration of 0 leaves previous empty, so the assignment below destroys the old entry and
    // the change is a hard cut.
    entry->mixDuration = data_->GetMix(slot->animation, animation);
    if (entry->mixDuration > 0.0f) {
      // Only the entry that plays is kept; one already being mixed out goes.
      slot->previous.reset();
      // Dropping the older entry first keeps the chain one deep; Update and Apply look no further
      // than previous.
      entry->previous = std::move(slot);
    }
  }
  slot = std::move(entry);
  return slot.get();
}

void AnimationState::ClearTrack(int32_t track) {
  if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return;
  // The place in the list stays, so other tracks keep their numbers. The skeleton keeps its last
  // pose.
  tracks_[static_cast<size_t>(track)].reset();
}

void AnimationState::ClearTracks() { tracks_.clear(); }

void AnimationState::Update(float seconds) {
  for (std::unique_ptr<TrackEntry>& e : tracks_) {
    if (!e) continue;
    e->time += seconds;
    if (e->previous) {
      e->previous->time += seconds;
      e->mixTime += seconds;
    }
  }
}

void AnimationState::Apply(Skeleton* skeleton) {
  for (std::unique_ptr<TrackEntry>& e : tracks_) {
    if (!e || !e->animation) continue;
    auto clampedTime = [](const TrackEntry& t) {
      // A one-shot animation holds its end pose while its own clock runs on; a looping one is
      // wrapped in Animation_Apply.
      return !t.loop && t.time > t.animation->duration ? t.animation->duration : t.time;
    };
    if (!e->previous) {
      Animation_Apply(*e->animation, skeleton, clampedTime(*e), e->loop, 1.0f);
      continue;
    }
    // The old animation is laid down in full and the new one drawn over it: 0.1 s into a 0.4 s mix
    // alpha is 0.25, a quarter of the way to the new pose.
    Animation_Apply(*e->previous->animation, skeleton, clampedTime(*e->previous), e->previous->loop, 1.0f);
    float alpha = e->mixDuration > 0.0f ? e->mixTime / e->mixDuration : 1.0f;
    if (alpha >= 1.0f) {
      alpha = 1.0f;
      // The old entry has already posed the skeleton in this call, so it is missing only from the
      // next Apply on.
      e->previous.reset();
    }
    Animation_Apply(*e->animation, skeleton, clampedTime(*e), e->loop, alpha);
  }
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
  if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return nullptr;
  return tracks_[static_cast<size_t>(track)].get();
}

}  // namespace skel
