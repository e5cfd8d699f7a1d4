// The real shell and its real backend updating from a local HTTPS feed:
// a package signed with another key is refused and changes nothing; the
// good one downloads with progress, and on "install" replaces a copy of the
// program's folder and the shell restarts into it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "internal/testdir/archive.h"
#include "internal/testdir/file_bytes.h"
#include "shell/service/backend_client.h"
#include "shell/shell_home_test.h"
#include "shell/update/feed_stand_in_test.h"
#include "shell/update/install.h"
#include "shell/update/signing_test.h"

namespace tulvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// A copy of the program's folder, marked as the program's own, with the
// real backend, agent and page beside the shell.
std::string programFolder(const ShellHome& h) {
  const std::string bin = h.home / "bin";
  fs::create_directories(bin);
  fs::copy_file(TULVO_PROGRAM, bin + "/tulvo-editor");
  std::ofstream(bin + "/" + kProgramMarker);
  for (const char* name : {"tulvo-backend", "agent", "web"})
    fs::create_symlink(fs::canonical(std::string(TULVO_BINARY_DIR "/shell/") + name),
                       bin + "/" + name);
  return bin;
}

uint16_t portOf(const json& host) {
  std::string url = host.value("url", "");
  auto colon = url.rfind(':');
  return colon == url.npos ? 0 : uint16_t(std::stoi(url.substr(colon + 1)));
}

TEST(ShellUpdate, RefusesAForeignKeyThenInstallsTheGoodPackageAndRestartsIntoIt) {
  ShellHome h;
  FeedStandIn feed;
  SigningKey key, other;
  const std::string bin = programFolder(h);
  // The package's program records its start and its arguments.
  const std::string record = h.home / "started";
  testdir::MakeArchive(h.home / "p.tar.gz", "tar.gz",
                       {{.name = "tulvo-editor",
                         .content = "#!/bin/sh\necho \"$0 $*\" >> " + record + "\n",
                         .mode = 0755},
                        {.name = "notes.txt", .content = std::string(200000, 'n')}});
  const std::string package = testdir::ReadFile(h.home / "p.tar.gz");
  feed.File("p", package);
  auto serve = [&](const SigningKey& by) {
    feed.File(
        "m.json",
        json{{"version", "0.1.131"},
             {"notes", "Faster"},
             {"platforms",
              {{"linux-x86_64",
                {{"url", feed.URL("/p")}, {"signature", by.Sign(package, "version:0.1.131")}}}}}}
            .dump());
    feed.Routes({{"/download/linux-x86_64.json", {{"file", "m.json"}}},
                 {"/p", {{"file", "p"}, {"pieces", 6}, {"pause", 0.5}}}});
  };
  serve(other);
  h.Start(bin + "/tulvo-editor",
          {"TULVO_UPDATE_FEED=" + feed.URL("/download/{{target}}-{{arch}}.json"),
           "TULVO_UPDATE_PUBKEY=" + key.Pubkey(), "TULVO_UPDATE_CA=" + feed.CA(),
           "TULVO_UPDATE_TOKEN=feed-token"});
  ASSERT_TRUE(waitFor([&] { return portOf(h.Host()) != 0; }, 90s)) << readFile(h.stderrLog);
  set_host_folder(h.data());
  auto state = [&] {
    auto body = backend_request(portOf(h.Host()), "GET", "/api/update", "", 3s);
    return body ? json::parse(*body, nullptr, false) : json();
  };
  ASSERT_TRUE(waitFor([&] { return state().value("state", "") == "failed"; }, 60s))
      << state().dump();
  EXPECT_EQ(state()["error"],
            "The signature was created with a different key than the one provided");
  EXPECT_EQ(state()["stage"], "download");
  EXPECT_EQ(readFile(bin + "/tulvo-editor"), readFile(TULVO_PROGRAM));
  EXPECT_NE(
      feed.Requests().find("GET /download/linux-x86_64.json\tBearer feed-token\tapplication/json"),
      std::string::npos);

  // Asked again with the good key: progress at least a second apart, then ready.
  serve(key);
  ASSERT_TRUE(backend_request(portOf(h.Host()), "POST", "/api/update/check", "", 3s));
  std::vector<double> progress;
  ASSERT_TRUE(waitFor(
      [&] {
        json s = state();
        if (s.value("state", "") == "downloading" && s.contains("progress") &&
            (progress.empty() || progress.back() != s["progress"].get<double>()))
          progress.push_back(s["progress"]);
        return s.value("state", "") == "ready";
      },
      60s))
      << state().dump();
  EXPECT_GE(progress.size(), 2u);
  EXPECT_EQ(state()["version"], "0.1.131");
  EXPECT_EQ(state()["notes"], "Faster");

  ASSERT_TRUE(
      backend_request(portOf(h.Host()), "POST", "/api/update/install", R"({"when":"now"})", 3s));
  ASSERT_TRUE(waitFor([&] { return !readFile(record).empty(); }, 60s)) << readFile(h.stderrLog);
  EXPECT_EQ(readFile(record), bin + "/tulvo-editor \n");
  EXPECT_EQ(readFile(bin + "/notes.txt").size(), 200000u);
  EXPECT_FALSE(fs::exists(bin + "/tulvo-backend"));
}

// "Keep" at the quit question, with an update downloaded, has the backend
// install it once idle: this one is idle, so the shell installs and restarts.
TEST(ShellUpdate, KeepAtTheQuitQuestionInstallsAWaitingUpdateOnceIdle) {
  ShellHome h;
  FeedStandIn feed;
  SigningKey key;
  const std::string bin = programFolder(h);
  const std::string record = h.home / "started";
  testdir::MakeArchive(h.home / "p.tar.gz", "tar.gz",
                       {{.name = "tulvo-editor",
                         .content = "#!/bin/sh\necho started >> " + record + "\n",
                         .mode = 0755}});
  const std::string package = testdir::ReadFile(h.home / "p.tar.gz");
  feed.File("p", package);
  feed.File(
      "m.json",
      json{{"version", "0.1.131"},
           {"platforms",
            {{"linux-x86_64",
              {{"url", feed.URL("/p")}, {"signature", key.Sign(package, "version:0.1.131")}}}}}}
          .dump());
  feed.Routes({{"/m.json", {{"file", "m.json"}}}, {"/p", {{"file", "p"}}}});
  // The page answers "keep" as soon as the update is ready.
  std::string script = writeScript(h, "keep.js", R"JS((async () => {
    for (;;) {
      const state = await (await fetch("/api/update")).json().catch(() => ({}));
      if (state.state === "ready") break;
      await new Promise((r) => setTimeout(r, 200));
    }
    await window.__tulvoShell.invoke("app_quit_answer", { choice: "keep" });
  })();)JS");
  h.Start(bin + "/tulvo-editor",
          {"TULVO_UPDATE_FEED=" + feed.URL("/m.json"), "TULVO_UPDATE_PUBKEY=" + key.Pubkey(),
           "TULVO_UPDATE_CA=" + feed.CA(), "TULVO_PAGE_SCRIPT=" + script});
  ASSERT_TRUE(waitFor([&] { return !readFile(record).empty(); }, 90s)) << readFile(h.stderrLog);
  EXPECT_EQ(readFile(record), "started\n");
}

}  // namespace
}  // namespace tulvo::shell
