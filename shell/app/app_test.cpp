/*
 * Checks the parts of the shell that need no window: page addresses, command arguments, the saved
 * window list, the page script and the crash report. Most tests compare exact texts, so a changed
 * word in a message or a changed indent in the JSON fails here. Those that touch the disk work in
 * a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "internal/testdir/testdir.h"
#include "shell/app/crash.h"
#include "shell/app/ipc_args.h"
#include "shell/app/page_script.h"
#include "shell/app/page_url.h"
#include "shell/app/saved_windows.h"

namespace tulvo::shell {
namespace {

TEST(PageUrl, AddsTheTokenAfterThePagesQuery) {
  struct Case {
    std::string word, token, url;
  };
  // "home" becomes a query and other words a path under /p/. The token therefore joins with &
  // after "home" but with ? after a path or an empty word, and an empty token adds nothing. Slash
  // and question mark in a word are escaped, so "a/b?c" stays one path segment.
  for (const auto& c : std::vector<Case>{
           {"home", "abc", "http://127.0.0.1:47620/?home&token=abc"},
           {"home", "", "http://127.0.0.1:47620/?home"},
           {"", "abc", "http://127.0.0.1:47620/?token=abc"},
           {"p18f2", "abc", "http://127.0.0.1:47620/p/p18f2/?token=abc"},
           {"a/b?c", "", "http://127.0.0.1:47620/p/a%2Fb%3Fc/"},
       })
    EXPECT_EQ(page_url(47620, c.word, c.token), c.url) << c.word;
}

TEST(IpcArgs, RefuseTheFirstWrongArgumentWithItsKeyAndCommand) {
  struct Case {
    std::string command;
    nlohmann::json args;
    std::optional<std::string> error;
  };
  // An error of nullopt means the arguments pass. With both set_theme values wrong, `theme` is the
  // one named although the JSON object sorts "shown" first, so the order checked is the command's
  // own. A number of the wrong kind is an "invalid type", as 1e3 is for an i32 despite being
  // whole; one out of range is an "invalid value", as 256 is for a u8.
  for (const auto& c : std::vector<Case>{
           {"app_badge", {{"count", 3}}, std::nullopt},
           {"app_badge",
            {{"count", 2.5}},
            "invalid args `count` for command `app_badge`: invalid type: floating point `2.5`, "
            "expected i64"},
           {"set_theme",
            {{"theme", "dark"}},
            "invalid args `shown` for command `set_theme`: command set_theme missing required key "
            "shown"},
           {"set_theme",
            {{"theme", nullptr}, {"shown", 1}},
            "invalid args `theme` for command `set_theme`: invalid type: null, expected a string"},
           {"viewer_frame",
            {{"id", "v1"}, {"ask", -1}, {"frame", 0}, {"dir", 1}},
            "invalid args `ask` for command `viewer_frame`: invalid value: integer `-1`, expected "
            "u32"},
           {"viewer_frame", {{"id", "v1"}, {"ask", 1}, {"frame", 0}, {"dir", -1}}, std::nullopt},
           {"viewer_frame",
            {{"id", "v1"}, {"ask", 1}, {"frame", 1e3}, {"dir", -1}},
            "invalid args `frame` for command `viewer_frame`: invalid type: floating point "
            "`1000.0`, expected i32"},
           {"viewer_place",
            {{"id", "v"}, {"x", 1}, {"y", 2}, {"w", 3.5}, {"h", 4}, {"scale", 1}, {"shown", true}},
            std::nullopt},
           {"viewer_backdrop",
            {{"r", 256}, {"g", 0}, {"b", 0}},
            "invalid args `r` for command `viewer_backdrop`: invalid value: integer `256`, "
            "expected u8"},
           {"window_open", "bytes",
            "invalid args `project` for command `window_open`: command window_open expected a "
            "value for key project "
            "but the IPC call used a bytes payload"},
           {"app_badge",
            {{"count", 18446744073709551615u}},
            "invalid args `count` for command `app_badge`: invalid value: integer "
            "`18446744073709551615`, "
            "expected i64"},
           {"service_state", nlohmann::json::object(), std::nullopt},
       }) {
    // The lookup has to succeed before check_args() can take the spec by reference.
    const CommandSpec* spec = find_command(c.command);
    ASSERT_NE(spec, nullptr) << c.command;
    EXPECT_EQ(check_args(*spec, c.args), c.error) << c.command << " " << c.args.dump();
  }
  // Command names match by exact case.
  EXPECT_EQ(find_command("Set_Theme"), nullptr);
}

TEST(SavedWindows, WriteSortedKeysAndAPlaceOnlyWhenKnown) {
  std::map<std::string, WindowEntry> entries = {
      {"w-2", {"p1", WindowPlace{-10, 20, 1512, 945}}},
      {"w-10", {"", std::nullopt}},
  };
  // Labels sort as text, so "w-10" comes before "w-2". A window without a place leaves out x, y, w
  // and h altogether instead of writing zeros, which would read as a real place.
  EXPECT_EQ(windows_json(entries),
            "[\n  {\n    \"label\": \"w-10\",\n    \"project\": \"\"\n  },\n  {\n    \"h\": 945,\n"
            "    \"label\": \"w-2\",\n    \"project\": \"p1\",\n    \"w\": 1512,\n    \"x\": -10,\n"
            "    \"y\": 20\n  }\n]");
  EXPECT_EQ(windows_json({}), "[]");
  testdir::TempDir dir("shell-windows");
  write_windows_file(dir.path, "[]");
  EXPECT_TRUE(std::filesystem::exists(dir / "windows.json"));
  // The temporary name must be gone once the write has returned.
  EXPECT_FALSE(std::filesystem::exists(dir / "windows.json.tmp"));
}

TEST(SavedWindows, RestoreEachProjectOnceAndHomeForTheRest) {
  std::string file = R"([
    {"label":"w-1","project":"p1","x":5,"y":6,"w":800,"h":600},
    {"label":"w-2","project":"p1"},
    {"label":"w-3","project":""},
    {"label":"w-4","project":""},
    {"label":"w-5","project":"gone","x":1,"y":1,"w":-4,"h":3},
    {"label":"w-6","project":7,"y":1,"w":4,"h":3},
    "not an object"
  ])";
  // Seven entries give six items. w-2 repeats p1 and is dropped, which moves w-5 to index 3 and
  // w-6 to index 4. The unknown project, the numeric one and the entry that is not an object still
  // come back as home windows.
  auto items = restore_items(file, std::vector<std::string>{"p1"});
  std::vector<std::string> words;
  for (const auto& i : items) words.push_back(i.word);
  EXPECT_EQ(words, (std::vector<std::string>{"p1", "home", "home", "home", "home", "home"}));
  EXPECT_EQ(items[0].place, (WindowPlace{5, 6, 800, 600}));
  EXPECT_FALSE(items[3].place) << "a negative width drops the place";
  EXPECT_FALSE(items[4].place) << "no x, no place";
  // Before the backend is ready every project keeps its page.
  EXPECT_EQ(restore_items(file, std::nullopt)[3].word, "gone");
  EXPECT_TRUE(restore_items("[]", std::nullopt).empty());
  // Broken JSON gives an empty list, just as an empty array does.
  EXPECT_TRUE(restore_items("{", std::nullopt).empty());
}

TEST(PageScript, RunsOnlyFromAFileNoOneElseMayWrite) {
  testdir::TempDir dir("shell-script");
  auto write = [&](const std::string& name, const std::string& text, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode changes. Setting the mode by chmod afterwards keeps the umask out of it.
    std::ofstream(dir / name) << text;
    ::chmod((dir / name).c_str(), mode);
    return dir / name;
  };
  EXPECT_EQ(read_page_script(write("own.js", "run()", 0644)), "run()");
  // An empty script is a value, distinct from the missing one that the refusals below return.
  EXPECT_EQ(read_page_script(write("empty.js", "", 0600)), "");
  // 0664 lets the group write and 0646 lets others write; either bit is enough to refuse the file.
  // The bytes ff fe further down are not valid UTF-8.
  EXPECT_FALSE(read_page_script(write("shared.js", "run()", 0664)));
  EXPECT_FALSE(read_page_script(write("open.js", "run()", 0646)));
  EXPECT_FALSE(read_page_script(write("bytes.js", "\xff\xfe", 0644)));
  EXPECT_FALSE(read_page_script(dir.path));
  EXPECT_FALSE(read_page_script(dir / "missing.js"));
  EXPECT_FALSE(read_page_script(""));
}

TEST(Crash, EachFatalEndAppendsOnePanicEntry) {
  testdir::TempDir dir("shell-crash");
  std::string file = dir / "crash/shell.txt";
  record_panic(file, "first", std::source_location::current());
  // The block runs in a child process, so the hook and the abort leave the test's own process
  // alone, while the file on disk is shared. The pattern is matched against what fatal() prints on
  // stderr.
  EXPECT_EXIT(
      {
        install_crash_hook(file);
        fatal("the app failed to start: no display");
      },
      testing::KilledBySignal(SIGABRT), "panicked at");
  std::ifstream in(file);
  std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(text.starts_with("panicked at ")) << text;
  EXPECT_NE(text.find(":\nfirst\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with(":\nthe app failed to start: no display\n")) << text;
  size_t entries = 0;
  for (size_t at = 0; (at = text.find("panicked at ", at)) != std::string::npos; ++at) ++entries;
  // One entry from record_panic() and one from the child. A third would mean that the abort inside
  // fatal() had also run the signal handler.
  EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace tulvo::shell
