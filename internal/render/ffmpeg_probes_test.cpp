/*
 * Runs the probes against small shell scripts posing as FFmpeg. The plain probes take the script's
 * path and can be asked repeatedly in one process. The Has functions look for ffmpeg on the search
 * path and keep their answers in statics, so their tests run in child processes, where a helper
 * changes the environment step by step and reports through its exit status.
 */
#include "internal/render/ffmpeg_probes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"

namespace tulvo::render {
namespace {

using ::testing::ExitedWithCode;

// A stand-in for ffmpeg: a shell script that prints what it is given and
// ends with the exit status.
std::string fakeFFmpeg(const testdir::TempDir& dir, const std::string& filters,
                       const std::string& setparams, int status = 0,
                       const std::string& hwaccels = "") {
  // Every call with the same directory writes this same path, so a script must be probed before
  // the next one replaces it.
  const std::string path = dir / "ffmpeg";
  // The stream is a temporary, closed at the end of this statement, so the script is complete
  // before it is run. The texts stand within single quotes in the script and must not contain one.
  std::ofstream(path) << "#!/bin/sh\n"
                      << "case \"$*\" in\n"
                      << "  '-hide_banner -filters') printf '%s\\n' '" << filters << "' ;;\n"
                      << "  '-hide_banner -h filter=setparams') printf '%s\\n' '" << setparams
                      << "' ;;\n"
                      << "  '-hide_banner -hwaccels') printf '%s\\n' '" << hwaccels << "' ;;\n"
                      << "esac\n"
                      << "exit " << status << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(FFmpegProbes, WhatTheProgramPrintsAndHowItEnds) {
  testdir::TempDir dir("tulvo-probes");
  const std::string lists = fakeFFmpeg(dir, " .SC zscale            V->V       Apply resizing",
                                       "  alpha_mode        <int>   ..FV..... select alpha mode");
  EXPECT_TRUE(ListsZscale(lists));
  EXPECT_TRUE(KnowsAlphaModes(lists));

  const std::string lacks = fakeFFmpeg(dir, " ... zscaler  V->V  not the one", "  range <int>");
  EXPECT_FALSE(ListsZscale(lacks)) << "the name stands between blanks";
  EXPECT_FALSE(KnowsAlphaModes(lacks));

  // The words are printed, but the exit status of 1 makes the answer false.
  const std::string fails = fakeFFmpeg(dir, " .SC zscale  V->V", "alpha_mode", 1);
  EXPECT_FALSE(ListsZscale(fails));
  EXPECT_FALSE(KnowsAlphaModes(fails));

  EXPECT_FALSE(ListsZscale("tulvo-no-such-ffmpeg"));
  EXPECT_FALSE(KnowsAlphaModes("tulvo-no-such-ffmpeg"));
}

TEST(FFmpegProbes, VAAPIIsALineOfItsOwn) {
  testdir::TempDir dir("tulvo-probes-hw");
  EXPECT_TRUE(
      ListsVAAPI(fakeFFmpeg(dir, "", "", 0, "Hardware acceleration methods:\nvdpau\nvaapi\nqsv")));
  // The script ends its output with a newline, so vaapi_x fails for its name and not for being
  // last.
  EXPECT_FALSE(ListsVAAPI(fakeFFmpeg(dir, "", "", 0, "Hardware acceleration methods:\nvaapi_x")));
  EXPECT_FALSE(ListsVAAPI(fakeFFmpeg(dir, "", "", 1, "Hardware acceleration methods:\nvaapi")));
}

// Each in a process of its own, so the probes run afresh with the search
// path and environment it sets.
int probedOnce(bool noZscale) {
  testdir::TempDir dir("tulvo-probes-once");
  fakeFFmpeg(dir, " .SC zscale  V->V", "alpha_mode");
  ::setenv("PATH", dir.path.c_str(), 1);
  if (noZscale) ::setenv("EDITOR_NO_ZSCALE", "yes", 1);
  const bool zscale = HasZscale(), alpha = HasAlphaModes();
  // Later changes are not seen for the rest of the run.
  ::setenv("EDITOR_NO_ZSCALE", noZscale ? "" : "1", 1);
  ::setenv("PATH", "/nonexistent", 1);
  // The environment now says the opposite of what was first probed, so equal answers can only be
  // the kept ones.
  if (HasZscale() != zscale || HasAlphaModes() != alpha) return 3;
  // Bit 1 is zscale and bit 2 alpha modes: 3 is expected normally, and 2 with the switch set,
  // which must leave alpha modes alone.
  return (zscale ? 1 : 0) + (alpha ? 2 : 0) == (noZscale ? 2 : 3) ? 0 : 1;
}

TEST(FFmpegProbesDeathTest, AskedOnceAndTheSwitchTurnsZscaleOff) {
  // In this style the child runs the test program anew instead of only forking, so the kept
  // answers start out unset.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(probedOnce(false)), ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(probedOnce(true)), ExitedWithCode(0), "");
}

// An FFmpeg that cannot start leaves the question open; one that ran and
// failed answers it for the run.
int startedOrNot(bool fails) {
  testdir::TempDir dir("tulvo-probes-later");
  ::setenv("PATH", "/nonexistent", 1);
  // With no ffmpeg to start, both answers are false but must not be kept, or the script written
  // next would never be asked.
  if (HasZscale() || HasAlphaModes()) return 1;
  fakeFFmpeg(dir, " .SC zscale  V->V", "alpha_mode", fails ? 1 : 0);
  ::setenv("PATH", dir.path.c_str(), 1);
  const bool want = !fails;
  if (HasZscale() != want || HasAlphaModes() != want) return 2;
  ::setenv("PATH", "/nonexistent", 1);
  return HasZscale() == want && HasAlphaModes() == want ? 0 : 3;
}

TEST(FFmpegProbesDeathTest, OnlyAnFFmpegThatStartedGivesTheRunsAnswer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(startedOrNot(false)), ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(startedOrNot(true)), ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tulvo::render
