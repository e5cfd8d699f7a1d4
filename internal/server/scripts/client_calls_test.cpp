// The client's timeline calls run for real: media made from arrays come in
// and are laid down, the pictures read back show them, and every call the
// run tool's texts name is one the client has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "internal/osproc/run.h"
#include "internal/server/agent/tools/inspect.h"
#include "internal/server/agent/tools/tool_texts.h"
#include "internal/server/projects/imports.h"
#include "internal/server/scripts/script_fixture_test.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::scripts {
namespace {

using nlohmann::json;
using testing::Scripted;
namespace fs = std::filesystem;

// The system's Python: the one with NumPy and Pillow.
constexpr const char* kSystemPython = "/usr/bin/python3";

// Needs a Python that has NumPy and Pillow. The base SetUp runs first, since the Python it leaves
// in the host is then replaced; without the two modules the test is skipped before that happens.
struct ClientCalls : Scripted {
  void SetUp() override {
    Scripted::SetUp();
    // Tries the import in a separate process, given 30 seconds; a status other than zero means the
    // modules can't be loaded.
    if (!osproc::Output({}, std::chrono::seconds(30), kSystemPython, {"-c", "import numpy, PIL"})
             .status)
      GTEST_SKIP() << "no NumPy and Pillow for " << kSystemPython;
    h.Python = kSystemPython;
  }
  // A run that returned no data gives an empty object, so the size checks that follow can fail
  // with the output shown.
  json data(const ToolOut& out) {
    EXPECT_FALSE(out.IsErr) << out.Result.dump();
    return out.Result.value("data", json::object());
  }
  // Gives nothing when no import has this id or when the import carries no recipe.
  std::optional<engine::Recipe> recipeOf(const std::string& id) {
    for (const projects::Import& i : projects::ImportsOf(s).All())
      if (i.id == id) return i.recipe;
    return std::nullopt;
  }
};

TEST_F(ClientCalls, AnImageMadeFromAnArrayIsLaidDownAndItsFrameShowsIt) {
  // The array is height by width by channel, and only channel 0 is filled, which makes a plain red
  // picture. The script then reads the same timeline back as an image object, as a frame file and
  // as a contact sheet.
  const std::string code =
      "import numpy as np\n"
      "img = np.zeros((tl.height, tl.width, 3), np.uint8)\n"
      "img[:, :, 0] = 230\n"
      "clip = tl.add_image(img, at=0, length=25, name='Red card')\n"
      "pic = tl.frame_image(10)\n"
      "path = tl.frame(10)\n"
      "sheet = tl.contact_sheet(count=4)\n"
      "tulvo.result({'clip': [clip.id, clip.track, clip.at, clip.length, clip.name, clip.src],\n"
      "  'size': list(pic.size), 'centre': list(pic.getpixel((pic.width // 2, pic.height // 2))),\n"
      "  'files': [os.path.getsize(path) > 0, os.path.getsize(sheet) > 0]})\n";
  json got = data(run("import os\n" + code));
  // The list holds id, track, position, length, name and source in that order, so index 5 further
  // down is the source id.
  ASSERT_EQ(got["clip"].size(), 6u) << got.dump();
  EXPECT_EQ(got["clip"][1], "V1");
  EXPECT_EQ(got["clip"][2], 0);
  EXPECT_EQ(got["clip"][3], 25);
  EXPECT_EQ(got["clip"][4], "Red card") << "named as the bin names its source";
  EXPECT_EQ(got["size"], (json{1920, 1080}));
  ASSERT_EQ(got["centre"].size(), 3u);
  // The colour is compared with some room, as the picture read back has been through the frame
  // rendering: red from 218 to 242 passes, and green and blue must stay below 20.
  EXPECT_NEAR(got["centre"][0].get<int>(), 230, 12);
  EXPECT_LT(got["centre"][1].get<int>(), 20);
  EXPECT_LT(got["centre"][2].get<int>(), 20);
  EXPECT_EQ(got["files"], (json{true, true}));

  const std::string src = got["clip"][5];
  const engine::Source* made = e->Src().find(src);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->still);
  EXPECT_EQ(made->w, 1920);
  EXPECT_EQ(made->h, 1080);
  auto recipe = recipeOf(src);
  // Stops here if there is no recipe, because the next line reads through the optional.
  ASSERT_TRUE(recipe);
  EXPECT_EQ(recipe->code, "import os\n" + code) << "the script is its recipe";
}

TEST_F(ClientCalls, FramesAndSoundComeInAtTheirLengths) {
  // Ten full-size frames, sent one at a time: 62 MB, past the body cap.
  json got =
      data(run("import numpy as np\n"
               "def frames():\n"
               "    for i in range(10):\n"
               "        yield np.full((tl.height, tl.width, 3), i * 25, np.uint8)\n"
               "moving = tl.add_frames(frames(), name='Fade')\n"
               "t = np.arange(48000) / 48000\n"
               "tone = np.stack([np.sin(2 * np.pi * 440 * t)] * 2, axis=1) * 0.5\n"
               "sound = tl.add_audio(tone, at=5)\n"
               "tulvo.result({'frames': [moving.src, moving.track, moving.at, moving.length],\n"
               "  'sound': [sound.src, sound.track, sound.at, sound.length]})\n",
               120));
  // Both lists give source, track, position and length. Ten frames make a clip of length 10, and
  // 48000 samples at 48000 per second make one second of sound.
  ASSERT_EQ(got["frames"].size(), 4u) << got.dump();
  EXPECT_EQ(got["frames"][1], "V1");
  EXPECT_EQ(got["frames"][2], 0) << "the end of an empty track";
  EXPECT_EQ(got["frames"][3], 10);
  EXPECT_EQ(got["sound"][1], "A1");
  EXPECT_EQ(got["sound"][2], 5);
  EXPECT_EQ(got["sound"][3], 25) << "one second at 25 fps";

  const engine::Source* frames = e->Src().find(got["frames"][0].get<std::string>());
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->frames, 10);
  EXPECT_EQ(frames->w, 1920);
  const engine::Source* sound = e->Src().find(got["sound"][0].get<std::string>());
  ASSERT_NE(sound, nullptr);
  // Probes the file itself and not the engine's record of it. The csv output without section names
  // is the rate and the channel count on one line, and trimming removes the line break.
  auto probed = osproc::Output({}, std::chrono::seconds(30), "ffprobe",
                               {"-v", "error", "-show_entries", "stream=sample_rate,channels",
                                "-of", "csv=p=0", sound->original});
  EXPECT_EQ(textfmt::TrimSpace(probed.output), "48000,2");
}

TEST_F(ClientCalls, MediaItCannotMakeIsRefusedAndNothingComesIn) {
  // Counted before the refused calls, so that the comparison at the end shows whether any of them
  // left a source behind.
  const size_t before = e->Src().size();
  json got = data(
      run("import numpy as np\n"
          "said = []\n"
          "for make in [lambda: tl.add_image(np.zeros((4, 4, 5), np.uint8)),\n"
          "             lambda: tl.add_image(np.zeros((4, 4), np.int32)),\n"
          "             lambda: tl.add_frames([np.zeros((4, 4, 3), np.uint8), np.zeros((4, 6, 3), "
          "np.uint8)]),\n"
          "             lambda: tl.add_frames([])]:\n"
          "    try:\n"
          "        make()\n"
          "        said.append('made')\n"
          "    except tulvo.TulvoError as e:\n"
          "        said.append(str(e))\n"
          "tulvo.result(said)\n"));
  // One message for each call, in order: five channels, a number type that isn't taken, a second
  // frame of another size, and no frames. Sizes are given width first, so the array of shape (4,
  // 6, 3) is called 6x4.
  EXPECT_EQ(got, (json{"add_image takes a picture as (H, W), (H, W, 3) or (H, W, 4); this one is "
                       "(4, 4, 5)",
                       "add_image takes uint8, uint16 or float 0 to 1 pictures, not int32",
                       "frame 2 is 6x4 rgb24; the first was 4x4 rgb24",
                       "add_frames was given no frames"}));
  // The third call fails only at its second frame, after a good first one, so this also covers a
  // transfer that had already begun.
  EXPECT_EQ(e->Src().size(), before);
  EXPECT_FALSE(fs::exists(p->Where + "/Media/Generated/Frames.mov"))
      << "a stream that broke off left no file";
}

// Lays two pieces of a 200-frame source. The first takes 20 frames from frame 10 and covers 0 to
// 20. The second names no position or length, so it starts at 20 and takes the 10 frames from 190
// to the end of the source.
TEST_F(ClientCalls, SourcesInsertsAndClipsReadAsTheToolSays) {
  json got =
      data(run("found = [s for s in session.sources('interview') if s['id'] == 's1']\n"
               "tl.insert('s1', at=0, frm=10, length=20, a=None)\n"
               "tl.insert('s1', frm=190)\n"
               "first, second = tl['V1']\n"
               "tulvo.result({'found': found[0]['frames'] if found else None,\n"
               "  'first': [first.source_in, first.length, first.end, first.name],\n"
               "  'second': [second.at, second.length],\n"
               "  'at': tl.at(25, 'V1').id == second.id, 'by_id': tl.clip(first.id).src,\n"
               "  'sound': tl.at(0, 'A1') is None, 'gap': tl.at(40, 'V1') is None,\n"
               "  'reads': [tl.markers, len(tl.tracks) > 0]})\n"));
  EXPECT_EQ(got["found"], 200);
  // The values are start in the source, length, end on the timeline and name; the end is 0 + 20.
  EXPECT_EQ(got["first"], (json{10, 20, 20, "interview"}));
  EXPECT_EQ(got["second"], (json{20, 10})) << "the end of the cut and the rest of the source";
  // Frame 25 lies in the second clip, which covers 20 to 30, while frame 40 lies past both and
  // finds nothing.
  EXPECT_EQ(got["at"], true);
  EXPECT_EQ(got["by_id"], "s1");
  EXPECT_EQ(got["sound"], true) << "a=None laid no sound for the first";
  EXPECT_EQ(got["gap"], true);
  EXPECT_EQ(got["reads"], (json{json::array(), true}));
}

TEST_F(ClientCalls, TheCallsTheTextsNameAreTheClients) {
  // Gathers the run tool's description and the call line of each helper for the listed topics into
  // one text to search.
  std::string texts = tools::RunDescription();
  for (const json& h :
       tools::scriptHelpers("stage record look sound mix watch motion track image frames audio"))
    texts += "\n" + h["call"].get<std::string>();
  // tl.x(, session.x(, tulvo.x( and tulvo.stage.x(, and the clip's calls.
  const std::regex call(R"(\b(tl|session|tulvo\.stage|tulvo|clip)\.([a-z_]+)\()");
  // A set, because the texts may name a call more than once. Each entry joins owner and call, so
  // tl.add_image( is kept as tl.add_image.
  std::set<std::string> named;
  for (std::sregex_iterator it(texts.begin(), texts.end(), call), end; it != end; ++it)
    named.insert((*it)[1].str() + "." + (*it)[2].str());
  // Guards against a pattern that finds next to nothing: with an empty list, the check at the end
  // would pass without having tested a single call.
  ASSERT_GT(named.size(), 20u);
  std::string list;
  // Writes the names as the items of a Python list. The pattern lets through only lowercase
  // letters, underscores and dots, so they need no escaping.
  for (const std::string& n : named) list += "'" + n + "', ";
  // The script splits each name at its last dot, so a stage call is looked up on tulvo.stage and
  // not on tulvo. getattr falls back to None, which isn't callable, so an unknown name is
  // collected and raises nothing.
  json got =
      data(run("owners = {'tl': tulvo.Timeline, 'session': session, 'tulvo': tulvo,\n"
               "  'tulvo.stage': tulvo.stage, 'clip': tulvo.Clip}\n"
               "missing = []\n"
               "for name in [" +
               list +
               "]:\n"
               "    owner, dot, call = name.rpartition('.')\n"
               "    if not callable(getattr(owners[owner], call, None)):\n"
               "        missing.append(name)\n"
               "tulvo.result(missing)\n"));
  EXPECT_EQ(got, json::array()) << "named in the texts but not in the client";
}

}  // namespace
}  // namespace tulvo::scripts
