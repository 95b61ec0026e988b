// Game data with sounds written from a recipe, read back by the audio layer:
// the sounds, their files and an audio group file beside the container.
#include <gtest/gtest.h>

#include "audio/audio_group.h"
#include "audio_fixture.h"
#include "mkgame/recipe.h"
#include "support/audio_files.h"
#include "support/run_process.h"

namespace {

// Follows one set of sounds from a JSON recipe to playback: tone files go into a temporary folder,
// the recipe becomes a container and a separate group file, and the container is read as a game's
// would be. The group file is then attached, played from and unloaded, each step relying on the
// state left by the one before. A recipe naming an absent file closes the test.
class AudioRecipe : public AudioLayerTest {};

TEST_F(AudioRecipe, SoundsFilesAndGroupFilesReadBack) {
  TempFolder folder;
  ASSERT_TRUE(Audio_WriteBytes(folder / "tone.wav", Audio_ToneWav(440.0, 0.5)));
  ASSERT_TRUE(Audio_WriteBytes(folder / "long.wav", Audio_ToneWav(440.0, 2.0, 22050)));
  // Audio entries are matched by index within their group. snd_long asks for entry 1 of group 1,
  // so that group's list starts with null to put long.wav at index 1, and the main list holds one
  // byte in the same place.
  const std::string recipe = R"({
    "audio_groups": {"1": [null, {"path": "long.wav"}]},
    "chunks": [
      {"tag": "GEN8", "name": "Sounds"},
      {"tag": "OPTN", "new_audio": true},
      {"tag": "SOND", "sounds": [{"name": "snd_tone", "file": "tone.wav", "volume": 0.5, "audio": 0},
                                 null,
                                 {"name": "snd_long", "flags": 101, "group": 1, "audio": 1}]},
      {"tag": "AGRP", "groups": ["audiogroup_default", "audiogroup_long"]},
      {"tag": "AUDO", "entries": [{"path": "tone.wav"}, {"hex": "00"}]}
    ]})";
  std::vector<uint8_t> bytes;
  std::vector<mkgame::RecipeFile> files;
  std::string error;
  ASSERT_TRUE(mkgame::BuildFromRecipe(recipe, folder.path(), bytes, files, error)) << error;
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "audiogroup1.dat");
  Read(bytes);
  // The null sound keeps its index, so the count is 3 and snd_long is sound 2.
  ASSERT_EQ(Audio_GetSoundCount(), 3);
  EXPECT_STREQ(Audio_GetSoundNameAt(0), "snd_tone");
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  EXPECT_FLOAT_EQ(Audio_GetGain(0), 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetLength(0), 0.5f);
  EXPECT_STREQ(AudioGroup_GetName(1), "audiogroup_long");
  EXPECT_FALSE(AudioGroup_IsLoaded(1));
  // The sound is known but its group's data is not there yet, so it has no length; once the group
  // is loaded the same call gives 2 seconds.
  EXPECT_EQ(Audio_GetLength(2), -1.0f);

  std::vector<uint8_t> group = files[0].bytes;
  // The group gets its own block, separate from the vector. The test hands it over and does not
  // free it; fileData is null again after the unload.
  auto* copy = static_cast<uint8_t*>(QZ_ALLOC(group.size()));
  std::memcpy(copy, group.data(), group.size());
  ASSERT_TRUE(AudioGroup_AttachFile(1, copy, group.size(), "audiogroup1.dat"));
  AudioGroup_PrepareSounds(g_audioGroups[1]);
  AudioGroup_Tick();
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_FLOAT_EQ(Audio_GetLength(2), 2.0f);
  EXPECT_NE(capture_.Take().find("Audio group 1 -> Loaded\n"), std::string::npos);

  // Unloaded while one of its sounds plays: the sound stops, and the file
  // goes once no voice of the group is left.
  const int32_t voice = Audio_PlaySoundSimple(2, 1.0, 1);
  // The voice loops, so its end below comes from the unload and not from the tone running out.
  ASSERT_GT(voice, kAudioVoiceBase);
  EXPECT_TRUE(AudioGroup_Unload(1));
  // A second request is refused while the first is still under way.
  EXPECT_FALSE(AudioGroup_Unload(1));
  EXPECT_EQ(Audio_FindVoice(voice), nullptr);
  Audio_Tick();
  EXPECT_EQ(g_audioGroups[1]->state, kAudioGroupUnloading);
  EXPECT_NE(g_audioGroups[1]->fileData, nullptr);
  Audio_Tick();
  EXPECT_EQ(g_audioGroups[1]->state, kAudioGroupUnloaded);
  EXPECT_EQ(g_audioGroups[1]->fileData, nullptr);
  EXPECT_EQ(Audio_GetSound(2)->data, nullptr);
  // A sound that exists without data gives -1, unlike an unknown sound index, which gives 0.
  EXPECT_EQ(Audio_PlaySoundSimple(2, 1.0, 0), -1);
  // Both lines are sought as one string, so they must be printed in this order with nothing
  // between them.
  EXPECT_NE(capture_.Take().find("Audio group 1 -> Unloading...\nAudio group 1 -> Unloaded\n"), std::string::npos);

  const std::string bad = R"({"chunks": [{"tag": "AUDO", "entries": [{"path": "missing.wav"}]}]})";
  EXPECT_FALSE(mkgame::BuildFromRecipe(bad, folder.path(), bytes, files, error));
  EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
}

}  // namespace
