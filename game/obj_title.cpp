// The title room's one instance: the title page, the story page, and on the
// next key the level with its music.
#include "draw/sprite_draw.h"
#include "draw/text.h"
#include "game/compiled.h"
#include "gfx/primitives.h"

namespace fennel {

// The counter starts on page 1. Step raises it and Draw chooses what to show from it, so it has to
// be set before either event runs.
void twl_Object_obj_title_Create_0(CInstance* self, CInstance*) { SetOwn(self, slot::page, 1.0); }

void twl_Object_obj_title_Step_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_title_Step_0", 1);
  static UnitResult unit;
  Args anyKey{1.0};
  // A step without a fresh key press ends here, so one press turns one page and sounds once.
  if (!Compiled_IsTrue(CallReal(self, other, unit.get(), fn_keyboard_check_pressed, anyKey))) return;
  frame.line = 3;
  Args effort{static_cast<double>(sd_effort2), 1.0, 0.0};
  Call(self, other, unit.get(), fn_audio_play_sound, effort);
  frame.line = 4;
  RValue_AddReal(Own(self, slot::page), Own(self, slot::page), 1.0);
  // The test follows the increment: the first press makes 1 into 2 and shows the story, the second
  // makes 3 and leaves. Being an equality, it cannot ask for the room a second time if the counter
  // goes past 3.
  if (Compiled_Equal(OwnReal(self, slot::page), 3.0)) {
    frame.line = 7;
    ShowText("Going to main level.");
    frame.line = 8;
    Args room{static_cast<double>(Level)};
    // The room change waits until the step is over, so the lines below still run and start the
    // music.
    Call(self, other, unit.get(), fn_room_goto, room);
    frame.line = 9;
    Args music{static_cast<double>(sd_level), 2.0, 1.0};
    Call(self, other, unit.get(), fn_audio_play_sound, music);
  }
}

void twl_Object_obj_title_Draw_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_title_Draw_0", 1);
  static UnitResult unit;
  // Colour, font and alignment outlast the event. Page 2 leaves black, the small font and left
  // alignment behind, so each draw sets its own state first.
  Graphics_SetColour(static_cast<uint32_t>(c_white));
  Graphics_DrawSetFont(fnt_brickdot_mini_36);
  Graphics_DrawSetHAlign(1);
  const double page = OwnReal(self, slot::page);
  if (Compiled_Equal(page, 1.0)) {
    frame.line = 6;
    Args text;
    text.Real(512).Real(320).Text("TO HOME I GO!##Press Any Key To Continue#");
    Call(self, other, unit.get(), fn_draw_text, text);
  } else if (Compiled_Equal(page, 2.0)) {
    frame.line = 10;
    const double roomHeight = Builtin(self, var_room_height);
    Sprite_DrawExt(self, spr_textbox, 0, 128.0f, static_cast<float>(roomHeight - 128.0), 1.0f, 1.5f, 0.0f, c_white,
                   1.0f);
    Graphics_DrawSetFont(fnt_brickdot_mini_16);
    Graphics_SetColour(static_cast<uint32_t>(c_black));
    Graphics_DrawSetHAlign(0);
    frame.line = 14;
    Args text;
    text.Real(144).Real(Builtin(self, var_room_height) - 120.0)
        .Text("Woof! I just woke up and I'm lost. I have short-term memory.#Look, I see a nearby bone...it must "
              "have come from a nearby house! I bet I did that. #Maybe if I can backtrack and return all the "
              "bones,#I can find my way back home!");
    Call(self, other, unit.get(), fn_draw_text, text);
    frame.line = 15;
    Args portrait{static_cast<double>(spr_corgi_portrait), 0.0, 64.0, 768.0};
    Call(self, other, unit.get(), fn_draw_sprite, portrait);
  }
}

}  // namespace fennel
