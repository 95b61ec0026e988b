// The skeleton JSON reader.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "skeleton/skeleton_data.h"

namespace skel {

namespace {

// Nesting limit handed to the JSON parser, which reports deeper text as an error and so bounds the
// depth of the tree.
constexpr int kMaxDepth = 32;

// Fills out_ from a parsed tree, one section after another. Each step returns false after storing
// a message through Fail, and callers pass that on at once, so the first problem found is the one
// reported. It only borrows the atlas, the output and the error string, which must outlive it.
// What it has read before a failure stays in out_; SkeletonJson_Read clears that.
class Reader {
 public:
  Reader(const Atlas& atlas, SkeletonData* out, std::string* error) : atlas_(atlas), out_(out), error_(error) {}

  bool Read(json_object* root);

 private:
  // Returning false lets a check store its message and leave in a single return statement.
  bool Fail(const std::string& what) {
    *error_ = what;
    return false;
  }
  bool Number(json_object* obj, const char* key, float fallback, float* out, const std::string& where);
  bool Text(json_object* obj, const char* key, std::string* out, bool required, const std::string& where);
  bool ParseColour(json_object* value, Colour* out, const std::string& where);
  bool FloatArray(json_object* obj, const char* key, std::vector<float>* out, const std::string& where);
  bool ReadBones(json_object* bones);
  bool ReadSlots(json_object* slots);
  bool ReadSkins(json_object* skins);
  bool ReadAttachment(const std::string& name, int32_t slot, json_object* obj, std::shared_ptr<Attachment>* out);
  bool ReadAnimations(json_object* animations);
  bool ReadKeys(json_object* frames, Timeline* timeline, const std::string& where);
  bool AttachmentExists(int32_t slot, const std::string& name) const;

  const Atlas& atlas_;
  SkeletonData* out_;
  std::string* error_;
};

// Integers count as numbers too, since JSON may write 1 for 1.0. A JSON null reaches this as a
// null pointer, which json-c types as null, so it is refused.
bool IsNumber(json_object* v) { return json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int); }

// The fallback applies only when the key is absent; a key present with null or text is an error.
bool Reader::Number(json_object* obj, const char* key, float fallback, float* out, const std::string& where) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(obj, key, &v)) {
    *out = fallback;
    return true;
  }
  if (!IsNumber(v)) return Fail(where + ": \"" + key + "\" is not a number");
  const double d = json_object_get_double(v);
  // json-c can parse NaN and Infinity, so finiteness is tested before the range. The limit of 1e9
  // also keeps the value well inside what a float can hold.
  if (!std::isfinite(d) || std::fabs(d) > 1e9) return Fail(where + ": \"" + key + "\" is out of range");
  *out = static_cast<float>(d);
  return true;
}

// An absent key and an explicit null are treated alike: an error when required, otherwise empty
// text, which callers take as "not given".
bool Reader::Text(json_object* obj, const char* key, std::string* out, bool required, const std::string& where) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(obj, key, &v) || json_object_is_type(v, json_type_null)) {
    if (required) return Fail(where + ": \"" + key + "\" is missing");
    out->clear();
    return true;
  }
  if (!json_object_is_type(v, json_type_string)) return Fail(where + ": \"" + key + "\" is not a string");
  // The length is passed along so that text with a NUL character inside is not cut short.
  out->assign(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
  return true;
}

// Accepts both cases and gives -1 for other characters, which ParseColour tests before it combines
// two digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits make one channel, divided by 255 to reach 0 to 1: "ff8000ff" gives 1, 128 / 255
// (about 0.5), 0 and 1. out is written only after all four channels have parsed, so a failure
// leaves it unchanged.
bool Reader::ParseColour(json_object* value, Colour* out, const std::string& where) {
  if (!json_object_is_type(value, json_type_string) || json_object_get_string_len(value) != 8) {
    return Fail(where + ": colour is not \"rrggbbaa\"");
  }
  const char* s = json_object_get_string(value);
  float parts[4];
  for (int i = 0; i < 4; ++i) {
    const int hi = HexDigit(s[i * 2]);
    const int lo = HexDigit(s[i * 2 + 1]);
    if (hi < 0 || lo < 0) return Fail(where + ": colour is not \"rrggbbaa\"");
    parts[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  *out = Colour{parts[0], parts[1], parts[2], parts[3]};
  return true;
}

// Unlike Number, there is no fallback: an absent key is an error. An empty array passes, so
// callers check the counts they need. On failure out may be partly filled.
bool Reader::FloatArray(json_object* obj, const char* key, std::vector<float>* out, const std::string& where) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(obj, key, &v) || !json_object_is_type(v, json_type_array)) {
    return Fail(where + ": \"" + key + "\" is not an array");
  }
  const size_t n = json_object_array_length(v);
  out->resize(n);
  for (size_t i = 0; i < n; ++i) {
    json_object* e = json_object_array_get_idx(v, i);
    if (!IsNumber(e)) return Fail(where + ": \"" + key + "\" holds a value that is not a number");
    const double d = json_object_get_double(e);
    if (!std::isfinite(d) || std::fabs(d) > 1e9) return Fail(where + ": \"" + key + "\" holds a value out of range");
    (*out)[i] = static_cast<float>(d);
  }
  return true;
}

// Works in passes: read all bones, resolve parent names, measure depths, then sort by depth.
// Resolving names after the first pass lets a bone name a parent that is listed later in the file.
bool Reader::ReadBones(json_object* bones) {
  if (!json_object_is_type(bones, json_type_array)) return Fail("\"bones\" is not an array");
  const size_t n = json_object_array_length(bones);
  if (n == 0) return Fail("skeleton has no bones");
  std::vector<std::string> parents(n);
  for (size_t i = 0; i < n; ++i) {
    json_object* b = json_object_array_get_idx(bones, i);
    if (!json_object_is_type(b, json_type_object)) return Fail("bone " + std::to_string(i) + " is not an object");
    BoneData data;
    const std::string where = "bone " + std::to_string(i);
    if (!Text(b, "name", &data.name, true, where) || !Text(b, "parent", &parents[i], false, where) ||
        !Number(b, "length", 0.0f, &data.length, where) || !Number(b, "x", 0.0f, &data.x, where) ||
        !Number(b, "y", 0.0f, &data.y, where) || !Number(b, "rotation", 0.0f, &data.rotation, where) ||
        !Number(b, "scaleX", 1.0f, &data.scaleX, where) || !Number(b, "scaleY", 1.0f, &data.scaleY, where)) {
      return false;
    }
    // Only the bones before this one have been added yet, so any match is a true duplicate. Unique
    // names matter because parents, slots and animations refer to bones by name.
    if (out_->FindBone(data.name) >= 0) return Fail("duplicate bone \"" + data.name + "\"");
    out_->bones.push_back(data);
  }
  for (size_t i = 0; i < n; ++i) {
    // A bone without a parent name keeps the default parent of -1, which ends the walk below and
    // marks it as a root for UpdateWorldTransform.
    if (parents[i].empty()) continue;
    const int32_t p = out_->FindBone(parents[i]);
    if (p < 0) return Fail("bone \"" + out_->bones[i].name + "\": parent \"" + parents[i] + "\" not found");
    out_->bones[i].parent = p;
  }
  // Depth of every bone; a walk longer than the bone count has met a cycle.
  std::vector<size_t> depth(n, 0);
  for (size_t i = 0; i < n; ++i) {
    int32_t at = out_->bones[i].parent;
    size_t d = 0;
    while (at >= 0) {
      // Without a cycle a walk takes at most n - 1 steps, so passing n proves that it loops. This
      // check is also what makes the loop end.
      if (++d > n) return Fail("bone \"" + out_->bones[i].name + "\" is its own ancestor");
      at = out_->bones[static_cast<size_t>(at)].parent;
    }
    depth[i] = d;
  }
  out_->updateOrder.resize(n);
  for (size_t i = 0; i < n; ++i) out_->updateOrder[i] = static_cast<int32_t>(i);
  // A parent is one level shallower than its child, so ordering by depth puts it first. If bone 0
  // hangs on 1 and 1 on 2, the depths are 2, 1 and 0 and the order becomes 2, 1, 0. The stable
  // sort keeps file order among bones of equal depth.
  std::stable_sort(out_->updateOrder.begin(), out_->updateOrder.end(),
                   [&depth](int32_t a, int32_t b) { return depth[static_cast<size_t>(a)] < depth[static_cast<size_t>(b)]; });
  // With cycles ruled out some bone has depth 0, so this is the first parentless bone in file
  // order. Further parentless bones are accepted as well.
  out_->root = out_->updateOrder[0];
  return true;
}

// Needs the bones already read, since each slot's bone is looked up by name. An absent section is
// fine and leaves no slots. File order becomes the slot index, and with it the initial draw order
// of a Skeleton. The setup attachment's name is only stored here; Read checks it once the skins
// are known.
bool Reader::ReadSlots(json_object* slots) {
  if (!slots) return true;
  if (!json_object_is_type(slots, json_type_array)) return Fail("\"slots\" is not an array");
  const size_t n = json_object_array_length(slots);
  for (size_t i = 0; i < n; ++i) {
    json_object* s = json_object_array_get_idx(slots, i);
    const std::string where = "slot " + std::to_string(i);
    if (!json_object_is_type(s, json_type_object)) return Fail(where + " is not an object");
    SlotData data;
    std::string bone;
    if (!Text(s, "name", &data.name, true, where) || !Text(s, "bone", &bone, true, where) ||
        !Text(s, "attachment", &data.attachment, false, where)) {
      return false;
    }
    data.bone = out_->FindBone(bone);
    if (data.bone < 0) return Fail("slot \"" + data.name + "\": bone \"" + bone + "\" not found");
    json_object* colour = nullptr;
    // An absent colour keeps the default of opaque white, while a present one must parse.
    if (json_object_object_get_ex(s, "color", &colour) && !ParseColour(colour, &data.colour, "slot \"" + data.name + "\"")) {
      return false;
    }
    if (out_->FindSlot(data.name) >= 0) return Fail("duplicate slot \"" + data.name + "\"");
    out_->slots.push_back(data);
  }
  return true;
}

// Builds one attachment in three steps: the type, the atlas region for all but bounding boxes,
// then the fields that belong to the type. out is set only at the end, so a failed read hands
// nothing back. The slot index must be valid, as it is used for the error text before anything
// else.
bool Reader::ReadAttachment(const std::string& name, int32_t slot, json_object* obj,
                            std::shared_ptr<Attachment>* out) {
  const std::string where = "attachment \"" + name + "\" of slot \"" + out_->slots[static_cast<size_t>(slot)].name + "\"";
  if (!json_object_is_type(obj, json_type_object)) return Fail(where + " is not an object");
  auto a = std::make_shared<Attachment>();
  a->name = name;
  std::string type;
  if (!Text(obj, "type", &type, false, where)) return false;
  // A missing type means a region.
  if (type.empty() || type == "region") {
    a->kind = AttachmentKind::kRegion;
  } else if (type == "boundingbox") {
    a->kind = AttachmentKind::kBoundingBox;
  } else if (type == "mesh") {
    a->kind = AttachmentKind::kMesh;
  } else if (type == "skinnedmesh") {
    a->kind = AttachmentKind::kSkinnedMesh;
  } else {
    return Fail(where + ": unknown type \"" + type + "\"");
  }
  json_object* colour = nullptr;
  if (json_object_object_get_ex(obj, "color", &colour) && !ParseColour(colour, &a->colour, where)) return false;

  if (a->kind != AttachmentKind::kBoundingBox) {
    if (!Text(obj, "path", &a->path, false, where)) return false;
    // The region name comes from "path", then from "name", and last from the key under which the
    // attachment is listed. The attachment's own name remains that key in each case, because skins
    // look it up by it.
    if (a->path.empty() && !Text(obj, "name", &a->path, false, where)) return false;
    if (a->path.empty()) a->path = name;
    const AtlasRegion* region = atlas_.FindRegion(a->path);
    if (!region) return Fail(where + ": region \"" + a->path + "\" not found in the atlas");
    a->region = *region;
    a->texture = atlas_.pages[static_cast<size_t>(region->page)].texture;
  }

  switch (a->kind) {
    case AttachmentKind::kRegion:
      if (!Number(obj, "x", 0.0f, &a->x, where) || !Number(obj, "y", 0.0f, &a->y, where) ||
          !Number(obj, "rotation", 0.0f, &a->rotation, where) || !Number(obj, "scaleX", 1.0f, &a->scaleX, where) ||
          !Number(obj, "scaleY", 1.0f, &a->scaleY, where) ||
          !Number(obj, "width", static_cast<float>(a->region.width), &a->width, where) ||
          !Number(obj, "height", static_cast<float>(a->region.height), &a->height, where)) {
        return false;
      }
      // Both calls read fields set above: the offsets need placement, size and region, and the
      // texture coordinates need kind and region.
      a->UpdateOffset();
      a->UpdateUVs();
      a->vertexCount = 4;
      break;
    case AttachmentKind::kBoundingBox:
      if (!FloatArray(obj, "vertices", &a->vertices, where)) return false;
      // Six floats are three (x, y) pairs, the fewest that enclose an area.
      if (a->vertices.size() % 2 != 0 || a->vertices.size() < 6) {
        return Fail(where + ": a bounding box needs three or more (x, y) vertices");
      }
      a->vertexCount = static_cast<int32_t>(a->vertices.size() / 2);
      break;
    case AttachmentKind::kMesh:
    case AttachmentKind::kSkinnedMesh: {
      if (!FloatArray(obj, "vertices", &a->vertices, where) || !FloatArray(obj, "uvs", &a->regionUVs, where)) {
        return false;
      }
      // Indices are first read as floats, through the same checked reader as the other arrays, and
      // turned into integers below once each is known to be whole and in range.
      std::vector<float> triangles;
      if (!FloatArray(obj, "triangles", &triangles, where)) return false;
      if (a->regionUVs.size() % 2 != 0) return Fail(where + ": \"uvs\" holds an odd count");
      // The texture coordinates define how many vertices there are; the vertex data must agree
      // with that count in both mesh kinds.
      a->vertexCount = static_cast<int32_t>(a->regionUVs.size() / 2);
      if (a->kind == AttachmentKind::kMesh) {
        if (a->vertices.size() != a->regionUVs.size()) return Fail(where + ": \"vertices\" and \"uvs\" differ in count");
      } else {
        // Per vertex: its bone count, then (bone, x, y, weight) per bone.
        size_t at = 0;
        int32_t count = 0;
        while (at < a->vertices.size()) {
          const float bones = a->vertices[at++];
          // Makes sure that the bones claimed are whole and really present before the loop below
          // reads them. With eight floats left after the count, 2 passes because it needs 2 * 4 =
          // 8, and 3 fails. ComputeWorldVertices walks the same layout without checks and depends
          // on this.
          if (bones < 1.0f || bones != std::floor(bones) || bones * 4.0f > static_cast<float>(a->vertices.size() - at)) {
            return Fail(where + ": bad bone count in \"vertices\"");
          }
          for (int32_t b = 0; b < static_cast<int32_t>(bones); ++b, at += 4) {
            const float bone = a->vertices[at];
            // The index is later cast and used directly on the skeleton's bones, so fractions,
            // negatives and values from the bone count up are refused.
            if (bone < 0.0f || bone != std::floor(bone) || bone >= static_cast<float>(out_->bones.size())) {
              return Fail(where + ": bone index out of range in \"vertices\"");
            }
          }
          ++count;
        }
        // Vertices here vary in length, so the array size alone cannot tell their number; the walk
        // counted them.
        if (count != a->vertexCount) return Fail(where + ": \"vertices\" and \"uvs\" differ in count");
      }
      if (triangles.size() % 3 != 0) return Fail(where + ": \"triangles\" is not a list of triangles");
      a->triangles.reserve(triangles.size());
      for (const float t : triangles) {
        // With four vertices, 0 to 3 are allowed. An empty vertex list therefore permits no
        // triangles.
        if (t < 0.0f || t != std::floor(t) || t >= static_cast<float>(a->vertexCount)) {
          return Fail(where + ": triangle index out of range");
        }
        a->triangles.push_back(static_cast<int32_t>(t));
      }
      // Has to follow the reading of "uvs" and the copying of the region, as it derives meshUVs
      // from both.
      a->UpdateUVs();
      break;
    }
  }
  *out = std::move(a);
  return true;
}

// Walks three nested objects: skin name, slot name, attachment name. Slots must have been read,
// since their names are resolved to indices here. The order of the skins gives the indices that
// SetSkin takes. An absent section is accepted.
bool Reader::ReadSkins(json_object* skins) {
  if (!skins) return true;
  if (!json_object_is_type(skins, json_type_object)) return Fail("\"skins\" is not an object");
  json_object_object_foreach(skins, skinName, skinValue) {
    if (!json_object_is_type(skinValue, json_type_object)) {
      return Fail("skin \"" + std::string(skinName) + "\" is not an object");
    }
    Skin skin;
    skin.name = skinName;
    json_object_object_foreach(skinValue, slotName, slotValue) {
      const int32_t slot = out_->FindSlot(slotName);
      if (slot < 0) return Fail("skin \"" + skin.name + "\": slot \"" + slotName + "\" not found");
      if (!json_object_is_type(slotValue, json_type_object)) {
        return Fail("skin \"" + skin.name + "\": slot \"" + slotName + "\" is not an object");
      }
      json_object_object_foreach(slotValue, attachmentName, attachmentValue) {
        std::shared_ptr<Attachment> a;
        if (!ReadAttachment(attachmentName, slot, attachmentValue, &a)) return false;
        skin.entries.push_back(SkinEntry{slot, std::move(a)});
      }
    }
    // Taken before the skin is added, so the current size is the index it is about to get. Without
    // a skin of this name defaultSkin stays -1 and GetAttachment has no fallback.
    if (skin.name == "default") out_->defaultSkin = static_cast<int32_t>(out_->skins.size());
    out_->skins.push_back(std::move(skin));
  }
  return true;
}

// One skin having the name is enough. A pass does not promise that the skin in use has it, so a
// lookup at run time can still give null.
bool Reader::AttachmentExists(int32_t slot, const std::string& name) const {
  for (const Skin& skin : out_->skins) {
    if (skin.Get(slot, name)) return true;
  }
  return false;
}

// The caller must have set the timeline's kind and target: the kind decides which fields of a key
// are read, and the target is the slot against which attachment names are checked.
bool Reader::ReadKeys(json_object* frames, Timeline* timeline, const std::string& where) {
  if (!json_object_is_type(frames, json_type_array)) return Fail(where + " is not an array");
  const size_t n = json_object_array_length(frames);
  // Refusing an empty list lets ReadAnimations take the last key of each timeline without a test.
  if (n == 0) return Fail(where + " has no keys");
  for (size_t i = 0; i < n; ++i) {
    json_object* f = json_object_array_get_idx(frames, i);
    const std::string at = where + " key " + std::to_string(i);
    if (!json_object_is_type(f, json_type_object)) return Fail(at + " is not an object");
    Key key;
    if (!Number(f, "time", 0.0f, &key.time, at)) return false;
    if (key.time < 0.0f) return Fail(at + ": negative time");
    // Equal times are allowed, only going back is not. Keys are thus in time order and the last
    // one is the latest.
    if (!timeline->keys.empty() && key.time < timeline->keys.back().time) return Fail(at + ": time goes back");
    switch (timeline->kind) {
      case TimelineKind::kRotate:
        if (!Number(f, "angle", 0.0f, &key.values[0], at)) return false;
        break;
      case TimelineKind::kTranslate:
      case TimelineKind::kScale: {
        // A missing scale has to mean 1, as 0 would collapse the bone; a missing translation means
        // no movement.
        const float fallback = timeline->kind == TimelineKind::kScale ? 1.0f : 0.0f;
        if (!Number(f, "x", fallback, &key.values[0], at) || !Number(f, "y", fallback, &key.values[1], at)) return false;
        break;
      }
      case TimelineKind::kAttachment:
        if (!Text(f, "name", &key.name, false, at)) return false;
        // An empty name is a valid key that stands for no attachment, so only real names are
        // looked up.
        if (!key.name.empty() && !AttachmentExists(timeline->target, key.name)) {
          return Fail(at + ": attachment \"" + key.name + "\" not found in any skin");
        }
        break;
      case TimelineKind::kColour: {
        json_object* c = nullptr;
        Colour colour;
        if (!json_object_object_get_ex(f, "color", &c)) return Fail(at + ": \"color\" is missing");
        if (!ParseColour(c, &colour, at)) return false;
        key.values[0] = colour.r;
        key.values[1] = colour.g;
        key.values[2] = colour.b;
        key.values[3] = colour.a;
        break;
      }
    }
    json_object* curve = nullptr;
    // Without a "curve" the key keeps its default, linear.
    if (json_object_object_get_ex(f, "curve", &curve)) {
      // The type is tested before the text is compared, since the value may also be an array or
      // null.
      if (json_object_is_type(curve, json_type_string) && std::strcmp(json_object_get_string(curve), "stepped") == 0) {
        key.curve.kind = Curve::kStepped;
      } else if (json_object_is_type(curve, json_type_string) &&
                 std::strcmp(json_object_get_string(curve), "linear") == 0) {
        key.curve.kind = Curve::kLinear;
      } else if (json_object_is_type(curve, json_type_array) && json_object_array_length(curve) == 4) {
        float c[4];
        for (size_t k = 0; k < 4; ++k) {
          json_object* e = json_object_array_get_idx(curve, k);
          if (!IsNumber(e)) return Fail(at + ": bad curve");
          c[k] = static_cast<float>(json_object_get_double(e));
        }
        // The two x values must lie in 0 to 1, which keeps the curve from running backwards in
        // time. The y values may go beyond that range for an overshoot and need only be finite.
        // The comparison is written as a negated whole so that NaN, for which each comparison is
        // false, is refused too.
        if (!(c[0] >= 0.0f && c[0] <= 1.0f && c[2] >= 0.0f && c[2] <= 1.0f) || !std::isfinite(c[1]) ||
            !std::isfinite(c[3])) {
          return Fail(at + ": bad curve");
        }
        key.curve = Curve{Curve::kBezier, c[0], c[1], c[2], c[3]};
      } else {
        return Fail(at + ": bad curve");
      }
    }
    timeline->keys.push_back(std::move(key));
  }
  return true;
}

// Names of bones and slots are resolved to indices, and each named timeline is passed to ReadKeys
// with its kind and target. Bones, slots and skins must be complete by then. An unknown timeline
// kind is an error, while members of an animation other than "bones" and "slots" are skipped.
bool Reader::ReadAnimations(json_object* animations) {
  if (!animations) return true;
  if (!json_object_is_type(animations, json_type_object)) return Fail("\"animations\" is not an object");
  json_object_object_foreach(animations, animationName, animationValue) {
    Animation animation;
    animation.name = animationName;
    const std::string where = "animation \"" + animation.name + "\"";
    if (!json_object_is_type(animationValue, json_type_object)) return Fail(where + " is not an object");
    json_object* bones = nullptr;
    if (json_object_object_get_ex(animationValue, "bones", &bones)) {
      if (!json_object_is_type(bones, json_type_object)) return Fail(where + ": \"bones\" is not an object");
      json_object_object_foreach(bones, boneName, boneValue) {
        const int32_t bone = out_->FindBone(boneName);
        if (bone < 0) return Fail(where + ": bone \"" + boneName + "\" not found");
        if (!json_object_is_type(boneValue, json_type_object)) return Fail(where + ": bone timelines are not an object");
        json_object_object_foreach(boneValue, kindName, frames) {
          Timeline timeline;
          timeline.target = bone;
          if (std::strcmp(kindName, "rotate") == 0) {
            timeline.kind = TimelineKind::kRotate;
          } else if (std::strcmp(kindName, "translate") == 0) {
            timeline.kind = TimelineKind::kTranslate;
          } else if (std::strcmp(kindName, "scale") == 0) {
            timeline.kind = TimelineKind::kScale;
          } else {
            return Fail(where + ": unknown bone timeline \"" + kindName + "\"");
          }
          if (!ReadKeys(frames, &timeline, where + " bone \"" + boneName + "\" " + kindName)) return false;
          animation.timelines.push_back(std::move(timeline));
        }
      }
    }
    json_object* slots = nullptr;
    if (json_object_object_get_ex(animationValue, "slots", &slots)) {
      if (!json_object_is_type(slots, json_type_object)) return Fail(where + ": \"slots\" is not an object");
      json_object_object_foreach(slots, slotName, slotValue) {
        const int32_t slot = out_->FindSlot(slotName);
        if (slot < 0) return Fail(where + ": slot \"" + slotName + "\" not found");
        if (!json_object_is_type(slotValue, json_type_object)) return Fail(where + ": slot timelines are not an object");
        json_object_object_foreach(slotValue, kindName, frames) {
          Timeline timeline;
          timeline.target = slot;
          if (std::strcmp(kindName, "attachment") == 0) {
            timeline.kind = TimelineKind::kAttachment;
          } else if (std::strcmp(kindName, "color") == 0) {
            timeline.kind = TimelineKind::kColour;
          } else {
            return Fail(where + ": unknown slot timeline \"" + kindName + "\"");
          }
          if (!ReadKeys(frames, &timeline, where + " slot \"" + slotName + "\" " + kindName)) return false;
          animation.timelines.push_back(std::move(timeline));
        }
      }
    }
    // Last keys at 0.5 and 1.2 give a duration of 1.2; an animation without timelines keeps 0.
    for (const Timeline& t : animation.timelines) animation.duration = std::max(animation.duration, t.keys.back().time);
    out_->animations.push_back(std::move(animation));
  }
  return true;
}

// The order of the sections is fixed by their references: slots name bones, skins name slots and
// bone indices, and animations name all of them. The tree is fetched by key, so the order in the
// file does not matter.
bool Reader::Read(json_object* root) {
  if (!json_object_is_type(root, json_type_object)) return Fail("skeleton JSON is not an object");
  json_object* bones = nullptr;
  if (!json_object_object_get_ex(root, "bones", &bones)) return Fail("\"bones\" is missing");
  json_object* slots = nullptr;
  json_object* skins = nullptr;
  json_object* animations = nullptr;
  // A missing key leaves its pointer null, which the section readers take as an empty section.
  // Only "bones" is required.
  json_object_object_get_ex(root, "slots", &slots);
  json_object_object_get_ex(root, "skins", &skins);
  json_object_object_get_ex(root, "animations", &animations);
  if (!ReadBones(bones) || !ReadSlots(slots) || !ReadSkins(skins)) return false;
  // Slots are read before skins, so their setup attachments can be checked only now.
  for (size_t i = 0; i < out_->slots.size(); ++i) {
    const SlotData& s = out_->slots[i];
    if (!s.attachment.empty() && !AttachmentExists(static_cast<int32_t>(i), s.attachment)) {
      return Fail("slot \"" + s.name + "\": attachment \"" + s.attachment + "\" not found in any skin");
    }
  }
  return ReadAnimations(animations);
}

}  // namespace

// A linear search that returns the first match. The pointer is borrowed: the skin's entry owns the
// attachment, so it lasts as long as that entry or another owner does.
Attachment* Skin::Get(int32_t slot, const std::string& name) const {
  for (const SkinEntry& e : entries) {
    if (e.slot == slot && e.attachment->name == name) return e.attachment.get();
  }
  return nullptr;
}

// Also used while the bones are being read, when it sees just those added so far. Gives -1 for an
// unknown name, which callers must test before indexing.
int32_t SkeletonData::FindBone(const std::string& name) const {
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const {
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// The result can be passed to SetSkin, but -1 there means removing the skin, so SetSkinByName
// tests for it first.
int32_t SkeletonData::FindSkin(const std::string& name) const {
  for (size_t i = 0; i < skins.size(); ++i) {
    if (skins[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// The pointer leads into the animations vector and is good only while that vector is left
// unchanged.
const Animation* SkeletonData::FindAnimation(const std::string& name) const {
  for (const Animation& a : animations) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// Parses the text into a tree, lets Reader copy what it needs from it, then frees the tree. out is
// emptied at the start and again on failure, so a caller sees either a complete skeleton or an
// empty one. error is written only on failure and is not cleared on success.
bool SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas, SkeletonData* out, std::string* error) {
  *out = SkeletonData{};
  if (!text || length == 0) {
    *error = "skeleton JSON is empty";
    return false;
  }
  // The parser takes the length as an int, so a longer text must be refused before the cast below.
  if (length > static_cast<size_t>(INT32_MAX) - 1) {
    *error = "skeleton JSON is too long";
    return false;
  }
  json_tokener* tokener = json_tokener_new_ex(kMaxDepth);
  if (!tokener) {
    *error = "out of memory";
    return false;
  }
  json_object* root = json_tokener_parse_ex(tokener, text, static_cast<int>(length));
  const json_tokener_error state = json_tokener_get_error(tokener);
  bool ok = false;
  // A null root needs its own test, because json-c represents the JSON value null by a null
  // pointer. The state json_tokener_continue means that the parser was still waiting for more
  // input.
  if (state != json_tokener_success || !root) {
    *error = std::string("bad skeleton JSON: ") +
             (state == json_tokener_continue ? "text ends early" : json_tokener_error_desc(state));
  } else {
    // Only blanks may follow the value.
    size_t at = json_tokener_get_parse_end(tokener);
    while (at < length && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
    // The parser stops after the first complete value, so trailing text such as a second object
    // would otherwise go unnoticed.
    if (at != length) {
      *error = "bad skeleton JSON: text after the value";
    } else {
      ok = Reader(atlas, out, error).Read(root);
    }
  }
  // Reached on both success and failure after parsing; json_object_put accepts null. The tree can
  // go now because Reader copies its strings and numbers into out.
  json_object_put(root);
  json_tokener_free(tokener);
  if (!ok) *out = SkeletonData{};
  return ok;
}

// Covers both a host without a readFile function and a read that fails. An empty file passes this
// point and is refused by SkeletonJson_Read, which tests the length before it touches the text.
bool SkeletonJson_ReadFile(const std::string& path, const Atlas& atlas, SkeletonData* out, std::string* error) {
  std::vector<uint8_t> bytes;
  const Host& host = GetHost();
  if (!host.readFile || !host.readFile(path, &bytes)) {
    *out = SkeletonData{};
    *error = "cannot read skeleton file \"" + path + "\"";
    return false;
  }
  return SkeletonJson_Read(reinterpret_cast<const char*>(bytes.data()), bytes.size(), atlas, out, error);
}

}  // namespace skel
