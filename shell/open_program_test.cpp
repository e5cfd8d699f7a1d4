// The real shell and backend under a virtual display: projects opened from
// a second start's link or path, lists that came before the backend was
// ready, and the page's file dialogs answered with keys.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "shell/shell_home_test.h"

namespace tulvo::shell {
namespace {

// A start of the shell with arguments after the program.
osproc::Command& startWith(ShellHome& h, const std::vector<std::string>& args,
                           const std::string& dir = "") {
  auto cmd = std::make_unique<osproc::Command>();
  cmd->program = TULVO_PROGRAM;
  cmd->args = args;
  cmd->env = h.env();
  cmd->dir = dir.empty() ? h.home.path : dir;
  h.stderrLog = h.home.path + "/shell-" + std::to_string(h.shells.size()) + ".err";
  h.errFd = osproc::Fd(::open(h.stderrLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  cmd->err = h.errFd.get();
  cmd->out = h.errFd.get();
  auto started = osproc::Start(*cmd);
  EXPECT_TRUE(started) << (started ? "" : started.error().message());
  h.shells.push_back(std::move(cmd));
  return *h.shells.back();
}

nlohmann::json ask(const ShellHome& h, const std::string& method, const std::string& path,
                   const std::string& body = "") {
  auto host = h.Host();
  std::vector<std::string> args = {"-s", "-X", method, "-H",
                                   "Authorization: Bearer " + host.value("token", "")};
  if (!body.empty()) args.insert(args.end(), {"-H", "Content-Type: application/json", "-d", body});
  args.push_back(host.value("url", "") + path);
  auto ran = osproc::CombinedOutput({}, 60s, "curl", args);
  return nlohmann::json::parse(ran.output, nullptr, false);
}

std::set<std::string> openIds(const ShellHome& h) {
  std::set<std::string> ids;
  auto rows = ask(h, "GET", "/api/projects/open");
  if (rows.is_array())
    for (const auto& r : rows)
      if (r.is_object() && r.contains("id") && r["id"].is_string()) ids.insert(r["id"]);
  return ids;
}

// The labels of windows.json that show the project.
std::vector<std::string> windowsOf(const ShellHome& h, const std::string& id) {
  std::vector<std::string> out;
  for (const auto& [label, project] : h.Windows())
    if (project == id) out.push_back(label);
  return out;
}

osproc::Ran keys(const std::string& window, const std::vector<std::string>& then) {
  std::vector<std::string> args = {"search", "--sync", "--onlyvisible", "--name", window,
                                   "windowfocus", "--sync"};
  args.insert(args.end(), then.begin(), then.end());
  // A window found while it is still being mapped, or another one going away
  // during the search, fails the search or the focus before any key is sent.
  osproc::Ran ran;
  for (int tries = 0; tries < 3; ++tries) {
    ran = osproc::CombinedOutput({}, 20s, "xdotool", args);
    if (ran.status || ran.output.find("X Error of failed request") == std::string::npos) break;
    std::this_thread::sleep_for(500ms);
  }
  return ran;
}

void waitReady(ShellHome& h) {
  ASSERT_TRUE(waitFor([&] { return h.Host().contains("pid") && h.Windows().count("w-2"); }, 90s))
      << readFile(h.stderrLog) << nlohmann::json(h.Windows()).dump();
}

// A closed project, moved to a folder whose name holds a colon, a
// backslash and a blank; its id.
std::pair<std::string, std::string> makeProject(ShellHome& h, const std::string& name) {
  auto made = ask(h, "POST", "/api/projects", nlohmann::json({{"name", name}}).dump());
  EXPECT_TRUE(made.is_object() && made.contains("path")) << made.dump();
  std::string id = made.value("id", ""), path = made.value("path", "");
  ask(h, "POST", "/api/projects/close", nlohmann::json({{"project", id}}).dump());
  EXPECT_TRUE(waitFor([&] { return !openIds(h).count(id); }, 10s));
  std::string moved = (fs::path(path).parent_path() / (name + ": a\\b c")).string();
  fs::rename(path, moved);
  return {moved, id};
}

TEST(OpenProjects, ALinkOpensAfterTheQuestionAndAPathAtOnce) {
  ShellHome h;
  auto& shell = h.Start();
  waitReady(h);
  auto [path, id] = makeProject(h, "Link Cut");

  // %3A, %5C and "+" in the path, after another parameter.
  std::string encoded;
  for (char c : path) encoded += c == ':' ? "%3A" : c == '\\' ? "%5c" : c == ' ' ? "+" : std::string(1, c);
  auto& second = startWith(h, {"tulvoeditor://open?x=1&path=" + encoded});
  EXPECT_EQ(ShellHome::ExitCode(second, 5s), 0);
  auto question = osproc::CombinedOutput({}, 20s, "xdotool", {"search", "--sync", "--name", "Open from a link"});
  ASSERT_TRUE(question.status) << question.output;
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(openIds(h).count(id)) << "nothing opens before the artist says so";
  screenshot("link-question");
  auto ran = keys("Open from a link", {"key", "alt+o"});
  EXPECT_TRUE(ran.status) << ran.output;
  std::string label;
  ASSERT_TRUE(waitFor(
      [&] {
        auto shown = windowsOf(h, openIds(h).count(id) ? id : "-");
        if (!shown.empty()) label = shown.front();
        return !label.empty();
      },
      60s))
      << readFile(h.home / "shell-0.err");
  EXPECT_TRUE(openIds(h).count(id));
  // The project's page names its window; the window has the focus.
  ASSERT_TRUE(waitFor(
      [&] {
        auto name = osproc::CombinedOutput({}, 5s, "xdotool", {"getwindowfocus", "getwindowname"});
        return name.output.starts_with("Link Cut");
      },
      30s));

  // A plain path opens with no question and focuses the window it has.
  size_t windows = h.Windows().size();
  auto& third = startWith(h, {"--flag", path + ".TULVO", path});
  EXPECT_EQ(ShellHome::ExitCode(third, 5s), 0);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(h.Windows().size(), windows) << "the project's window is focused, not opened twice";
  EXPECT_EQ(windowsOf(h, id).size(), 1u);

  // A relative folder is found from where the later start ran.
  auto [near, nearId] = makeProject(h, "Near Cut");
  auto& relative = startWith(h, {fs::path(near).filename().string()}, fs::path(near).parent_path());
  EXPECT_EQ(ShellHome::ExitCode(relative, 5s), 0);
  EXPECT_TRUE(waitFor([&] { return !windowsOf(h, nearId).empty(); }, 60s))
      << nlohmann::json(h.Windows()).dump();
  windows = h.Windows().size();

  // Cancel opens nothing.
  auto [other, otherId] = makeProject(h, "Other Cut");
  auto& fourth = startWith(h, {"tulvoeditor://open?path=" + other});
  EXPECT_EQ(ShellHome::ExitCode(fourth, 5s), 0);
  ran = keys("Open from a link", {"key", "Escape"});
  EXPECT_TRUE(ran.status) << ran.output;
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(openIds(h).count(otherId));
  EXPECT_EQ(h.Windows().size(), windows);
  ::killpg(shell.pid, SIGKILL);
}

TEST(OpenProjects, ListsBeforeReadinessOpenAfterIt) {
  ShellHome h;
  auto& first = h.Start();
  waitReady(h);
  auto [a, aId] = makeProject(h, "First Cut");
  auto [b, bId] = makeProject(h, "Second Cut");
  ::killpg(first.pid, SIGKILL);
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string cmdline = readFile(e.path().string() + "/cmdline");
    if (cmdline.find(h.home.path) != std::string::npos && cmdline.find("tulvo-backend") != std::string::npos)
      ::kill(std::stoi(e.path().filename().string()), SIGKILL);
  }
  ASSERT_TRUE(waitFor([&] { return ShellHome::ExitCode(first, 100ms).has_value(); }, 10s));
  fs::remove(h.data() + "/host.json");
  std::string socket = h.home / ("run/io.tulvolabs.editor-" + std::to_string(::getuid()) + ".sock");
  fs::remove(socket);

  // Both lists come while the backend starts: a folder, then a project file.
  auto& shell = startWith(h, {a});
  // The first start holds the one instance before the second comes.
  ASSERT_TRUE(waitFor([&] { return fs::exists(socket); }, 10s));
  auto& second = startWith(h, {b + "/project.tulvo"});
  EXPECT_EQ(ShellHome::ExitCode(second, 10s), 0);
  EXPECT_FALSE(h.Host().contains("pid")) << "the backend was not ready yet";
  ASSERT_TRUE(waitFor([&] { return !windowsOf(h, aId).empty() && !windowsOf(h, bId).empty(); }, 90s))
      << readFile(h.home / "shell-2.err");
  auto open = openIds(h);
  EXPECT_TRUE(open.count(aId) && open.count(bId));
  ::killpg(shell.pid, SIGKILL);
}

TEST(FileDialogs, AnswerThePageWithTheChosenPathOrNull) {
  ShellHome h;
  std::string media = h.home / "media";
  fs::create_directories(media);
  for (std::string name : {"take 1.mov", "take 2.mov"}) std::ofstream(media + "/" + name) << "x";
  std::string script = writeScript(h, "dialogs.js", R"JS(
    const shell = window.__tulvoShell;
    const got = [];
    const tell = () => shell.invoke("window_shows", { project: "dialogs:" + JSON.stringify(got), title: "" });
    (async () => {
      got.push(await shell.invoke("plugin:dialog|open", { options: { title: "Pick a take",
        filters: [{ name: "Media", extensions: ["mov"] }], defaultPath: )JS" +
                                                          nlohmann::json(media).dump() + R"JS(,
        multiple: true, canCreateDirectories: true } }));
      tell();
      got.push(await shell.invoke("plugin:dialog|open", { options: { title: "Pick nothing", directory: true } }));
      tell();
      got.push(await shell.invoke("plugin:dialog|save", { options: { title: "Save a cut",
        defaultPath: )JS" + nlohmann::json(media + "/cut.mp4").dump() + R"JS( } }));
      try { await shell.invoke("plugin:dialog|save", { options: { filters: 3 } }); } catch (e) { got.push(e); }
      setInterval(tell, 300);
    })().catch((e) => { got.push("failed: " + e); setInterval(tell, 300); });
  )JS");
  auto& shell = h.Start(TULVO_PROGRAM, {"TULVO_PAGE_SCRIPT=" + script});
  waitReady(h);

  // The name in the folder the chooser opened in, once it has settled
  // (a whole path typed races the entry's completion).
  auto ran = keys("Pick a take", {"sleep", "1", "key", "ctrl+l", "sleep", "0.5", "type", "--delay",
                                  "120", "take 2.mov"});
  EXPECT_TRUE(ran.status) << ran.output;
  std::this_thread::sleep_for(1s);
  screenshot("open-dialog");
  ran = keys("Pick a take", {"key", "Return"});
  EXPECT_TRUE(ran.status) << ran.output;
  ran = keys("Pick nothing", {"key", "Escape"});
  if (!ran.status) screenshot("open-dialog-nothing");
  EXPECT_TRUE(ran.status) << ran.output;
  // The save dialog proposes the default's name in its folder.
  ran = keys("Save a cut", {"key", "Return"});
  EXPECT_TRUE(ran.status) << ran.output;

  nlohmann::json want = {nlohmann::json::array({media + "/take 2.mov"}), nullptr, media + "/cut.mp4",
                         "invalid args `options` for command `save`: `filters` has the wrong type"};
  ASSERT_TRUE(waitFor([&] { return h.Windows()["w-2"] == "dialogs:" + want.dump(); }, 30s))
      << h.Windows()["w-2"];
  ::killpg(shell.pid, SIGKILL);
}

}  // namespace
}  // namespace tulvo::shell
