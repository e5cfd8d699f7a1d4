/*
 * Runs ProgramVersion on small shell scripts written to a temporary folder. The probe works in the
 * background, so a test polls or sleeps before it expects a version. Between them the tests cover
 * a late answer, a replaced script, and the cases that stay empty.
 */
#include "internal/server/agent/setup/program_version.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/testdir/testdir.h"

namespace tulvo::setup {
namespace {

// The script is written and made executable under another name, then renamed over path, so a probe
// finds either the old program or the whole new one.
void program(const std::string& path, const std::string& says) {
  const std::string part = path + ".new";
  std::ofstream(part) << "#!/bin/sh\necho '" << says << "'\n";
  std::filesystem::permissions(part, std::filesystem::perms::owner_all);
  std::filesystem::rename(part, path);
}

// What ProgramVersion reads once its probe of the file has had time to end.
std::string settled(const std::string& path) {
  // 200 reads 25 ms apart give the probe about five seconds before the empty string is returned.
  for (int i = 0; i < 200; ++i) {
    if (std::string v = ProgramVersion(path); !v.empty()) return v;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

TEST(ProgramVersion, ComesOnALaterReadAndAgainForAReplacedProgram) {
  testdir::TempDir tmp("version");
  const std::string path = tmp / "codex-acp";
  program(path, "codex-acp 0.4.2 (build 7)");
  EXPECT_EQ(ProgramVersion(path), "") << "the first read only starts the probe";
  EXPECT_EQ(settled(path), "0.4.2");
  EXPECT_EQ(ProgramVersion(path), "0.4.2");

  // Puts at least 20 ms between the writing of the two scripts, so their file times can differ.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  program(path, "gemini 1.10");
  EXPECT_EQ(ProgramVersion(path), "") << "a new file is asked again";
  EXPECT_EQ(settled(path), "1.10");
}

TEST(ProgramVersion, IsEmptyForNoPathAMissingFileAndNoVersionPrinted) {
  testdir::TempDir tmp("version");
  EXPECT_EQ(ProgramVersion(""), "");
  EXPECT_EQ(ProgramVersion(tmp / "none"), "");
  const std::string path = tmp / "quiet";
  program(path, "no number here");
  ProgramVersion(path);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ProgramVersion(path), "") << "retried only a minute later";
}

}  // namespace
}  // namespace tulvo::setup
