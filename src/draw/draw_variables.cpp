// The built-in variables whose values are the drawing's: an instance's
// sprite measures (sprite_width, sprite_height, sprite_xoffset,
// sprite_yoffset: its sprite's, scaled by the instance's image scale; 0
// without a sprite) and the size of a room background layer's background
// (background_width, background_height). The catalogue that names them is
// the machine's (vm/builtin_variables.h).
#include "draw/background.h"
#include "draw/sprite.h"
#include "vm/builtin_variables.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

template <typename Measure>
bool SpriteMeasure(CInstance* self, RValue* out, Measure measure) {
  if (!self) return false;
  const CSprite* sprite = Sprite_Get(self->spriteIndex);
  return BuiltinVariable_Real(out, sprite ? measure(*sprite) : 0.0);
}

}  // namespace

bool IV_GetSpriteWidth(CInstance* self, int32_t, RValue* out) {
  return SpriteMeasure(self, out, [self](const CSprite& s) {
    return static_cast<double>(static_cast<float>(s.width) * self->imageXScale);
  });
}

bool IV_GetSpriteHeight(CInstance* self, int32_t, RValue* out) {
  return SpriteMeasure(self, out, [self](const CSprite& s) {
    return static_cast<double>(static_cast<float>(s.height) * self->imageYScale);
  });
}

bool IV_GetSpriteXOffset(CInstance* self, int32_t, RValue* out) {
  return SpriteMeasure(self, out, [self](const CSprite& s) {
    return static_cast<double>(static_cast<float>(s.originX) * self->imageXScale);
  });
}

bool IV_GetSpriteYOffset(CInstance* self, int32_t, RValue* out) {
  return SpriteMeasure(self, out, [self](const CSprite& s) {
    return static_cast<double>(static_cast<float>(s.originY) * self->imageYScale);
  });
}

namespace {

// The layer of the room the frame runs; without one, a room's defaults.
const RoomBackground& Layer(int32_t index) {
  static const CRoom kDefault;
  const CRoom* room = g_runState.currentRoom;
  const int slot = index >= 0 && index < kRoomBackgroundCount ? index : 0;
  return (room ? *room : kDefault).backgrounds[slot];
}

}  // namespace

bool GV_GetBackgroundWidth(CInstance*, int32_t index, RValue* out) {
  const CBackground* background = Background_Get(Layer(index).index);
  return BuiltinVariable_Real(out, background ? background->GetWidth() : 0);
}
bool GV_GetBackgroundHeight(CInstance*, int32_t index, RValue* out) {
  const CBackground* background = Background_Get(Layer(index).index);
  return BuiltinVariable_Real(out, background ? background->GetHeight() : 0);
}
