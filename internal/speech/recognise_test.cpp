/*
 * Exercises the speech runner in two ways: with small shell scripts standing in for a speech
 * program, and with the embedded recogniser listening to sentences that espeak-ng speaks. The
 * fixture points TULVO_SPEECH and TMPDIR at values of its own before each test, so the machine's
 * settings don't decide the outcome and leftover folders can be seen. Scripts write their
 * arguments to a file that the test reads back afterwards. The tests of the embedded recogniser
 * need espeak-ng, ffmpeg and pocketsphinx installed, and the last one needs ffprobe as well.
 */
#include "internal/speech/recognise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "internal/osproc/run.h"
#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::speech {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr auto kLimit = std::chrono::minutes(2);

// No speech program of the machine's; temporary folders in the test's own.
struct Recognise : ::testing::Test {
  // The folder is declared first because scratch is built from its path, and members are destroyed
  // in reverse order, so the environment overrides go before the folder does.
  testdir::TempDir tmp{"tulvo-speech-test"};
  std::string scratch = tmp / "scratch";
  // Held as optionals so that SetUp can create them, TMPDIR's after its folder exists.
  std::optional<testdir::ScopedEnv> noProgram, tmpdir;
  void SetUp() override {
    noProgram.emplace("TULVO_SPEECH", "");
    fs::create_directories(scratch);
    tmpdir.emplace("TMPDIR", scratch);
  }
  // A speech program that notes its arguments and runs the shell body.
  std::string program(const std::string& name, const std::string& body) {
    const std::string path = tmp / name;
    // The redirection truncates the file on each run, so it holds the arguments of the latest run.
    // echo joins them with single spaces, so the file doesn't show where one argument ends and the
    // next begins.
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" > " << tmp.path << "/args\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  std::string args() {
    std::ifstream in(tmp / "args");
    std::string line;
    std::getline(in, line);
    return line;
  }
  // The sentence spoken by espeak-ng into a 16 kHz mono WAV.
  std::string spoken(const std::string& sentence) {
    // Both names are fixed and ffmpeg overwrites with -y, so a second call replaces the first
    // recording; a test that needs two must move the first one away.
    const std::string said = tmp / "said.wav", wav = tmp / "speech.wav";
    auto a = osproc::CombinedOutput({}, osproc::ProbeTime, "espeak-ng",
                                    {"-v", "en-us+f2", "-s", "140", "-w", said, sentence});
    EXPECT_TRUE(a.status) << a.output;
    auto b = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg",
                                    {"-v", "error", "-nostdin", "-y", "-i", said, "-ac", "1", "-ar",
                                     "16000", "-c:a", "pcm_s16le", wav});
    EXPECT_TRUE(b.status) << b.output;
    return wav;
  }
};

TEST_F(Recognise, ASpeechProgramIsFoundAndItsLastLineRead) {
  const std::string dir = tmp / "bin";
  fs::create_directories(dir);
  // The script prints "loading" before its JSON line, which checks that chatter on standard output
  // doesn't spoil the transcript.
  std::ofstream(dir + "/tulvo-speech")
      << "#!/bin/sh\necho \"$@\" > " << tmp.path << "/args\necho loading\n"
      << R"(echo '{"language":"en-GB","words":[{"start":0.5,"end":1,"text":"hi"}]}')"
      << "\n";
  fs::permissions(dir + "/tulvo-speech", fs::perms::owner_all);
  // The first folder doesn't exist, so the search has to carry on to the second.
  auto found = Helper({tmp / "none", dir});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir + "/tulvo-speech");

  // The namespace is spelled out because inside a fixture a bare Run would find the member of
  // testing::Test first.
  auto heard = speech::Run({}, kLimit, "/sounds/a b.wav", "en-GB", {dir});
  ASSERT_TRUE(heard) << heard.error().message();
  EXPECT_EQ(args(), "/sounds/a b.wav --language en-GB");
  EXPECT_EQ(heard->engine, "os") << "a transcript that names no engine";
  EXPECT_EQ(heard->language, "en-GB");
  ASSERT_EQ(heard->words.size(), 1u);
  EXPECT_EQ(heard->words[0].text, "hi");

  ASSERT_TRUE(speech::Run({}, kLimit, "x.wav", "", {dir}));
  EXPECT_EQ(args(), "x.wav") << "no language, no flag";
}

TEST_F(Recognise, FailuresSayTheLastLineAndExitThreeAndFourLackTheLanguage) {
  struct Case {
    std::string body;
    std::string message;
    bool unheard;
  };
  // The first two cases cover the two exit codes that mean a missing language, one with an earlier
  // line to discard and one with spaces to trim. "exit 2" writes nothing, so the message falls
  // back to the process status. The last case exits with 0 but prints broken JSON, so the error is
  // the parser's and lacks the "stopped" prefix.
  const Case cases[] = {
      {"echo warming up >&2; echo 'no model for fr' >&2; exit 4",
       "speech recognition stopped: no model for fr", true},
      {"echo '  nothing installed  ' >&2; exit 3", "speech recognition stopped: nothing installed",
       true},
      {"echo broken >&2; exit 1", "speech recognition stopped: broken", false},
      {"exit 2", "speech recognition stopped: exit status 2", false},
      {"echo '[{\"start\":' ", "the transcript isn't JSON words: ", false},
  };
  for (const Case& c : cases) {
    // Each pass rewrites the same script file, and the override lasts for that pass.
    testdir::ScopedEnv named("TULVO_SPEECH", program("prog", c.body));
    auto heard = speech::Run({}, kLimit, "a.wav", "fr", {});
    ASSERT_FALSE(heard) << c.body;
    EXPECT_THAT(heard.error().message(), ::testing::StartsWith(c.message)) << c.body;
    EXPECT_EQ(IsUnheard(heard.error()), c.unheard) << c.body;
  }

  // A program that can't be started writes nothing to standard error, so the start error itself
  // becomes the text after the prefix.
  testdir::ScopedEnv missing("TULVO_SPEECH", tmp / "no-such-program");
  auto heard = speech::Run({}, kLimit, "a.wav", "", {});
  ASSERT_FALSE(heard);
  EXPECT_EQ(heard.error().message(), "speech recognition stopped: start " +
                                         tmp / "no-such-program" + ": No such file or directory");

  testdir::ScopedEnv relative("TULVO_SPEECH", "bin/tulvo-speech");
  EXPECT_FALSE(Helper({})) << "a relative path hangs on the working folder";
}

TEST_F(Recognise, AStopEndsTheProgram) {
  // exec replaces the shell with sleep, so the process that was started is the one that sleeps.
  // The stop token is empty here: the 200 ms limit is what ends the 30 second sleep.
  testdir::ScopedEnv named("TULVO_SPEECH", program("slow", "exec sleep 30"));
  auto heard = speech::Run({}, std::chrono::milliseconds(200), "a.wav", "", {});
  ASSERT_FALSE(heard);
  EXPECT_THAT(heard.error().message(),
              HasSubstr("speech recognition stopped: slow gave no answer after"));
}

// The carried recogniser on pocketsphinx, in a folder of its own that goes
// with the run.
TEST_F(Recognise, TheCarriedRecogniserHearsSpokenWordsInOrder) {
  const std::vector<std::string> said = {"i",   "would", "like",   "a",
                                         "cup", "of",    "coffee", "please"};
  const std::string wav = spoken("i would like a cup of coffee please");
  auto heard = speech::Run({}, kLimit, wav, "", {});
  ASSERT_TRUE(heard) << heard.error().message();
  EXPECT_EQ(heard->engine, "os");
  EXPECT_EQ(heard->language, "en-US");
  // Counts heard words that occur in the sentence, wherever they stand; the order checked below is
  // that of the start times.
  size_t matched = 0;
  double last = 0;
  for (const HeardWord& w : heard->words) {
    matched += std::find(said.begin(), said.end(), w.text) != said.end();
    EXPECT_GE(w.start, last) << w.text;
    EXPECT_LE(w.start, w.end) << w.text;
    EXPECT_GT(w.conf, 0) << w.text;
    last = w.start;
  }
  // Recognition isn't exact, so half is enough: with 8 words spoken, at least 4 heard words must
  // match.
  EXPECT_GE(matched * 2, said.size()) << "too few words heard";
  // last now holds the start of the final word, which must fall within the first three seconds.
  EXPECT_LT(last, 3.0);
  EXPECT_TRUE(fs::is_empty(scratch)) << "the script's folder is removed after the run";

  // Asking for a language without a model must fail as Unheard and still carry the recogniser's
  // own sentence, including what is installed.
  auto french = speech::Run({}, kLimit, wav, "fr-FR", {});
  ASSERT_FALSE(french);
  EXPECT_TRUE(IsUnheard(french.error()));
  EXPECT_EQ(french.error().message(),
            "speech recognition stopped: This computer has no speech recognition for fr-FR; "
            "installed: en-US");
  EXPECT_TRUE(speech::Run({}, kLimit, wav, "en", {})) << "the language alone picks en-US";

  // The models folder named here doesn't exist, so even a run without a language has nothing to
  // listen with and must name the packages to install.
  testdir::ScopedEnv none("TULVO_SPEECH_MODELS", tmp / "no-models");
  auto uninstalled = speech::Run({}, kLimit, wav, "", {});
  ASSERT_FALSE(uninstalled);
  EXPECT_TRUE(IsUnheard(uninstalled.error()));
  EXPECT_THAT(uninstalled.error().message(),
              HasSubstr("install the Debian packages python3-pocketsphinx and pocketsphinx-en-us"));
  EXPECT_TRUE(fs::is_empty(scratch));
}

// Phrases apart in time keep their places in the sound.
TEST_F(Recognise, TheCarriedRecogniserTimesPhrasesAfterASilence) {
  const std::string first = spoken("i would like a cup of coffee please");
  // Moved aside before the next call to spoken, which writes to the same path.
  fs::rename(first, tmp / "first.wav");
  const std::string second = spoken("one two three four five six seven eight nine ten");
  const std::string joined = tmp / "joined.wav";
  // Three seconds of silence between them.
  auto ran = osproc::CombinedOutput(
      {}, osproc::ProbeTime, "ffmpeg",
      {"-v", "error", "-nostdin", "-y", "-i", tmp / "first.wav", "-f", "lavfi", "-t", "3", "-i",
       "anullsrc=r=16000:cl=mono", "-i", second, "-filter_complex", "[0][1][2]concat=n=3:v=0:a=1",
       "-c:a", "pcm_s16le", joined});
  ASSERT_TRUE(ran.status) << ran.output;
  auto heard = speech::Run({}, kLimit, joined, "", {});
  ASSERT_TRUE(heard) << heard.error().message();
  // "one" isn't in the first sentence, so a match marks the start of the second phrase.
  auto one = std::find_if(heard->words.begin(), heard->words.end(),
                          [](const HeardWord& w) { return w.text == "one"; });
  ASSERT_NE(one, heard->words.end());
  auto probe = osproc::Output(
      {}, osproc::ProbeTime, "ffprobe",
      {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", tmp / "first.wav"});
  // The second phrase begins after the first recording and the silence: a first part of 2.4 s
  // would put "one" at 5.4 s, give or take 0.15 s. A recogniser that left the silence out of its
  // clock would be about three seconds early.
  const double secondAt = std::stod(probe.output) + 3;
  EXPECT_NEAR(one->start, secondAt, 0.15);
}

}  // namespace
}  // namespace tulvo::speech
