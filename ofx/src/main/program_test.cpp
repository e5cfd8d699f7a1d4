// tulvo-ofx over its pipes, with the test plug-ins built in the tree as
// real bundles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/testdir/testdir.h"
#include "ofx/src/main/helper_process_test.h"

namespace tulvo::ofx {
namespace {

// The folder of the well-behaved test bundles, set by the build. The scan's file paths are
// expected to begin with exactly this spelling.
const std::string plugins = TULVO_OFX_PLUGINS;
const std::string hello = R"({"ok":true,"protocol":1})";

// The library inside a bundle: the name appears both in the folder and in the file.
std::string bundle(const std::string& name) {
  return plugins + "/" + name + ".ofx.bundle/Contents/Linux-x86-64/" + name + ".ofx";
}

// The folder goes into the JSON unescaped, so it must hold no quote or backslash.
std::string scanRequest(const std::string& dir = plugins) {
  return R"({"op":"scan","dirs":[")" + dir + R"("]})";
}

// Binary, since it reads pictures as well as logs. A file that can't be opened gives an empty
// string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replies have sorted keys, so error comes before ok. The text goes in unescaped and must already
// be valid inside a JSON string.
std::string failure(const std::string& error) {
  return R"({"error":")" + error + R"(","ok":false})";
}

TEST(Program, AnswersEachRequestLineAndSkipsBlankOnes) {
  HelperProcess ofx;
  // Blank lines get no reply; CR LF reads as LF; the last line needs no LF.
  ofx.write(
      "\n  \t\n"
      R"({"op":"hello"})"
      "\r\n"
      R"({"op":"hello","x":1})");
  // Read while the input is still open: an answer must come after each line, not at the end of the
  // input.
  EXPECT_EQ(ofx.line(), hello);
  // The second request has no line feed, so the end of input is what completes it.
  ofx.endInput();
  EXPECT_EQ(ofx.line(), hello);
  EXPECT_EQ(ofx.line(), std::nullopt);
  EXPECT_EQ(ofx.finish(), 0);
}

TEST(Program, EndsWithoutAReplyAtALineThatIsNotUtf8) {
  HelperProcess ofx;
  // The bad byte sits inside a string of an otherwise good request. The valid line after it must
  // stay unanswered too, and the program still ends with status 0.
  ofx.write(R"({"op":"hello"})"
            "\n"
            "{\"op\":\"hello\",\"x\":\"\xff\"}\n"
            R"({"op":"hello"})"
            "\n");
  EXPECT_EQ(ofx.line(), hello);
  EXPECT_EQ(ofx.line(), std::nullopt);
  EXPECT_EQ(ofx.finish(), 0);
}

TEST(Program, RefusesLinesThatAreNoRequest) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"op":"Hello"})",
       "not a request: unknown variant `Hello`, expected one of `hello`, `scan`, `render` at line "
       "1 column 14"},
      {R"({})", "not a request: missing field `op` at line 1 column 2"},
      {R"({"op":"scan","dirs":null})", "not a request: invalid type: null, expected a sequence"},
      {R"({"op":"render","plugin":"p","w":1920.0,"h":1,"shm":"/x","in":0,"out":0})",
       "not a request: invalid type: floating point `1920.0`, expected i32"},
      {R"({"op":"render","plugin":"p","w":1,"h":1,"shm":"/x","in":-1,"out":0})",
       "not a request: invalid value: integer `-1`, expected u64"},
      {"[1,", "not a request: EOF while parsing a value at line 1 column 3"},
  };
  // One process takes all the cases, so a refusal that ended the loop or put answers out of step
  // would fail the next one.
  HelperProcess ofx;
  for (auto [line, error] : cases) EXPECT_EQ(ofx.ask(line), failure(error)) << line;
  EXPECT_EQ(ofx.ask(R"({"op":"hello"})"), hello);  // still serving
}

// The scan's records, in walk order, as the loop writes them: keys sorted,
// numbers in the reply's number text.
std::string expectedList() {
  // An unusable plug-in still has its id and version, with the error in place of label, group and
  // parameters.
  auto unusable = [](const std::string& name, const std::string& error) {
    return R"({"error":")" + error + R"(","file":")" + bundle(name) + R"(","id":"test.)" + name +
           R"(","version":"1.0"})";
  };
  // The extra members go between params and version because the keys are sorted: "unconnected"
  // falls between the two.
  auto plain = [](const std::string& name, const std::string& id, const std::string& label,
                  const std::string& context = "Filter", const std::string& more = "") {
    return R"({"context":"OfxImageEffectContext)" + context + R"(","file":")" + bundle(name) +
           R"(","group":"Tests","id":"test.)" + id + R"(","label":")" + label +
           R"(","params":[])" + more + R"(,"version":"1.0"})";
  };
  // Defaults are arrays even for a single value, except for the string parameter's bare text.
  // Limits, hints, groups and the secret mark appear just where a parameter has them.
  std::string invert =
      R"({"context":"OfxImageEffectContextFilter","file":")" + bundle("invert") +
      R"(","group":"Tests","id":"test.invert","label":"Invert","params":[)"
      R"({"default":[1],"hard_max":[1],"hard_min":[0],"hint":"How far to invert","label":"Amount","max":[0.5],"min":[0],"name":"amount","type":"OfxParamTypeDouble"},)"
      R"({"default":[0],"label":"mark","name":"mark","secret":true,"type":"OfxParamTypeBoolean"},)"
      R"({"default":[1,0.5,0.25,1],"group":"look","label":"tint","name":"tint","type":"OfxParamTypeRGBA"},)"
      R"({"default":[0],"label":"mode","name":"mode","options":["Box","Gaussian"],"type":"OfxParamTypeChoice"},)"
      R"({"default":"","label":"note","name":"note","type":"OfxParamTypeString"},)"
      R"({"default":[0],"label":"Keep alpha","name":"keep_alpha","type":"OfxParamTypeBoolean"}],"version":"1.2"})";
  // The bundles come in the order of their names. The bundle "failing" holds two plug-ins, so it
  // gives two records with the same file.
  return "[" + plain("aborting", "aborting", "Aborting") + "," +
         unusable("bytes_only", "it doesn't take 32-bit float pictures") + "," +
         plain("failing", "fail_message", "Fails with a message") + "," +
         plain("failing", "fail_silent", "Fails silently") + "," +
         plain("general_only", "general_only", "General only", "General", R"(,"unconnected":["Mask"])") + "," +
         plain("identity", "identity", "Identity") + "," + invert + "," +
         unusable("no_output", "it has no source and output") + "," +
         plain("threaded", "threaded", "Threaded invert") + "]";
}

TEST(Program, ScanListsTheBundlesWithTheirParameters) {
  HelperProcess ofx;
  const std::string reply = R"({"ok":true,"plugins":)" + expectedList() + "}";
  EXPECT_EQ(ofx.ask(scanRequest()), reply);
  // Known plug-ins are listed once, however often their folder is named.
  EXPECT_EQ(ofx.ask(R"({"op":"scan","dirs":[")" + plugins + R"(",")" + plugins + R"("]})"), reply);
  // Without dirs the answer still holds what the earlier requests found.
  EXPECT_EQ(ofx.ask(R"({"op":"scan"})"), reply);
}

TEST(Program, ListPrintsTheScansValue) {
  HelperProcess list({"list", plugins});
  // The bare array, without the ok and plugins members of a scan's reply.
  EXPECT_EQ(list.line(), expectedList());
  EXPECT_EQ(list.finish(), 0);
  // The argument is compared exactly, so other capitals leave the program serving requests.
  HelperProcess upper({"LIST", plugins});  // the request loop instead
  EXPECT_EQ(upper.ask(R"({"op":"hello"})"), hello);
}

TEST(Program, ScanLogsWhatItCannotReadAndStillAnswers) {
  testdir::TempDir dir("ofx");
  std::filesystem::create_directories(dir / "gone.ofx.bundle");
  const std::string errors = dir / "errors.txt";
  HelperProcess ofx({}, errors);
  const std::string missing = dir / "no-such-folder";
  EXPECT_EQ(ofx.ask(scanRequest(missing)), R"({"ok":true,"plugins":[]})");
  // A bundle without its library is still listed: with an empty id, the folder's name as label and
  // 0.0 as version.
  EXPECT_EQ(
      ofx.ask(scanRequest(dir.path)),
      R"x({"ok":true,"plugins":[{"error":"its library is missing","file":")x" + dir.path +
          R"(/gone.ofx.bundle/Contents/Linux-x86-64/gone.ofx","id":"","label":"gone.ofx.bundle","version":"0.0"}]})");
  // The program must have ended before its log is read, or the last lines could be missing.
  ofx.finish();
  std::string log = slurp(errors);
  EXPECT_NE(
      log.find("ofx scan: the folder " + missing + " can't be read: No such file or directory\n"),
      std::string::npos)
      << log;
  // Looked up just to the colon, so the reason that follows isn't fixed by this test.
  EXPECT_NE(log.find("ofx scan: " + dir.path + "/gone.ofx.bundle/Contents/Linux-x86-64/gone.ofx: "),
            std::string::npos)
      << log;
}

TEST(Program, ScanTakesLibraryFilesAndBundlesUpToThreeFoldersDown) {
  testdir::TempDir dir("ofx");
  namespace fs = std::filesystem;
  fs::create_directories(dir / "a/b/c/d");
  // Three folders down (a, b, c), the bundle is found, here through a symbolic link. The one in d
  // lies a level deeper and must not appear in the last case.
  fs::create_directory_symlink(plugins + "/identity.ofx.bundle", dir / "a/b/c/identity.ofx.bundle");
  fs::create_directory_symlink(plugins + "/invert.ofx.bundle", dir / "a/b/c/d/invert.ofx.bundle");
  const struct {
    std::string dir;
    std::vector<std::string> files;
  } cases[] = {
      {plugins + "/identity.ofx.bundle", {}},  // no plain library files in a walk
      {bundle("identity"), {bundle("identity")}},
      {dir.path, {dir / "a/b/c/identity.ofx.bundle/Contents/Linux-x86-64/identity.ofx"}},
  };
  for (const auto& c : cases) {
    // A new process for each case, since a scan also reports the plug-ins that the same process
    // found before.
    HelperProcess ofx;
    std::string reply = ofx.ask(scanRequest(c.dir)).value_or("");
    std::vector<std::string> files;
    for (size_t at = 0; (at = reply.find(R"("file":")", at)) != std::string::npos;) {
      // The searched text is 8 characters long, so at now stands on the first character of the
      // path, which runs to the next quote.
      at += 8;
      files.push_back(reply.substr(at, reply.find('"', at) - at));
    }
    EXPECT_EQ(files, c.files) << c.dir << ": " << reply;
  }
}

// A shared file holding the input picture at 0 and room for the output.
class Render : public ::testing::Test {
 protected:
  static constexpr int w = 1920, h = 1080;
  // Sixteen bytes a pixel, four floats: 33,177,600 bytes a picture.
  static constexpr size_t size = size_t(w) * h * 16;

  // Each test gets a shared file of two pictures, input first, and a process that has scanned the
  // bundles, as a render names its plug-in by an id that a scan has found.
  void SetUp() override {
    std::vector<float> input(size / 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c)
          input[(size_t(y) * w + x) * 4 + c] = float((y * 7 + x * 3 + c * 5) % 256) / 255;
    // The temporary stream is closed at the end of the statement, so the data is in the file
    // before it is lengthened.
    std::ofstream(shm, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), long(size));
    resize(2 * size);
    ASSERT_TRUE(ofx.ask(scanRequest()).has_value());
  }

  // Works both ways: a shorter length cuts the file, a longer one adds zero bytes.
  void resize(size_t length) { ASSERT_EQ(truncate(shm.c_str(), off_t(length)), 0); }

  std::string request(const std::string& plugin, const std::string& params = "{}", size_t in = 0,
                      size_t out = size, int width = w, int height = h) {
    return R"({"op":"render","plugin":")" + plugin + R"(","params":)" + params + R"(,"w":)" +
           std::to_string(width) + R"(,"h":)" + std::to_string(height) + R"(,"shm":")" + shm +
           R"(","in":)" + std::to_string(in) + R"(,"out":)" + std::to_string(out) + "}";
  }

  // The file must hold at least at + size bytes, because memcpy copies a full picture whatever
  // substr returned.
  std::vector<float> picture(size_t at) {
    std::string bytes = slurp(shm).substr(at, size);
    std::vector<float> floats(size / 4);
    std::memcpy(floats.data(), bytes.data(), size);
    return floats;
  }

  // The order matters: shm and errors are built from dir, and ofx needs errors. Being last, the
  // process is also destroyed first, while its folder still exists.
  testdir::TempDir dir{"ofx"};
  std::string shm = dir / "shared";
  std::string errors = dir / "errors.txt";
  HelperProcess ofx{{}, errors};
};

TEST_F(Render, RunsThePictureThroughThePlugin) {
  enum Expect { Inverted, Unchanged, Marked, AlphaKept };
  const struct {
    const char* plugin;
    const char* params;
    Expect expect;
  } cases[] = {
      {"test.invert", "{}", Inverted},
      {"test.invert", R"({"amount":0})", Unchanged},
      {"test.invert", "{}", Inverted},  // back to the default
      {"test.invert", R"({"mark":true})", Marked},
      {"test.invert", R"({"keep_alpha":true})", AlphaKept},
      {"test.threaded", "{}", Inverted},
      {"test.identity", "{}", Unchanged},
  };
  // Taken once before the renders, so the check at the end of each round also notices damage from
  // an earlier one.
  const std::vector<float> input = picture(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " " + c.params);
    ASSERT_EQ(ofx.ask(request(c.plugin, c.params)), R"({"ok":true})");
    std::vector<float> output = picture(size);
    if (c.expect == Unchanged) {
      EXPECT_TRUE(output == input);
      continue;
    }
    size_t wrong = 0;
    for (size_t i = 0; i < output.size(); ++i) {
      const bool alpha = i % 4 == 3;
      // The expected value is computed in double and rounded to float once, then compared exactly,
      // so a plug-in that rounds differently counts as wrong.
      wrong +=
          output[i] != (c.expect == AlphaKept && alpha ? input[i] : float(1.0 - double(input[i])));
    }
    if (c.expect == Marked) {
      // The image's origin is the bottom-left pixel: the last row's first.
      const float* last = &output[size_t(h - 1) * w * 4];
      EXPECT_EQ(std::vector<float>(last, last + 4), (std::vector<float>{0, 0, 0, 1}));
      // The marked pixel's input is 129, 134, 139 and 144 over 255, so none of its inverted values
      // is 0 or 1 and all four floats differ. More than 4 would mean that the mark reached other
      // pixels.
      EXPECT_EQ(wrong, 4u);
    } else {
      EXPECT_EQ(wrong, 0u);
    }
    EXPECT_TRUE(picture(0) == input);  // never written
  }
}

TEST_F(Render, KeepsOneInstanceAPluginWhileTheSizeStays) {
  // A smaller picture with the same plug-in, which must lead to a new instance.
  const std::string small = request("test.general_only", "{}", 0, size, 1280, 720);
  for (const std::string& r :
       {request("test.general_only"), request("test.invert"), request("test.general_only"), small})
    ASSERT_EQ(ofx.ask(r), R"({"ok":true})");
  // A render that writes nothing leaves transparent black.
  std::vector<float> output = picture(size);
  // The invert render in between left other values in this area, so the zeros must have been
  // written since.
  EXPECT_EQ(std::count(output.begin(), output.begin() + 1280 * 720 * 4, 0.0f), 1280 * 720 * 4);
  ofx.finish();
  std::string log = slurp(errors), told;
  for (size_t at = 0; (at = log.find("ofx OfxMessageMessage: ", at)) != std::string::npos;) {
    // Also steps over the "Ofx" that begins each action's name, so the names below come without
    // it.
    at += std::strlen("ofx OfxMessageMessage: Ofx");
    told += log.substr(at, log.find('\n', at) - at) + " ";
  }
  // The second full-size render adds just an identity check and a render, although another plug-in
  // ran in between. The change to 1280 × 720 ends the sequence and destroys the instance before
  // the new one is made.
  EXPECT_EQ(
      told,
      "ActionCreateInstance ImageEffectActionIsIdentity ImageEffectActionBeginSequenceRender "
      "ImageEffectActionRender ImageEffectActionIsIdentity ImageEffectActionRender "
      "ImageEffectActionEndSequenceRender ActionDestroyInstance ActionCreateInstance "
      "ImageEffectActionIsIdentity ImageEffectActionBeginSequenceRender ImageEffectActionRender ");
}

TEST_F(Render, TellsThePlugInTheTimelinesRateAndThePreviewsScaleAgainstTheProject) {
  // A 1280 × 720 preview of a 1920 × 1080 project at 25 frames a second.
  std::string preview = request("test.general_only", "{}", 0, size, 1280, 720);
  // Takes off the closing brace so that more members can follow; the text added next closes the
  // object again.
  preview.pop_back();
  preview += R"(,"fps":25,"project_w":1920,"project_h":1080,"scale_x":0.6666666666666666,)"
             R"("scale_y":0.6666666666666666})";
  // The first request has none of the new members and shows the defaults. The preview is sent
  // twice to see whether its instance is kept.
  for (const std::string& r : {request("test.general_only"), preview, preview})
    ASSERT_EQ(ofx.ask(r), R"({"ok":true})");
  ofx.finish();
  const std::string log = slurp(errors);
  std::vector<std::string> told;
  for (size_t at = 0; (at = log.find("ofx OfxMessageLog: ", at)) != std::string::npos;) {
    at += std::strlen("ofx OfxMessageLog: ");
    told.push_back(log.substr(at, log.find('\n', at) - at));
  }
  // Without them: 24, the picture's own size and scale 1.
  const std::string scaled = "rate 25 project 1920 1080 scale 0.666667 0.666667 region 1920 1080";
  EXPECT_EQ(told, (std::vector<std::string>{"rate 24 project 1920 1080 scale 1 1 region 1920 1080",
                                            scaled, scaled}));
  size_t made = 0;
  for (size_t at = 0; (at = log.find("ActionCreateInstance", at)) != std::string::npos; ++at)
    ++made;
  EXPECT_EQ(made, 2u);  // the second preview keeps the instance of the first
}

TEST_F(Render, AnswersWhyItDidNot) {
  const struct {
    std::string request;
    std::string error;
  } cases[] = {
      {request("test.invert", "{}", 0, size, 0), "no picture"},
      {request("nope"), "no such plug-in, or it can't be used"},
      {request("test.bytes_only"), "no such plug-in, or it can't be used"},
      {request("test\\u0000invert"), "a bad plug-in id"},
      {request("test.invert", R"({"note":"a\u0000b"})"), "a bad parameter"},
      {request("test.invert", "{}", 0, 0), "the pictures don't fit the shared file"},
      {request("test.invert", "{}", 0, size + 1), "the pictures don't fit the shared file"},
      {request("test.invert", "{}", 18446744073709551615u, 0),
       "the pictures don't fit the shared file"},
      {request("test.fail_message"), "the picture is too dark"},
      {request("test.fail_silent"), "it failed (status 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ofx.ask(c.request), failure(c.error)) << c.request;
  // No such file is told with the system's words and number.
  std::string missing = request("test.invert");
  // Swaps the path in the finished request, leaving the other members as they were.
  missing.replace(missing.find(shm), shm.size(), dir / "none");
  EXPECT_EQ(ofx.ask(missing), failure("the shared file: No such file or directory (os error 2)"));
}

TEST_F(Render, ChecksTheFileAtItsLengthOfTheMoment) {
  // A single byte short of two pictures is already too little.
  resize(2 * size - 1);
  EXPECT_EQ(ofx.ask(request("test.invert")), failure("the pictures don't fit the shared file"));
  resize(0);
  EXPECT_EQ(ofx.ask(request("test.invert")), failure("the pictures don't fit the shared file"));
  resize(2 * size);
  // An earlier refusal must not stick once the file is long enough again.
  EXPECT_EQ(ofx.ask(request("test.invert")), R"({"ok":true})");
}

// The program keeps the file mapped between renders: each render must still
// reach the file the name leads to at its length of the moment.
TEST_F(Render, RendersIntoTheFileTheNameLeadsToNow) {
  // Opened for reading and writing, the file keeps its length and its other bytes; opened for
  // output alone it would be emptied.
  auto fill = [&](const std::string& path, size_t at, float value) {
    std::vector<float> floats(size / 4, value);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(long(at));
    f.write(reinterpret_cast<const char*>(floats.data()), long(size));
  };
  // Exact comparison works because 0.125, 0.25, 0.5 and their inverses have exact float values.
  auto all = [](const std::vector<float>& floats, float value) {
    return std::count(floats.begin(), floats.end(), value) == long(floats.size());
  };
  ASSERT_EQ(ofx.ask(request("test.invert")), R"({"ok":true})");
  const std::vector<float> first = picture(size);

  // Another file put in its place, of the same length; the first kept
  // under another name must not be written.
  const std::string old = dir / "old";
  // The hard link keeps the first file reachable after the rename takes its name away, so a write
  // into it can be noticed.
  ASSERT_EQ(link(shm.c_str(), old.c_str()), 0);
  const std::string next = dir / "next";
  std::ofstream(next, std::ios::binary).close();
  ASSERT_EQ(truncate(next.c_str(), off_t(2 * size)), 0);
  fill(next, 0, 0.25f);
  // From here the same path leads to another file of equal length, so neither name nor length
  // reveals the change.
  ASSERT_EQ(rename(next.c_str(), shm.c_str()), 0);
  ASSERT_EQ(ofx.ask(request("test.invert")), R"({"ok":true})");
  EXPECT_TRUE(all(picture(size), 0.75f));
  std::string kept = slurp(old).substr(size, size);
  // The first file's output must still be that of the first render.
  EXPECT_EQ(std::memcmp(kept.data(), first.data(), size), 0) << "the replaced file was written";

  // Emptied and grown back to its length, then a new input.
  resize(0);
  // Same file and same length as before, but its old contents are gone and it reads as zeros until
  // the new input is filled in.
  resize(2 * size);
  fill(shm, 0, 0.125f);
  ASSERT_EQ(ofx.ask(request("test.invert")), R"({"ok":true})");
  EXPECT_TRUE(all(picture(size), 0.875f));

  // Grown, the output past the old end.
  resize(3 * size);
  // The output takes the third picture's place, which didn't exist when the file was last rendered
  // into.
  ASSERT_EQ(ofx.ask(request("test.invert", "{}", 0, 2 * size)), R"({"ok":true})");
  EXPECT_TRUE(all(picture(2 * size), 0.875f));

  // Shortened below what the request needs: refused, not read past the end.
  resize(2 * size - 1);
  EXPECT_EQ(ofx.ask(request("test.invert")), failure("the pictures don't fit the shared file"));
  resize(2 * size);
  fill(shm, 0, 0.5f);
  // With amount 0 the input comes through unchanged. The output area held 0.875 from before, so
  // 0.5 shows that this render wrote it.
  ASSERT_EQ(ofx.ask(request("test.invert", R"({"amount":0})")), R"({"ok":true})");
  EXPECT_TRUE(all(picture(size), 0.5f));
}

TEST_F(Render, APluginThatAbortsEndsTheProgram) {
  // The program ends before it can answer, so the reader meets the end of the output instead of an
  // error reply.
  EXPECT_EQ(ofx.ask(request("test.aborting")), std::nullopt);
  // Death by a signal is told as 128 plus its number, here 128 + 6 = 134.
  EXPECT_EQ(ofx.finish(), 128 + SIGABRT);
}

// Plug-ins that misbehave cost only themselves: the scan lists the others,
// a render past the picture fails at once naming the plug-in, and prints
// on standard output leave the answers in step.
class Unruly : public Render {
 protected:
  // These bundles live in a folder of their own, so the scans of the ordinary plug-ins don't list
  // them.
  static std::string unruly(const std::string& name) {
    return std::string(TULVO_OFX_UNRULY) + "/" + name + ".ofx.bundle";
  }
};

TEST_F(Unruly, AScanListsTheOthersBesideABundleThatCrashesOrIsNoFile) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "more");
  fs::create_directory_symlink(unruly("describe_crashes"),
                               dir / "more/describe_crashes.ofx.bundle");
  fs::create_directories(dir / "more/fifo.ofx.bundle/Contents/Linux-x86-64");
  // Opening a FIFO for reading waits for a writer, and none comes here: a scan that simply opened
  // the library would hang.
  ASSERT_EQ(mkfifo((dir / "more/fifo.ofx.bundle/Contents/Linux-x86-64/fifo.ofx").c_str(), 0600), 0);
  fs::create_directory_symlink(plugins + "/identity.ofx.bundle", dir / "more/identity.ofx.bundle");
  const auto answer = ofx.ask(scanRequest(dir / "more"));
  ASSERT_TRUE(answer);
  const std::string more = dir / "more";
  // The record of a bundle that couldn't be described: no id, the folder's name as label, version
  // 0.0.
  auto bad = [&](const std::string& name, const std::string& error) {
    return R"({"error":")" + error + R"(","file":")" + more + "/" + name +
           ".ofx.bundle/Contents/Linux-x86-64/" + name + R"(.ofx","id":"","label":")" + name +
           R"(.ofx.bundle","version":"0.0"})";
  };
  // Searched for within the answer, not compared whole, because the reply also lists the plug-ins
  // found in SetUp.
  EXPECT_NE(answer->find(bad("describe_crashes", "it crashed while it was scanned (Aborted)")),
            std::string::npos)
      << *answer;
  EXPECT_NE(answer->find(bad("fifo", "its library isn't a regular file")), std::string::npos)
      << *answer;
  EXPECT_NE(answer->find(R"("id":"test.identity","label":"Identity")"), std::string::npos)
      << *answer;
  // The plug-ins found before still render in the same process.
  EXPECT_EQ(ofx.ask(request("test.invert")), R"({"ok":true})");
}

TEST_F(Unruly, ARenderPastThePictureFailsAtOnceNamingThePlugIn) {
  ASSERT_TRUE(ofx.ask(scanRequest(TULVO_OFX_UNRULY)));
  // Unlike an abort, this still brings an answer that names the plug-in, and the program then ends
  // with status 70.
  EXPECT_EQ(ofx.ask(request("test.overruns")),
            failure("the plug-in test.overruns wrote outside its picture and stopped the host"));
  EXPECT_EQ(ofx.finish(), 70);
}

TEST_F(Unruly, WhatAPlugInPrintsGoesToTheLogNotIntoTheAnswers) {
  const auto scanned = ofx.ask(scanRequest(TULVO_OFX_UNRULY));
  ASSERT_TRUE(scanned);
  EXPECT_NE(scanned->find(R"("id":"test.prints","label":"Unruly prints")"), std::string::npos)
      << *scanned;
  EXPECT_EQ(ofx.ask(request("test.prints")), R"({"ok":true})");
  // Had the plug-in's print reached the answers, an extra line would be waiting and this request
  // would read that instead of its own reply.
  EXPECT_EQ(ofx.ask(R"({"op":"hello"})"), hello);
  ofx.finish();
  // What the plug-in prints looks just like a successful reply, so a mix-up couldn't be told by
  // its text; here it must turn up in the log.
  EXPECT_NE(slurp(errors).find("{\"ok\":true}\n"), std::string::npos);
}

}  // namespace
}  // namespace tulvo::ofx
