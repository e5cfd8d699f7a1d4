/*
 * Checks the launch plan, its folder and program lookups, and the rotation of the service logs.
 * The tests work on real temporary folders and set the environment variables that the code reads,
 * so results don't hang on the user's own folders or PATH. Expected paths are built from the
 * temporary folder. Within a test the order of steps matters, since later checks build on files
 * and variables set earlier.
 */
#include "shell/service/launch_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"
#include "shell/service/service_logs.h"

namespace tulvo::shell {
namespace {

namespace fs = std::filesystem;

// Compares the whole argument list, so a changed order, a lost flag or a flag joined to its value
// fails.
TEST(LaunchPlan, PassesEachFlagAndValueAsElementsOfTheirOwn) {
  testdir::TempDir home("shell-plan");
  ShellFolders folders{home / "res", home / "data", home / "logs"};
  // projects_folder looks here first, which keeps the user's real Videos folder out of the plan.
  testdir::ScopedEnv videos("XDG_VIDEOS_DIR", home / "Videos");
  testdir::ScopedEnv url("TULVO_RUNTIME_URL", "");
  auto plan = launch_plan(folders, "0.1.130");
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->args, (std::vector<std::string>{"-version",       "0.1.130",
                                                  "-idle-exit",     "10m",
                                                  "-data",          home / "data",
                                                  "-projects",      home / "Videos/tulvolabs",
                                                  "-dist",          home / "res/web",
                                                  "-client",        home / "res/python-client",
                                                  "-agent-cmd",     "node",
                                                  "-agent-script",  home / "res/agent/agent.mjs",
                                                  "-runtime",       home / "data/runtime",
                                                  "-workos-client", "",
                                                  "-posthog-key",   "",
                                                  "-posthog-url",   ""}));
  EXPECT_EQ(plan->program, home / "res/tulvo-backend");
  // Both folders were missing before the call, so launch_plan must have made them.
  EXPECT_TRUE(fs::is_directory(home / "data") && fs::is_directory(home / "logs"));
  EXPECT_EQ(plan->dist, home / "res/web");

  // The runtime token is the build's (none here), set even over an inherited one.
  auto token = std::find_if(plan->env.begin(), plan->env.end(),
                            [](auto& v) { return v.first == "TULVO_RUNTIME_TOKEN"; });
  ASSERT_NE(token, plan->env.end());
  EXPECT_EQ(token->second, "");

  // A value with blanks round it is passed on untrimmed.
  testdir::ScopedEnv blanks("TULVO_RUNTIME_URL", " http://mirror ");
  plan = launch_plan(folders, "0.1.130");
  // Twelve pairs make 24 elements, and the runtime url adds two. Nine pairs come before it, so its
  // flag is at 18 and its value at 19.
  ASSERT_EQ(plan->args.size(), 26u);
  EXPECT_EQ(plan->args[19], " http://mirror ");
}

TEST(LaunchPlan, FailsWithTheFolderThatCantBeMade) {
  testdir::TempDir home("shell-plan");
  // A plain file in the data folder's place makes create_directories fail.
  std::ofstream(home / "data") << "a file";
  auto plan = launch_plan({home / "res", home / "data", home / "logs"}, "0.1.130");
  ASSERT_FALSE(plan);
  // The message must begin with the path, so that the user can tell which folder is at fault.
  EXPECT_TRUE(plan.error().message().starts_with(home / "data" + ": ")) << plan.error().message();
}

// Goes through three states in turn: neither folder, the old one alone, then both. The new name is
// the answer in the first and last.
TEST(ProjectsFolder, TakesTheOldFolderOnlyWhileTheNewOneIsMissing) {
  testdir::TempDir videos("shell-videos");
  testdir::ScopedEnv env("XDG_VIDEOS_DIR", videos.path);
  EXPECT_EQ(projects_folder(), videos / "tulvolabs");
  fs::create_directory(videos / "tulvoeditor");
  EXPECT_EQ(projects_folder(), videos / "tulvoeditor");
  fs::create_directory(videos / "tulvolabs");
  EXPECT_EQ(projects_folder(), videos / "tulvolabs");
}

TEST(ClaudePath, TakesTheFirstLineTrimmedWhenSomethingIsThere) {
  testdir::TempDir dir("shell-claude");
  std::ofstream(dir / "claude") << "#!/bin/sh\n";
  // Two lines with Windows endings: the first is kept without its "\r" and the second is never
  // looked at.
  EXPECT_EQ(first_existing_line(dir / "claude" + "\r\n" + dir / "other\r\n"), dir / "claude");
  EXPECT_EQ(first_existing_line(dir / "claude" + "   "), dir / "claude");
  EXPECT_FALSE(first_existing_line(dir / "missing\n"));
  EXPECT_FALSE(first_existing_line(""));
  ::chmod((dir / "claude").c_str(), 0755);
  // The relative entry comes first and must be skipped for the absolute one to be found.
  testdir::ScopedEnv path("PATH", "relative:" + dir.path);
  EXPECT_EQ(find_claude_path(), dir / "claude");
  // With no absolute folder left in the PATH, there is nothing to search.
  testdir::ScopedEnv relative("PATH", "relative");
  EXPECT_FALSE(find_claude_path());
}

// Each open moves the earlier files up by one. After five starts the current log holds start 5,
// generations 1 to 3 hold starts 4 to 2, and start 1 is gone.
TEST(ServiceLogs, KeepThreeOlderGenerations) {
  testdir::TempDir logs("shell-logs");
  for (int start = 1; start <= 5; ++start) {
    auto out = open_service_log(logs.path, "service.log");
    ASSERT_TRUE(out);
    std::string text = "start " + std::to_string(start);
    ASSERT_EQ(::write(out.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  auto read = [&](const std::string& name) {
    std::ifstream in(logs / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read("service.log"), "start 5");
  EXPECT_EQ(read("service.1.log"), "start 4");
  EXPECT_EQ(read("service.3.log"), "start 2");
  EXPECT_FALSE(fs::exists(logs / "service.4.log"));
  // The number goes before the last extension, or at the end of a name that has none.
  EXPECT_EQ(generation_name("service.err.log", 2), "service.err.2.log");
  EXPECT_EQ(generation_name("service", 1), "service.1");
  log_service_error(logs.path, "the editor service kept ending soon after it started");
  // The line on disk gets the "tulvolabs: " prefix and a closing newline from log_service_error.
  EXPECT_EQ(read("service.err.log"),
            "tulvolabs: the editor service kept ending soon after it started\n");
}

}  // namespace
}  // namespace tulvo::shell
