// A bytecode game for the audio tests: the options (new-audio flag), sounds,
// their files and audio groups, and one instance whose Create event runs the
// program, whose Step and Other events run their code, and which ends the
// game after a number of steps.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mkgame/code_writer.h"
#include "mkgame/extension_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"
#include "mkgame/options_writer.h"
#include "mkgame/room_writer.h"
#include "mkgame/sound_writer.h"

struct AudioGame {
  mkgame::HeaderFields header;
  bool newAudio = true;
  std::vector<mkgame::SoundFields> sounds;
  std::vector<mkgame::AudioEntry> audio;
  std::vector<std::string> groups;  // an AGRP chunk when not empty
  std::vector<mkgame::ExtensionPackageFields> extensions;  // an EXTN chunk when not empty
  std::string create;
  std::string step;
  std::map<uint32_t, std::string> other;  // Other events by subtype (72 audio group, 74 queue ...)
  // Code run in a later step (alarms 1 to 11, set by the Create event).
  struct Timed {
    int step;
    std::string code;
  };
  std::vector<Timed> timed;
  int steps = 30;  // the game ends in this step
  int roomSpeed = 30;

  std::vector<uint8_t> Build() {
    mkgame::GameWriter game;
    header.roomOrder = {0};
    mkgame::WriteHeader(game, header);
    mkgame::OptionsFields options;
    if (newAudio) options.flags |= 1u << 2;
    mkgame::WriteOptions(game, options);
    if (!extensions.empty()) mkgame::WriteExtensions(game, extensions);
    if (!sounds.empty()) mkgame::WriteSounds(game, sounds);
    if (!groups.empty()) mkgame::WriteAudioGroups(game, groups);
    if (!sounds.empty() || !audio.empty()) mkgame::WriteAudio(game, audio);

    // Entry 0 ends the game (alarm 0, set by the Create event with the others).
    auto setAlarm = [](int alarm, int step) {
      return "push.d " + std::to_string(step) + "\nconv.d.v\npush.d " + std::to_string(alarm) +
             "\nconv.d.v\ncall.i alarm_set argc=2\npopz.v\n";
    };
    std::string alarms = setAlarm(0, steps);
    for (size_t i = 0; i < timed.size(); ++i) alarms += setAlarm(static_cast<int>(i) + 1, timed[i].step);
    std::vector<mkgame::CodeEntry> code = {{"gml_Object_obj_audio_Alarm_0", "call.i game_end argc=0\npopz.v\n"},
                                           {"gml_Object_obj_audio_Create_0", create + alarms}};
    mkgame::ObjectFields object;
    object.name = "obj_audio";
    object.events[2] = {{0, 0}};
    object.events[0] = {{0, 1}};
    for (size_t i = 0; i < timed.size(); ++i) {
      object.events[2].push_back({static_cast<uint32_t>(i) + 1, static_cast<int32_t>(code.size())});
      code.push_back({"gml_Object_obj_audio_Alarm_" + std::to_string(i + 1), timed[i].code});
    }
    if (!step.empty()) {
      object.events[3] = {{0, static_cast<int32_t>(code.size())}};
      code.push_back({"gml_Object_obj_audio_Step_0", step});
    }
    for (const auto& [subtype, text] : other) {
      object.events[7].push_back({subtype, static_cast<int32_t>(code.size())});
      code.push_back({"gml_Object_obj_audio_Other_" + std::to_string(subtype), text});
    }
    mkgame::WriteCode(game, code, header.version);
    mkgame::WriteObjects(game, {object});
    mkgame::RoomFields room;
    room.name = "rm_audio";
    room.speed = roomSpeed;
    room.instances = {{.x = 0, .y = 0, .objectIndex = 0, .id = 100001}};
    mkgame::WriteRooms(game, {room});
    return game.Build();
  }
};
