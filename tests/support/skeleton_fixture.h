// A small hand-written skeleton for the kit and skeleton-sprite tests.
//
// Page "hero.png", 64 x 32: region "body" (0, 0, 16 x 16), "sword"
// (16, 0, 8 x 32), "cape" (32, 0, 32 x 32).
// Bones (data y grows upward): root; torso 20 above root; arm 20 right of
// torso. Slots in draw order: cloak (root, mesh "cape": one triangle),
// body (torso, region "body" 16 x 16 centred on the torso), weapon (arm,
// region "sword" 8 x 32 centred on the arm), hitbox (torso, a diamond of
// radius 12 round the torso).
// So with the skeleton at (X, Y) on a y-down screen and no animation: body
// covers X-8..X+8, Y-28..Y-12; sword X+16..X+24, Y-36..Y-4; the diamond's
// box is X-12..X+12, Y-32..Y-8; the cape's triangle has its corners at
// (X-8, Y+8), (X+8, Y+8), (X+8, Y-8).
// Skins: "default", and "red" whose body shows the "cape" region instead.
// Animations: "walk" 1.5 s turning the torso from 0 to 90 degrees; "wave"
// 1 s moving, turning and scaling the arm, emptying the weapon slot from
// 0.5 s, and fading the body.
#pragma once

namespace skeleton_fixture {

inline constexpr int kPageWidth = 64;
inline constexpr int kPageHeight = 32;

inline constexpr const char* kAtlas = R"(
hero.png
size: 64,32
format: RGBA8888
filter: Linear,Linear
repeat: none
body
  rotate: false
  xy: 0, 0
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1
sword
  rotate: false
  xy: 16, 0
  size: 8, 32
  orig: 8, 32
  offset: 0, 0
  index: -1
cape
  rotate: false
  xy: 32, 0
  size: 32, 32
  orig: 32, 32
  offset: 0, 0
  index: -1
)";

inline constexpr const char* kJson = R"({
"skeleton": {"hash": "fixture", "width": 48, "height": 48},
"bones": [
  {"name": "root"},
  {"name": "torso", "parent": "root", "length": 20, "y": 20},
  {"name": "arm", "parent": "torso", "length": 10, "x": 20}
],
"slots": [
  {"name": "cloak", "bone": "root", "attachment": "cape"},
  {"name": "body", "bone": "torso", "color": "ffffffff", "attachment": "body"},
  {"name": "weapon", "bone": "arm", "attachment": "sword"},
  {"name": "hitbox", "bone": "torso", "attachment": "hitbox"}
],
"skins": {
  "default": {
    "cloak": {
      "cape": {"type": "mesh", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "vertices": [-8, -8, 8, -8, 8, 8, -8, 8],
               "triangles": [0, 1, 2], "hull": 4},
      "tail": {"type": "skinnedmesh", "path": "cape", "uvs": [0, 1, 1, 1, 0.5, 0],
               "vertices": [1, 0, -4, -4, 1, 1, 0, 4, -4, 1, 2, 0, 0, 4, 0.5, 1, 4, 0, 0.5],
               "triangles": [0, 1, 2]}
    },
    "body": {"body": {"x": 0, "y": 0, "width": 16, "height": 16}},
    "weapon": {"sword": {"width": 8, "height": 32}},
    "hitbox": {"hitbox": {"type": "boundingbox", "vertices": [0, -12, 12, 0, 0, 12, -12, 0]}}
  },
  "red": {
    "body": {"body": {"path": "cape", "width": 16, "height": 16}}
  }
},
"animations": {
  "walk": {
    "bones": {"torso": {"rotate": [{"time": 0, "angle": 0}, {"time": 1.5, "angle": 90}]}}
  },
  "wave": {
    "bones": {
      "arm": {
        "rotate": [{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 0.5, "angle": 45}, {"time": 1, "angle": 0}],
        "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 0, "y": 10}],
        "scale": [{"time": 0, "x": 1, "y": 1}, {"time": 1, "x": 2, "y": 2}]
      }
    },
    "slots": {
      "weapon": {"attachment": [{"time": 0.5, "name": null}]},
      "body": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "ffffff00"}]}
    }
  }
}
})";

}  // namespace skeleton_fixture
