// Drives the built tulvo-backend on a free loopback port with a temporary
// data folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/tulvo-backend/backend_harness_test.h"
#include "internal/testdir/loopback.h"
#include "internal/testdir/processes.h"
#include "internal/testdir/testdir.h"
#include "internal/text/fonts_test.h"
#include "internal/textfmt/base64.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tulvo::testdir::TempDir;
using namespace tulvo::backend::testing;

// A socket holding a loopback port.
int holdPort(uint16_t port) {
  // Close-on-exec keeps the listening socket out of the backends the tests start. Without it a
  // backend would inherit a copy, and closing the socket here would not free the port for it. The
  // caller checks for the -1 that a failed bind or listen gives.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) return -1;
  return fd;
}

// Walks the document depth first and compares neighbouring keys of each object by bytes, so
// capitals sort before small letters. It takes ordered_json because the plain json type sorts its
// keys itself and would hide a wrong order. The path grows on the way down, as in
// ".tools[0].name", so that a failure names its place.
void expectSortedKeys(const nlohmann::ordered_json& j, const std::string& at) {
  if (j.is_object()) {
    std::string last;
    // A flag, not an empty last, marks the first key: the empty string is itself a possible key
    // and is not less than itself.
    bool first = true;
    for (auto& [k, v] : j.items()) {
      EXPECT_TRUE(first || last < k) << at << ": " << last << " before " << k;
      first = false;
      last = k;
      expectSortedKeys(v, at + "." + k);
    }
  } else if (j.is_array()) {
    for (std::size_t i = 0; i < j.size(); ++i)
      expectSortedKeys(j[i], at + "[" + std::to_string(i) + "]");
  }
}

TEST(Describe, PrintsTheSortedRecordWhateverFollowsAndTouchesNoFolder) {
  TempDir home("backend-home");
  // The home and both XDG folders lie in one temporary folder, so anything a run creates in its
  // usual places shows up in the emptiness check further down.
  std::map<std::string, std::string> env{
      {"HOME", home.path}, {"XDG_DATA_HOME", home / "share"}, {"XDG_VIDEOS_DIR", home / "Videos"}};
  Backend plain({"describe"}, env);
  // Output is read to its end before the wait. The other way round, a record larger than the pipe
  // holds would leave the program blocked in its write and the test blocked in waitpid.
  std::string first = slurp(plain.out);
  ASSERT_EQ(plain.Wait(), 0);
  // An ordinary start ends with code 2 on an unknown flag or a slot count that is no number, as
  // the CommandLine test shows. After describe such arguments must change neither the record nor
  // the exit code.
  for (std::vector<std::string> after : {std::vector<std::string>{"-data", home / "data"},
                                         {"-no-such-flag"},
                                         {"-render-slots", "many"}}) {
    std::vector<std::string> args{"describe"};
    args.insert(args.end(), after.begin(), after.end());
    Backend b(args, env);
    EXPECT_EQ(slurp(b.out), first) << after[0];
    EXPECT_EQ(b.Wait(), 0) << after[0];
  }
  // The -data folder named above lies in here too, so this also shows that describe did not create
  // it.
  EXPECT_TRUE(fs::is_empty(home.path));

  ASSERT_TRUE(first.ends_with("}\n"));
  // The 14 characters are the brace, the newline, one space, the ten of the quoted key and the
  // colon. They pin the layout: one space of indentation and no blank before the colon.
  EXPECT_EQ(first.substr(0, 14), "{\n \"commands\":");
  auto j = nlohmann::ordered_json::parse(first);
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"commands", "domains", "lifecycles", "ops", "schema",
                                            "tools"}));
  expectSortedKeys(j, "");
  // The exact counts here and below are part of the test: a new domain, command or tool needs its
  // number raised. The 40 commands are counted once more over HTTP in the app state test.
  EXPECT_EQ(j["domains"].size(), 22u);
  ASSERT_EQ(j["commands"].size(), 40u);
  EXPECT_EQ(j["commands"][0].size(), 2u);
  EXPECT_TRUE(j["commands"][0]["Name"].is_string() && j["commands"][0]["Doc"].is_string());
  EXPECT_FALSE(j["ops"].empty());
  EXPECT_FALSE(j["lifecycles"].empty());
  EXPECT_NE(std::find_if(j["lifecycles"].begin(), j["lifecycles"].end(),
                         [](const auto& m) { return m["name"] == "browser"; }),
            j["lifecycles"].end());
  EXPECT_TRUE(j["schema"].is_object());
  ASSERT_EQ(j["tools"].size(), 8u);
  EXPECT_EQ(j["tools"][0]["name"], "inspect");
  EXPECT_EQ(j["tools"][7]["name"], "settings");
}

TEST(MotionBrowser, PrintsTheBrowsersPathOrSaysWhyNotAndStartsNothingElse) {
  TempDir home("backend-motion");
  // The named path is printed as given, though the test creates no file there and the folder
  // argument does not exist either.
  Backend named({"motion-browser", home / "browsers"},
                {{"TULVO_MOTION_CHROME", "/opt/the/chrome"}});
  EXPECT_EQ(slurp(named.out), "/opt/the/chrome\n");
  EXPECT_EQ(named.Wait(), 0);
  // The entries are added to this process's own environment, so the empty value is needed to
  // cancel a browser named there. PATH holds just the empty home, so no installed browser is found
  // by name. The program itself still starts, as execv does not search PATH.
  Backend none({"motion-browser", home / "browsers"},
               {{"TULVO_MOTION_CHROME", ""}, {"PATH", home.path}, {"HOME", home.path}});
  EXPECT_EQ(slurp(none.err),
            "motion clips need a browser: install chromium, or name one with TULVO_MOTION_CHROME "
            "or -chrome\n");
  EXPECT_EQ(none.Wait(), 1);
  EXPECT_TRUE(fs::is_empty(home.path));
}

TEST(CommandLine, BadFlagsAndAMissingDataFolder) {
  // One start that ends by itself: its arguments, its exit code and a piece of what it writes to
  // stderr. The first argument labels failures, so args must not be empty.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  // The codes fall into three groups: 2 for flags that cannot be parsed, 0 for a request for help,
  // and 1 for well-formed flags without a data folder.
  for (const Case& c : std::vector<Case>{
           {{"-no-such-flag", "x"}, 2, "flag provided but not defined: -no-such-flag"},
           {{"-render-slots", "two", "-data", "/tmp"}, 2, "Usage of tulvo-backend"},
           {{"-h"}, 0, "-render-slots int"},
           // The folder new projects go to by default, as the start makes it.
           {{"-h"}, 0, "default ~/Videos/tulvolabs"},
           {{"-addr", "127.0.0.1:0"}, 1, "-data is required"},
           // mcp-stdio with nothing after it is an ordinary start; with a
           // URL it is the bridge (mcp_stdio_test.cpp).
           {{"mcp-stdio"}, 1, "-data is required"},
       }) {
    Backend b(c.args);
    std::string err = slurp(b.err);
    EXPECT_EQ(b.Wait(), c.code) << c.args[0];
    EXPECT_NE(err.find(c.says), std::string::npos) << c.args[0] << ": " << err;
  }
}

TEST(Start, WritesHostFileServesWithTheTokenAndEndsCleanlyOnSignals) {
  // Each signal gets its own data folder and port, so the second start cannot profit from a
  // host.json or a port the first one left.
  for (int sig : {SIGTERM, SIGINT}) {
    Started s;
    Backend b(s.Args());
    auto host = hostFile(s.data.path);
    ASSERT_FALSE(host.is_null()) << slurp(b.err);
    EXPECT_EQ(host["url"], "http://127.0.0.1:" + std::to_string(s.port));
    EXPECT_EQ(host["pid"], b.pid);
    EXPECT_EQ(host["version"], "dev");
    std::string token = host["token"];
    EXPECT_EQ(token.size(), 64u);
    // The file holds the token that opens the API, so nobody but its owner may read or write it.
    // The mask drops the file type and leaves the permission bits, here 0600.
    EXPECT_EQ(fs::status(s.data / "host.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // An empty token makes call leave out the Authorization header, which gives 401. With the
    // token the same server answers 404 for a path it does not serve, so a 404 here means that the
    // token was accepted.
    EXPECT_EQ(call(s.port, "GET", "/api/timelines", "").status, 401);
    EXPECT_EQ(call(s.port, "GET", "/", token).status, 404);

    ::kill(b.pid, sig);
    // Wait gives -1 for a process that a signal ended, so 0 shows that the backend caught the
    // signal and left by its own exit. The file must go with it, since it names a pid and a port
    // that are no longer served.
    EXPECT_EQ(b.Wait(), 0) << sig;
    EXPECT_FALSE(fs::exists(s.data / "host.json")) << sig;
  }
}

TEST(Start, TheTokenComesFromTheFlagElseTheHandedOnOneElseIsNew) {
  // As long as a generated token, so the length alone could not tell the two apart; the last case
  // therefore also compares the text.
  const std::string handed(64, 'a');
  struct Case {
    std::vector<std::string> flag;
    std::map<std::string, std::string> env;
    std::string want;  // empty: a new one
  };
  // The cases run from the strongest source to the weakest: the flag beats the environment, the
  // environment beats a new token, and with neither a token of 64 characters is made.
  for (const Case& c : std::vector<Case>{
           {{"-token", "given"}, {{"TULVO_TAKEOVER_TOKEN", handed}}, "given"},
           {{}, {{"TULVO_TAKEOVER_TOKEN", handed}}, handed},
           {{}, {}, ""},
       }) {
    Started s;
    Backend b(s.Args(c.flag), c.env);
    auto host = hostFile(s.data.path);
    ASSERT_FALSE(host.is_null());
    std::string token = host["token"];
    if (c.want.empty()) {
      EXPECT_EQ(token.size(), 64u);
      EXPECT_NE(token, handed);
    } else {
      EXPECT_EQ(token, c.want);
    }
    // The token in host.json must also be the one the server checks: 404 means accepted, where a
    // wrong one would give 401.
    EXPECT_EQ(call(s.port, "GET", "/", token).status, 404);
  }
}

TEST(Start, AHeldPortEndsTheStartUnlessATakeoverWaitsForIt) {
  Started busy;
  int held = holdPort(busy.port);
  ASSERT_GE(held, 0);
  // Without the takeover variable a held port is final. Reading stderr to its end also waits for
  // the process to finish writing, and no host.json may remain that would send a client to the
  // port's real holder.
  Backend refused(busy.Args());
  std::string err = slurp(refused.err);
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_NE(err.find("listen"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(busy.data / "host.json"));

  // The same start with the takeover variable must keep trying while the port is held.
  Backend taking(busy.Args(), {{"TULVO_TAKEOVER", "1"}});
  // Half a second lets the backend reach the port while it is still taken; closing the socket
  // straight away could let it bind at the first try and prove nothing. hostFile then allows up to
  // 20 s for the start to finish.
  std::this_thread::sleep_for(500ms);
  ::close(held);
  EXPECT_FALSE(hostFile(busy.data.path).is_null());
}

// RFC 3339 in UTC for a time that many seconds ago.
std::string secondsAgo(int seconds) {
  // A negative count gives a time ahead of now: secondsAgo(-60) lies one minute in the future,
  // which the lock test uses.
  std::time_t t = std::time(nullptr) - seconds;
  std::tm u{};
  gmtime_r(&t, &u);
  // The text takes 20 characters and its end mark, so 32 bytes are enough. Fractions of a second
  // are lost, so a stamp can look up to a second older than was asked for.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &u);
  return buf;
}

// Reads one JSON value per line. A file that is not there gives an empty list, while a line that
// does not parse throws and so fails the test that asked.
std::vector<nlohmann::json> lines(const std::string& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(Projects, EditsAndTheirHistoryOutliveARestartAndEveryApplyIsAudited) {
  Started s;
  // These outlive the first run: it fills them in, and the second run on the same data folder is
  // compared with them.
  std::string dir, tl, in;
  int64_t rev = 0;
  nlohmann::json historyBefore;
  {
    Running r(s);
    // A route that works on a project answers 409 while none is open, with the reason as JSON.
    auto none = r.Do("GET", "/api/timelines");
    EXPECT_EQ(none.status, 409);
    EXPECT_EQ(none.body, R"({"error":"no project is open"})");
    // The name is trimmed, and the characters a folder name cannot take are replaced: " Cut:
    // one/two " becomes the project "Cut: one/two" in the folder "Cut- one-two". The untouched
    // name is checked after the open below.
    auto made = r.Do("POST", "/api/projects", R"({"name":" Cut: one/two "})");
    ASSERT_EQ(made.status, 200) << made.body;
    dir = made.Json()["path"];
    EXPECT_EQ(dir, s.data / "projects/Cut- one-two");
    EXPECT_TRUE(fs::exists(dir + "/.editing"));
    // The same name in the same place does not collide or overwrite: the second folder gets " 2"
    // at its end. Its location is given outright here, while the first took it from the -projects
    // flag.
    auto second = r.Do("POST", "/api/projects",
                       R"({"name":"Cut: one/two","location":")" + s.data / "projects" + "\"}");
    EXPECT_EQ(second.Json()["path"], s.data / "projects/Cut- one-two 2");
    EXPECT_EQ(r.Do("POST", "/api/projects", R"({"name":"x","w":1921,"h":1080})").status, 400);
    // A location has to be an absolute path; "rel" is refused with 400, as is the size in the
    // request before it.
    EXPECT_EQ(r.Do("POST", "/api/projects", R"({"name":"x","location":"rel"})").status, 400);

    // The path may name the project file as well as its folder; the other tests pass the folder.
    // The id in the answer is what later requests carry in their query.
    auto opened = r.Do("POST", "/api/projects/open", R"({"path":")" + dir + "/project.tulvo\"}");
    ASSERT_EQ(opened.status, 200) << opened.body;
    EXPECT_EQ(opened.Json()["name"], "Cut: one/two");
    in = "?project=" + opened.Json()["id"].get<std::string>();

    EXPECT_EQ(r.Do("POST", "/api/timelines" + in, "").status, 400);
    auto added = r.Do("POST", "/api/timelines" + in, R"({"name":"Second"})");
    ASSERT_EQ(added.status, 200) << added.body;
    // The new timeline comes after the one the project was made with, so the first entry is still
    // the original, and the edits below go to it.
    auto list = r.Do("GET", "/api/timelines" + in).Json()["timelines"];
    ASSERT_EQ(list.size(), 2u);
    tl = list[0]["id"];

    auto apply = [&](const std::string& body) {
      return r.Do("POST", "/api/timelines/" + tl + "/apply" + in, body);
    };
    // Only the inside of a JSON object, without its braces, so that each call can put its own
    // fields in front of it.
    const std::string marker = R"("ops":[{"op":"marker","at":10,"name":"cue"}])";
    auto ok = apply("{\"base_revision\":0," + marker + "}").Json();
    ASSERT_EQ(ok["status"], "ok") << ok;
    EXPECT_TRUE(ok["execution_id"].is_string());
    // A dry run answers ok but must not move the revision. If it did, the next apply, which builds
    // on the revision of the first, would come back stale.
    auto dry = apply("{\"dry_run\":true," + marker + "}").Json();
    EXPECT_EQ(dry["status"], "ok");
    auto again = apply("{\"base_revision\":" + std::to_string(ok["new_revision"].get<int>()) + "," +
                       marker + "}")
                     .Json();
    ASSERT_EQ(again["status"], "ok");
    // This names the same base as the apply before it, which has since moved the timeline on by
    // one step. A stale base is an ordinary outcome, not an HTTP error: the status is 200 and the
    // body says "stale".
    auto stale = apply("{\"base_revision\":" + std::to_string(ok["new_revision"].get<int>()) + "," +
                       marker + "}");
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(stale.Json()["status"], "stale") << stale.body;
    EXPECT_EQ(apply("not json").status, 400);
    EXPECT_EQ(r.Do("POST", "/api/timelines/nope/apply" + in, "{" + marker + "}").status, 404);

    auto read = r.Do("GET", "/api/timelines/" + tl + in).Json();
    // The markers are those of the two applies that took effect; the dry run and the stale one
    // added none. From here the count goes 2, then 1 after the undo, 2 after the redo, and 1 again
    // after going back to the first apply's revision.
    EXPECT_EQ(read["timeline"]["markers"].size(), 2u);
    EXPECT_EQ(r.Do("POST", "/api/timelines/" + tl + "/undo" + in).Json()["status"], "ok");
    EXPECT_EQ(r.Do("GET", "/api/timelines/" + tl + in).Json()["timeline"]["markers"].size(), 1u);
    EXPECT_EQ(r.Do("POST", "/api/timelines/" + tl + "/redo" + in).Json()["status"], "ok");
    // Revision 0 is no target for going back, though it is accepted as the base of a first edit.
    EXPECT_EQ(r.Do("POST", "/api/timelines/" + tl + "/back" + in, R"({"rev":0})").status, 400);
    auto back = r.Do("POST", "/api/timelines/" + tl + "/back" + in,
                     "{\"rev\":" + std::to_string(ok["new_revision"].get<int>()) + "}");
    ASSERT_EQ(back.Json()["status"], "ok") << back.body;
    auto now = r.Do("GET", "/api/timelines/" + tl + in).Json();
    EXPECT_EQ(now["timeline"]["markers"].size(), 1u);
    // The revision is kept as the server gives it and not pinned to a number; what counts is that
    // the history agrees and that the restart brings the same one back.
    rev = now["revision"];
    historyBefore = r.Do("GET", "/api/timelines/" + tl + "/history" + in).Json();
    EXPECT_EQ(historyBefore["revision"], rev);
    EXPECT_GE(historyBefore["steps"].size(), 4u);
    EXPECT_EQ(r.Do("GET", "/api/timelines/" + tl + "/checks" + in).status, 200);

    EXPECT_EQ(r.Do("GET", "/api/proposals" + in).body, "[]\n");
    // For an unknown proposal keep answers 404, while discard and refit answer 409.
    EXPECT_EQ(r.Do("POST", "/api/proposals/nope/keep" + in).status, 404);
    EXPECT_EQ(r.Do("POST", "/api/proposals/nope/discard" + in).status, 409);
    EXPECT_EQ(r.Do("POST", "/api/proposals/nope/refit" + in).status, 409);

    // The four are the first edit, the dry run, the second edit and the stale one. The undo, the
    // redo and the step back went through routes of their own and add no line here.
    auto audit = lines(dir + "/log/audit.jsonl");
    ASSERT_EQ(audit.size(), 4u)
        << "one line per answered apply, none for unreadable bodies or unknown timelines";
    std::vector<std::string> tools, statuses;
    for (auto& a : audit) {
      tools.push_back(a["tool"]);
      statuses.push_back(a["status"]);
      EXPECT_EQ(a["by"], "you");
      EXPECT_EQ(a["timeline"], tl);
    }
    // A dry run is logged under a tool name of its own, so the log can tell a trial from an edit.
    // The stale apply is logged too, although it changed nothing.
    EXPECT_EQ(tools, (std::vector<std::string>{"apply", "apply_dry_run", "apply", "apply"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "ok", "ok", "stale"}));
    EXPECT_EQ(r.Stop(), 0);
  }
  // Nothing opens the project again in this run, yet the old id in the query must reach it. The
  // first run has ended by now, so the port and the data folder are free for this one.
  Running again(s);
  auto now = again.Do("GET", "/api/timelines/" + tl + in).Json();
  EXPECT_EQ(now["revision"], rev) << now;
  EXPECT_EQ(again.Do("GET", "/api/timelines/" + tl + "/history" + in).Json(), historyBefore);
}

TEST(Projects, TheEditLockHoldsAnotherEditorOffForNinetyFiveSeconds) {
  Started s;
  Running first(s);
  auto made = first.Do("POST", "/api/projects", R"({"name":"Held"})");
  ASSERT_EQ(made.status, 200);
  std::string dir = made.Json()["path"];

  // The second backend has its own data folder and port. What the two share is the project's
  // folder, so the refusal can come only from what the first one left in there.
  Started other;
  Running second(other);
  auto held = second.Do("POST", "/api/projects/open", R"({"path":")" + dir + "\"}");
  EXPECT_EQ(held.status, 409);
  EXPECT_EQ(held.Json()["code"], "project_held") << held.body;
  EXPECT_NE(held.Json()["error"].get<std::string>().find("this project is open in an editor on "),
            std::string::npos);
  // The same request with force set takes the project over from a live editor. It is closed again
  // afterwards so that the cases below start with no one holding it.
  EXPECT_EQ(
      second.Do("POST", "/api/projects/open", R"({"path":")" + dir + R"(","force":true})").status,
      200);
  second.Do("POST", "/api/projects/close", R"({"project":")" + dir + "\"}");

  EXPECT_EQ(first.Do("POST", "/api/projects/close", R"({"project":")" + dir + "\"}").Json()["ok"],
            true);
  EXPECT_FALSE(fs::exists(dir + "/.editing"));
  struct Case {
    std::string host;
    int64_t pid;
    int age;
    int status;
  };
  // gethostname need not end a name it cuts short, so the buffer starts as zeros and its last byte
  // is kept out of the call.
  char me[256] = {};
  ::gethostname(me, sizeof me - 1);
  // A child that exits at once and is then reaped yields a pid that belonged to a process and no
  // longer does. Without the wait it would remain as a zombie, and its pid would still exist.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // For a lock from another host only its age can count: 92 s old still holds, 96 s old does not,
  // even though a process with pid 1 runs here as well. For a lock of this host the process
  // decides, so a dead one frees the project after just 10 s. A stamp from the future holds.
  for (const Case& c : std::vector<Case>{
           // The stamp is in whole seconds: a few seconds short of the limit.
           {"elsewhere", 1, 92, 409},
           {"elsewhere", 1, 96, 200},
           {"elsewhere", 1, -60, 409},          // from the future
           {me, int64_t(::getpid()), 10, 409},  // a live process here
           {me, int64_t(gone), 10, 200},        // its process is gone
       }) {
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the request that must read it.
    std::ofstream(dir + "/.editing")
        << nlohmann::json{{"host", c.host}, {"pid", c.pid}, {"at", secondsAgo(c.age)}}.dump();
    auto r = second.Do("POST", "/api/projects/open", R"({"path":")" + dir + "\"}");
    EXPECT_EQ(r.status, c.status) << c.host << " " << c.age << ": " << r.body;
    // A successful open leaves the project open in the second backend, which would spoil the next
    // case. After a refused one there is nothing to close, so the answer is not looked at.
    second.Do("POST", "/api/projects/close", R"({"project":")" + dir + "\"}");
  }
  // A lock that cannot be read holds no one off.
  std::ofstream(dir + "/.editing") << "not json";
  EXPECT_EQ(second.Do("POST", "/api/projects/open", R"({"path":")" + dir + "\"}").status, 200);
}

TEST(Projects, TheRecentListAndForgetting) {
  Started s;
  Running r(s);
  std::vector<std::string> dirs;
  // The repeated name gives three different folders, the last one with a number at its end, so the
  // list can be checked by path.
  for (const char* name : {"One", "Two", "One"}) {
    auto made = r.Do("POST", "/api/projects", std::string(R"({"name":")") + name + "\"}");
    ASSERT_EQ(made.status, 200);
    dirs.push_back(made.Json()["path"]);
  }
  r.Do("POST", "/api/projects/open", R"({"path":")" + dirs[0] + "\"}");
  // Reads the file anew at each call, so the checks see what has reached the disk and not what the
  // server remembers.
  auto paths = [&] {
    std::vector<std::string> out;
    std::ifstream in(s.data / "recent.json");
    for (auto& e : nlohmann::json::parse(in)) out.push_back(e["path"]);
    return out;
  };
  // Opening an open project changes nothing; every new one goes first.
  EXPECT_EQ(paths(), (std::vector<std::string>{dirs[2], dirs[1], dirs[0]}));
  // The extra slash at the end makes this another path. Forgetting a path that is not listed is no
  // error, so the answer is 200 and the list keeps its three entries.
  EXPECT_EQ(r.Do("POST", "/api/projects/forget", R"({"path":")" + dirs[1] + "/\"}").status, 200);
  EXPECT_EQ(paths().size(), 3u) << "a path written differently is another path";
  r.Do("POST", "/api/projects/forget", R"({"path":")" + dirs[1] + "\"}");
  EXPECT_EQ(paths(), (std::vector<std::string>{dirs[2], dirs[0]}));
  // A close without a project name succeeds, while one that names an unknown project answers 404.
  EXPECT_EQ(r.Do("POST", "/api/projects/close", "{}").Json()["ok"], true);
  EXPECT_EQ(r.Do("POST", "/api/projects/close", R"({"project":"nothing"})").status, 404);
}

TEST(Projects, TheAppStateListsRecentAndFoundProjectsAndTheAppSettings) {
  Started s;
  Running r(s);
  // ordered_json keeps the keys as the server sent them, so the comparison below covers their
  // order as well as their names.
  auto fresh = nlohmann::ordered_json::parse(r.Do("GET", "/api/app").body);
  std::vector<std::string> keys;
  for (auto& [k, v] : fresh.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"project", "open", "recent", "home", "os", "mode",
                                            "onboarded", "machine_tools", "managed", "notify",
                                            "hints_seen"}));
  EXPECT_TRUE(fresh["project"].is_null());
  EXPECT_EQ(fresh["open"], nlohmann::ordered_json::array());
  EXPECT_EQ(fresh["recent"], nlohmann::ordered_json::array());
  EXPECT_EQ(fresh["home"], s.data / "projects");
  EXPECT_EQ(fresh["mode"], "lite");
  EXPECT_EQ(fresh["onboarded"], false);
  EXPECT_EQ(fresh["notify"], true) << "unset means on";
  EXPECT_EQ(fresh["hints_seen"], nlohmann::ordered_json::array());

  auto one = r.Do("POST", "/api/projects", R"({"name":"One"})").Json();
  auto two = r.Do("POST", "/api/projects", R"({"name":"Two"})").Json();
  ASSERT_TRUE(one.contains("path") && two.contains("path"));
  std::string onePath = one["path"], twoPath = two["path"];
  // The project made last is closed and its folder deleted. It has to stay at the head of the
  // recent list, marked as gone, and must not be listed as open.
  ASSERT_EQ(r.Do("POST", "/api/projects/close", R"({"project":")" + std::string(two["id"]) + "\"}")
                .status,
            200);
  fs::remove_all(twoPath);
  // Copies of a project file in the projects folder: one seen, one hidden.
  for (const char* dir : {"Found", ".hidden"}) {
    fs::path copy = fs::path(s.data / "projects") / dir;
    fs::create_directories(copy);
    // The copy carries the name of the project it came from, which is how the check below tells
    // the name in the file from the name of the folder.
    fs::copy_file(fs::path(onePath) / "project.tulvo", copy / "project.tulvo");
  }
  // These files change under a running backend, and the next request has to show the new values
  // without a restart.
  std::ofstream(s.data / "settings.json") << R"({"machine_tools": true, "notify": false})";
  std::ofstream(s.data / "hints.json") << R"({"seen": ["timeline", "agent"]})";
  // Without the mode the start fixed, recent projects make it "pro".
  fs::remove(s.data / "mode.json");
  auto state = r.Do("GET", "/api/app").Json();
  EXPECT_EQ(state["project"],
            (nlohmann::json{{"id", one["id"]}, {"name", "One"}, {"path", onePath}}));
  ASSERT_EQ(state["open"].size(), 1u) << "the closed project is not open";
  EXPECT_EQ(state["open"][0]["id"], one["id"]);
  EXPECT_EQ(state["open"][0]["state"], "idle");
  // The three are the deleted project, the open one and the copy found in the projects folder; the
  // hidden folder is passed over. Recent entries come before found ones.
  ASSERT_EQ(state["recent"].size(), 3u) << state["recent"].dump();
  EXPECT_EQ(state["recent"][0]["path"], twoPath);
  EXPECT_EQ(state["recent"][0]["gone"], true);
  EXPECT_EQ(state["recent"][1]["path"], onePath);
  EXPECT_FALSE(state["recent"][1].contains("gone"));
  EXPECT_FALSE(state["recent"][1].contains("found"));
  EXPECT_EQ(state["recent"][2]["path"], (fs::path(s.data / "projects") / "Found").string());
  EXPECT_EQ(state["recent"][2]["name"], "One") << "the name comes from the project file";
  EXPECT_EQ(state["recent"][2]["found"], true);
  EXPECT_EQ(state["mode"], "pro");
  EXPECT_EQ(state["onboarded"], true);
  EXPECT_EQ(state["machine_tools"], true);
  EXPECT_EQ(state["notify"], false);
  EXPECT_EQ(state["hints_seen"], (nlohmann::json{"timeline", "agent"}));
  // The file's mode wins over the recent list.
  std::ofstream(s.data / "mode.json") << R"({"mode": "lite"})";
  EXPECT_EQ(r.Do("GET", "/api/app").Json()["mode"], "lite");

  auto commands = r.Do("GET", "/api/commands").Json();
  ASSERT_EQ(commands.size(), 40u);
  EXPECT_TRUE(commands[0].contains("Name") && commands[0].contains("Doc"));
  EXPECT_EQ(r.Do("GET", "/api/no-such-route").status, 404);
}

TEST(Events, ChangesReachEveryOpenStreamAndClosingTheProjectEndsThem) {
  Started s;
  Running r(s);
  auto made = r.Do("POST", "/api/projects", R"({"name":"Live"})");
  ASSERT_EQ(made.status, 200);
  const std::string in = "?project=" + made.Json()["id"].get<std::string>();
  // The timeline a new project comes with serves as the target. The edits below name no base
  // revision, so the same body can be sent again and again.
  std::string tl = r.Do("GET", "/api/timelines" + in).Json()["timelines"][0]["id"];
  auto mark = [&] {
    return r.Do("POST", "/api/timelines/" + tl + "/apply" + in,
                R"({"ops":[{"op":"marker","at":1,"name":"cue"}]})");
  };

  Stream reader(s.port, r.token, in + "&page=1");
  // The greeting shows that the stream is attached. An edit made before it arrived might not be
  // reported, and the test would then wait in vain.
  ASSERT_TRUE(reader.Until(": hello\n\n"));
  EXPECT_NE(reader.got.find("Content-Type: text/event-stream"), std::string::npos);
  ASSERT_EQ(mark().status, 200);
  ASSERT_TRUE(reader.Until("data: {\"type\":\"timeline\""));

  // This stream joins after the first edit and is told of later changes only. The first edit made
  // revision 1 and the five below lead to 6, so it must carry exactly five timeline messages.
  Stream other(s.port, r.token, in);
  ASSERT_TRUE(other.Until(": hello\n\n"));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(mark().status, 200);
  ASSERT_TRUE(other.Until("\"rev\":6"));
  EXPECT_EQ(other.Count("data: {\"type\":\"timeline\""), 5u);
  EXPECT_EQ(other.Count("resync"), 0u) << "a reader that keeps up loses nothing";
  EXPECT_EQ(r.Do("POST", "/api/projects/close",
                 "{\"project\":\"" + made.Json()["id"].get<std::string>() + "\"}")
                .status,
            200);
  // Closing the project sends one last message of type app to both streams, with and without the
  // page parameter.
  ASSERT_TRUE(other.Until("data: {\"type\":\"app\"}\n\n"));
  ASSERT_TRUE(reader.Until("data: {\"type\":\"app\"}\n\n"));
  EXPECT_FALSE(reader.Until("never")) << "the stream ends after the project";
}

// The command line of a running process, after the program name.
std::vector<std::string> argsOf(pid_t pid) {
  // The kernel lists the arguments with a zero byte after each, so splitting at that byte keeps
  // blanks and empty arguments intact. For a process that has gone the result is empty.
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> out;
  for (std::string arg; std::getline(in, arg, '\0');) out.push_back(arg);
  if (!out.empty()) out.erase(out.begin());
  return out;
}

// Signal 0 delivers nothing and only tests whether the pid can be signalled. An ended child that
// nobody has reaped still counts as running.
bool running(pid_t pid) { return ::kill(pid, 0) == 0; }

// host.json once it names a process other than the one given, or null.
nlohmann::json hostFileNotOf(const std::string& data, int64_t old) {
  // The 400 rounds of 50 ms run while the file still names the old process. When there is no
  // readable file, hostFile does its own waiting of up to 20 s inside a round.
  for (int i = 0; i < 400; ++i) {
    auto j = hostFile(data);
    if (!j.is_null() && j["pid"] != old) return j;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

TEST(Life, ARestartHandsThePortAndTheTokenToANewProcessWithTheSameArguments) {
  Started s;
  // Should the test fail half-way, the detached new process still ends.
  const auto args = s.Args({"-idle-exit", "30"});
  Backend b(args);
  auto first = hostFile(s.data.path);
  ASSERT_FALSE(first.is_null());
  const std::string token = first["token"];
  // An open project before the restart, so that the new process has something to bring back.
  auto made = call(s.port, "POST", "/api/projects", token, R"({"name":"Carried"})");
  ASSERT_EQ(made.status, 200) << made.body;
  auto answer = call(s.port, "POST", "/api/host/restart", token, R"({"when":"now"})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.Json(), nlohmann::json::parse(R"({"doing":"restart","when":"now"})"));
  // Kept now because Wait sets the pid to -1, and the old one is needed to tell the new process's
  // host.json from the one before.
  const pid_t old = b.pid;
  EXPECT_EQ(b.Wait(), 0);

  auto host = hostFileNotOf(s.data.path, old);
  ASSERT_FALSE(host.is_null()) << "no new process wrote host.json";
  const pid_t fresh = host["pid"];
  // Clients hold on to the address and the token, so both must survive the change of process; only
  // the pid may differ.
  EXPECT_EQ(host["token"], token);
  EXPECT_EQ(host["url"], "http://127.0.0.1:" + std::to_string(s.port));
  EXPECT_EQ(argsOf(fresh), args);
  auto status = call(s.port, "GET", "/api/host", token);
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_EQ(status.Json()["pid"], fresh);
  EXPECT_EQ(status.Json()["stopping"], false);
  ASSERT_EQ(status.Json()["open"].size(), 1u) << "the open project came back";
  EXPECT_EQ(status.Json()["open"][0]["id"], made.Json()["id"]);

  ::kill(fresh, SIGTERM);
  // The new process is no child of the test, so waitpid cannot be used on it. It is polled for up
  // to 10 s instead.
  for (int i = 0; i < 200 && running(fresh); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(running(fresh));
  EXPECT_FALSE(fs::exists(s.data / "host.json"));
  // The test holds no pipe to the new process. Its messages are looked for in a log in the data
  // folder, which unlike host.json may be read by others (0644).
  std::ifstream log(s.data / "host.log");
  std::string logged((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(logged.find("editor service on http://127.0.0.1:" + std::to_string(s.port)),
            std::string::npos)
      << logged;
  EXPECT_EQ(fs::status(s.data / "host.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(Life, AStopAnswersFirstThenEndsTheProcess) {
  struct Case {
    std::string body, want;
  };
  // With nothing at work, a stop that would wait for idle happens at once, so "idle" comes back as
  // "now". Ending the work is reported as "quit" and pausing it as "stop"; an empty body counts as
  // a pause.
  for (const Case& c : std::vector<Case>{
           {R"({"work":"stop","when":"idle"})", R"({"doing":"quit","when":"now"})"},
           {R"({"work":"pause"})", R"({"doing":"stop","when":"now"})"},
           {"", R"({"doing":"stop","when":"now"})"},
       }) {
    Started s;
    Running r(s);
    auto answer = r.Do("POST", "/api/host/stop", c.body);
    ASSERT_EQ(answer.status, 200) << c.body << ": " << answer.body;
    EXPECT_EQ(answer.Json(), nlohmann::json::parse(c.want)) << c.body;
    // No signal is sent here: the process must end by itself, and the answer must have left before
    // it does.
    EXPECT_EQ(r.b.Wait(), 0) << c.body;
    EXPECT_FALSE(fs::exists(s.data / "host.json")) << c.body;
  }
}

// The processes whose command line holds the text.
std::vector<pid_t> processesWith(const std::string& text) {
  // A plain substring search over the command lines of the system's processes. The text should be
  // peculiar to one run, such as a path in its temporary folder, or processes of other runs would
  // match.
  std::vector<pid_t> out;
  for (const auto& p : tulvo::testdir::Processes())
    if (p.cmdline.find(text) != std::string::npos) out.push_back(p.pid);
  return out;
}

TEST(Life, AStopWithAMotionDrawingUnderWayLeavesNoRendererOrBrowser) {
  Started s;
  // The flags must be set before Running is made, because its constructor builds the command line
  // from them.
  s.flags = {"-chrome", "/usr/bin/chromium"};
  Running r(s, {{"TULVO_MOTION_CHROME", "/usr/bin/chromium"}});
  auto made = r.NewProject("Drawn");
  // A page that takes a while over every frame of a long clip.
  fs::create_directories(made.dir + "/Motion/slow");
  // Each seek keeps the page busy for 200 ms. With the 2000 frames of the clip below, one page
  // drawing them in turn would need at least 400 s, so the drawing is still going on when the stop
  // comes.
  std::ofstream(made.dir + "/Motion/slow/index.html")
      << R"(<!doctype html><html><body><div id="root" data-composition-id="main"></div><script>
tulvo.seek = () => { const end = Date.now() + 200; while (Date.now() < end) {} };
</script></body></html>)";
  const std::string tl = r.Do("GET", "/api/timelines" + made.in).Json()["timelines"][0]["id"];
  auto laid = r.Do("POST", "/api/timelines/" + tl + "/apply" + made.in,
                   R"({"ops":[{"op":"motion_clip","motion":{"name":"slow"},"at":0,"len":2000}]})");
  ASSERT_EQ(laid.Json()["status"], "ok") << laid.body;
  // The motion travels as base64 in a query value, where a plus sign, a slash and the padding have
  // meanings of their own. The first two are swapped for the URL alphabet and the trailing equals
  // signs are cut off; without padding the cut removes nothing.
  std::string m = tulvo::textfmt::Base64(R"({"motion":{"name":"slow"},"len":2000})");
  std::replace(m.begin(), m.end(), '+', '-');
  std::replace(m.begin(), m.end(), '/', '_');
  m.erase(m.find_last_not_of('=') + 1);
  // The frame request waits for the drawing; its answer is never read.
  int fd = tulvo::testdir::Dial(s.port);
  ASSERT_GE(fd, 0);
  // Written to a bare socket because call would read until the answer came, and here the test has
  // to go on while the request is waiting.
  const std::string req = "GET /api/motion/frame" + made.in + "&tl=" + tl + "&m=" + m +
                          "&f=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + r.token +
                          "\r\n\r\n";
  ASSERT_EQ(::write(fd, req.data(), req.size()), ssize_t(req.size()));
  const std::string work = made.dir + "/cache/motion/work";
  bool browsing = false;
  // Polls for up to a minute for a browser whose profile folder lies in this project's work
  // folder. Stopping before one runs would leave nothing for the test to prove.
  for (int i = 0; i < 600 && !browsing; ++i) {
    std::this_thread::sleep_for(100ms);
    browsing = !processesWith("--user-data-dir=" + work).empty();
  }
  ASSERT_TRUE(browsing) << "no browser drew the clip within a minute";

  // The frame request is still open at this moment; it must not keep the backend from ending with
  // code 0.
  EXPECT_EQ(r.Stop(), 0);
  ::close(fd);
  // The wider search takes in any process that names the work folder, not just the browser. They
  // get up to 3 s to disappear, since ending takes them a moment after the backend has gone.
  std::vector<pid_t> left = processesWith(work);
  for (int i = 0; i < 60 && !left.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    left = processesWith(work);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the drawing outlived the backend";
  // If the check failed, the leftovers are killed so that they do not burden the tests after this
  // one.
  for (pid_t pid : left) ::kill(pid, SIGKILL);
}

TEST(Life, TheIdleExitWaitsWhileAnEventStreamIsOpen) {
  Started s;
  Backend b(s.Args({"-idle-exit", "1"}));
  auto host = hostFile(s.data.path);
  ASSERT_FALSE(host.is_null());
  {
    // The block sets how long the stream lives: its destructor closes the connection, and only
    // then may the idle time run out.
    Stream reader(s.port, host["token"], "");
    ASSERT_TRUE(reader.Until(": hello\n\n"));
    // More than four times the idle limit of 1 s, so a backend that ignored the stream would have
    // ended by now.
    std::this_thread::sleep_for(4500ms);
    int st = 0;
    // With WNOHANG a result of 0 means that the child exists and has not ended. It is not reaped
    // by this, so Wait can still collect its exit code below.
    EXPECT_EQ(::waitpid(b.pid, &st, WNOHANG), 0) << "the open stream holds the host";
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(fs::exists(s.data / "host.json"));
  std::string err = slurp(b.err);
  EXPECT_NE(err.find("nothing works and no one has asked for 1s: the host ends"), std::string::npos)
      << err;
}

TEST(Life, AnUnusedProjectParksAndTheNextRequestWakesIt) {
  Started s;
  Running r(s, {{"TULVO_PARK_AFTER", "1"}});
  auto made = r.Do("POST", "/api/projects", R"({"name":"Dozy"})");
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string id = made.Json()["id"];
  // The app state read on the project-less view neither wakes nor uses the project.
  auto parked = [&] {
    // A project that is not parked may leave the key out, so its absence reads as false.
    return r.Do("GET", "/api/app?project=none").Json()["open"][0].value("parked", false);
  };
  bool was = false;
  for (int i = 0; i < 60 && !was; ++i) {
    std::this_thread::sleep_for(100ms);
    was = parked();
  }
  ASSERT_TRUE(was) << "no park within 6 s";
  // Naming the project in the query is what wakes it. Its timeline must be there in the first
  // answer, with no second try by the client.
  auto woken = r.Do("GET", "/api/timelines?project=" + id);
  ASSERT_EQ(woken.status, 200) << woken.body;
  EXPECT_EQ(woken.Json()["timelines"].size(), 1u);
  EXPECT_FALSE(parked());
  EXPECT_EQ(r.Stop(), 0);
}

TEST(Start, TheBackendEndsWithTheAppsProcess) {
  // The child does nothing but sleep and plays the app whose end the backend watches for. _exit
  // keeps it from running the test program's own cleanup.
  pid_t app = ::fork();
  if (app == 0) {
    ::pause();
    ::_exit(0);
  }
  Started s;
  Backend b(s.Args({"-parent", std::to_string(app)}));
  ASSERT_FALSE(hostFile(s.data.path).is_null());
  ::kill(app, SIGKILL);
  ::waitpid(app, nullptr, 0);
  // The app's process has been killed and also reaped; as a zombie its pid would still exist. The
  // backend must notice the loss and end with code 0, without a signal of its own.
  EXPECT_EQ(b.Wait(), 0);
  std::string err = slurp(b.err);
  EXPECT_NE(err.find("the app (pid " + std::to_string(app) + ") is gone: stopping"),
            std::string::npos)
      << err;
}

TEST(Start, TheSettingsProjectsFolderWinsOverTheFlag) {
  Started s;
  fs::create_directories(s.data.path);
  std::string chosen = s.data / "chosen";
  // The setting has to be on disk before the start. The run gets the -projects flag from Args as
  // well, so both sources are present and the file must win, for the reported folder and for new
  // projects alike.
  std::ofstream(s.data / "settings.json") << nlohmann::json{{"projects", chosen}}.dump();
  Running r(s);
  EXPECT_EQ(r.Do("GET", "/api/app").Json()["home"], chosen);
  auto made = r.Do("POST", "/api/projects", R"({"name":"Here"})").Json();
  EXPECT_EQ(made["path"], chosen + "/Here");
}

TEST(Start, TheFirstStartFixesTheModeItDerives) {
  Started s;
  Running r(s);
  // Running returns once host.json is there, and the mode must be stored by then.
  std::ifstream stored(s.data / "mode.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), R"({"mode":"lite"})");
  // A first project would make the derived mode "pro"; the stored one stays.
  r.Do("POST", "/api/projects", R"({"name":"First"})");
  EXPECT_EQ(r.Do("GET", "/api/app").Json()["mode"], "lite");
}

TEST(Ops, AGradeOpOverHttpChangesTheClipAndReachesTheEventStream) {
  Started s;
  // A project folder with one source, as an import would have left it.
  std::string folder = s.data / "Grade";
  fs::create_directories(folder);
  // The project file is written by hand, which saves the test a real import. The source counts 250
  // frames at 25 per second, thus 10 s, and its media file does not exist; the edits below must
  // work without it.
  std::ofstream(folder + "/project.tulvo")
      << nlohmann::json{{"format", "tulvo-editor-project/1"},
                        {"id", "pg"},
                        {"name", "Grade"},
                        {"fps", 25},
                        {"w", 1920},
                        {"h", 1080},
                        {"sources",
                         {{{"id", "s1"},
                           {"name", "beach"},
                           {"frames", 250},
                           {"fps", 25},
                           {"media",
                            {{{"key", "plate"}, {"kind", "video"}, {"url", "beach.mov"}}}}}}}}
             .dump();
  Running r(s);
  ASSERT_EQ(r.Do("POST", "/api/projects/open", nlohmann::json{{"path", folder}}.dump()).status,
            200);
  const std::string in = "?project=pg";
  std::string tl = r.Do("GET", "/api/timelines" + in).Json()["timelines"][0]["id"];
  // Takes one second of the source, 25 frames, to the start of the timeline. This is the first
  // edit and makes revision 1.
  auto added =
      r.Do("POST", "/api/ops/timeline.insert" + in, R"({"src":"s1","len":25,"at":0,"a":"-"})")
          .Json();
  ASSERT_EQ(added["status"], "ok") << added.dump();
  auto timeline = r.Do("GET", "/api/timelines/" + tl + in).Json();
  std::string clip = timeline["timeline"]["clips"][0]["id"];

  // Opened after the insert, so the revision it waits for can come only from the grade.
  Stream reader(s.port, r.token, in);
  ASSERT_TRUE(reader.Until(": hello\n\n"));
  auto env = r.Do("POST", "/api/ops/grade.primary" + in,
                  nlohmann::json{{"clip", clip}, {"exposure", 0.5}}.dump())
                 .Json();
  ASSERT_EQ(env["status"], "ok") << env.dump();
  // The insert made revision 1 and the grade makes 2, with the one clip as the only thing changed.
  EXPECT_EQ(env["revision"], 2);
  EXPECT_EQ(env["changed"]["changed"].size(), 1u) << env.dump();
  ASSERT_TRUE(reader.Until("\"rev\":2"));
  auto graded = r.Do("GET", "/api/timelines/" + tl + in).Json()["timeline"]["clips"][0];
  EXPECT_EQ(graded["grade"]["exposure"], 0.5) << graded.dump();
}

TEST(Fonts, TheChecksFindFontsInAnOpenProjectsFontsFolder) {
  Started s;
  Running r(s);
  auto project = r.NewProject("Faces");
  fs::create_directories(project.dir + "/Fonts");
  // Copies a known font under a new family name. The name turns into the id in small letters with
  // hyphens: "Tulvo Check Face" is asked for as user:tulvo-check-face.
  ASSERT_TRUE(tulvo::text::RenameFont(tulvo::text::kDejaVu + "DejaVuSans.ttf",
                                      project.dir + "/Fonts/Check.ttf", "Tulvo Check Face"));
  std::string tl = r.Do("GET", "/api/timelines" + project.in).Json()["timelines"][0]["id"];
  for (const char* font : {"user:tulvo-check-face", "user:no-such-face"}) {
    auto added =
        r.Do("POST", "/api/ops/text.add" + project.in,
             nlohmann::json{{"at", 0}, {"len", 24}, {"text", "Hello"}, {"font", font}}.dump())
            .Json();
    // Adding text with an unknown font succeeds; that the font is missing comes out only in the
    // checks.
    ASSERT_EQ(added["status"], "ok") << added.dump();
  }
  auto checks = r.Do("GET", "/api/timelines/" + tl + "/checks" + project.in).Json();
  std::vector<std::string> missing;
  // The timeline may have findings of other kinds, so just those about fonts are collected. One of
  // them must remain, for the face that exists nowhere.
  for (const auto& f : checks["findings"])
    if (f["check"] == "font") missing.push_back(f["msg"]);
  ASSERT_EQ(missing.size(), 1u) << checks.dump();
  EXPECT_NE(missing[0].find("no-such-face"), std::string::npos) << missing[0];
}

// A composition that names a font only the project's Fonts folder holds
// gets its own copy of it.
TEST(Fonts, ACompositionCopiesAFontOfItsProjectsFontsFolder) {
  Started s;
  s.flags = {"-chrome", "/usr/bin/chromium"};
  Running r(s, {{"TULVO_MOTION_CHROME", "/usr/bin/chromium"}});
  auto project = r.NewProject("Branded");
  fs::create_directories(project.dir + "/Fonts");
  const std::string font = tulvo::text::kDejaVu + "DejaVuSans.ttf";
  fs::copy_file(font, project.dir + "/Fonts/Brand.ttf");
  // The style names the font relative to the composition's own folder, yet the request sends no
  // font. A file found there afterwards must have come from the project's Fonts folder.
  const std::string html =
      R"(<!doctype html><html><head><style>@font-face{font-family:Brand;src:url(fonts/Brand.ttf)}
body{font-family:Brand}</style></head><body><div id="root" data-composition-id="main">Hi</div>
</body></html>)";
  auto made = r.Do("POST", "/api/ops/motion.create" + project.in,
                   nlohmann::json{{"name", "card"}, {"html", html}, {"len", 24}}.dump())
                  .Json();
  EXPECT_EQ(made["status"], "ok") << made.dump();
  const std::string copy = project.dir + "/Motion/card/fonts/Brand.ttf";
  ASSERT_TRUE(fs::exists(copy)) << made.dump();
  EXPECT_EQ(fs::file_size(copy), fs::file_size(font));
}

// Films for imports: the first long enough to be caught while it is worked,
// the others short.
struct Films {
  // Declared before the paths because members are set up in this order and the paths are built
  // from it. It also removes the films when the object goes.
  TempDir dir{"backend-films"};
  std::string longOne = dir / "long.mp4", a = dir / "a.mp4", b = dir / "b.mp4";
  Films() {
    auto make = [](const std::string& args) {
      return std::system(("ffmpeg -v error -y -nostdin " + args + " </dev/null").c_str()) == 0;
    };
    // The long film has 500 frames in full HD, against 25 small ones in the short film, which
    // leaves time to stop the backend while it is being worked.
    if (!make("-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 20 -c:v libx264 -preset ultrafast "
              "-pix_fmt yuv420p " +
              longOne) ||
        !make("-f lavfi -i testsrc2=size=320x180:rate=25 -t 1 -pix_fmt yuv420p " + a))
      throw std::runtime_error("ffmpeg made no films");
    // Two files with the same content: the tests expect both to become sources of their own.
    fs::copy_file(a, b);
  }
  // The long film comes first so that it is the one in hand while the short ones wait behind it.
  std::string Paths() const { return nlohmann::json{{"paths", {longOne, a, b}}}.dump(); }
};

// The import messages a stream carried, each import's in the order sent.
std::map<std::string, std::vector<nlohmann::json>> importMessages(const std::string& got) {
  std::map<std::string, std::vector<nlohmann::json>> by;
  std::istringstream lines(got);
  for (std::string line; std::getline(lines, line);) {
    // The raw stream also holds the HTTP header, the greeting and blank lines, which are passed
    // over here. The parse does not throw, as the last line may have been read only in part.
    if (!line.starts_with("data: ")) continue;
    auto j = nlohmann::json::parse(line.substr(6), nullptr, false);
    if (j.is_object() && j["type"] == "import") by[j["import"]["id"]].push_back(j["import"]);
  }
  return by;
}

// The ids a journal lists, in order.
std::vector<std::string> journalled(const std::string& project) {
  // A journal that is not there or cannot be parsed gives an empty list, the same as one with
  // nothing left to do.
  std::vector<std::string> ids;
  std::ifstream in(project + "/cache/imports.json");
  if (!in) return ids;
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_array())
    for (auto& e : j) ids.push_back(e["id"]);
  return ids;
}

// Reads the project's imports until the test holds for them or a minute
// and a half has passed; the last list read.
nlohmann::json importsUntil(Running& r, const std::string& in,
                            const std::function<bool(const nlohmann::json&)>& test) {
  nlohmann::json list;
  // 1800 rounds of 50 ms make 90 s, plus the time of the requests. The list also comes back when
  // the test never held, so callers check it once more.
  for (int i = 0; i < 1800; ++i) {
    list = r.Do("GET", "/api/imports" + in).Json();
    if (test(list)) break;
    std::this_thread::sleep_for(50ms);
  }
  return list;
}

// The list shows an import done before its worker has saved the journal
// without it, so the journal is read until it empties or ten seconds pass.
bool journalEmpties(const std::string& project) {
  for (int i = 0; i < 200 && !journalled(project).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return journalled(project).empty();
}

bool allDone(const nlohmann::json& list, size_t n) {
  // The length is part of the condition: a list in which some files do not show yet would
  // otherwise pass as finished.
  if (!list.is_array() || list.size() != n) return false;
  for (auto& imp : list)
    if (imp["status"] != "done") return false;
  return true;
}

TEST(Imports, AFolderAndTwoFilesReachTheStreamStepByStep) {
  TempDir media{"backend-media"};
  fs::create_directories(media / "shoot");
  // Quotes, an apostrophe, accents, blanks and Japanese characters in one name: it must come
  // through the JSON, the stream and the making of an id.
  const std::string odd = media / "shoot/l'été \"Take\" 2 東京.mov";
  const std::string film = media / "film.mp4", tone = media / "tone.wav";
  auto make = [](const std::string& args, const std::string& out) {
    // The file name stands in single quotes for the shell. A name with an apostrophe would break
    // them, which is why the odd one is made by copying the film.
    const std::string cmd = "ffmpeg -v error -y -nostdin " + args + " '" + out + "' </dev/null";
    return std::system(cmd.c_str()) == 0;
  };
  ASSERT_TRUE(
      make("-f lavfi -i testsrc2=size=320x180:rate=25 -f lavfi -i sine -t 1 "
           "-pix_fmt yuv420p -shortest",
           film));
  ASSERT_TRUE(make("-f lavfi -i sine -t 1", tone));
  fs::copy_file(film, odd);

  Started s;
  Running r(s);
  const std::string in = r.NewProject("Steps").in;
  Stream reader(s.port, r.token, in);
  ASSERT_TRUE(reader.Until(": hello\n\n"));
  // Three paths, the first of them a folder: it stands for the one film inside it, so three
  // imports are expected.
  const auto body = nlohmann::json{{"paths", {media / "shoot", film, tone}}}.dump();
  auto started = r.Do("POST", "/api/imports" + in, body);
  ASSERT_EQ(started.status, 200) << started.body;
  auto list = importsUntil(r, in, [](auto& l) { return allDone(l, 3); });
  ASSERT_TRUE(allDone(list, 3)) << list;
  std::size_t from = 0;
  for (int done = 0; done < 3; ++done) {
    // The search starts one character past the last hit, so each round needs a further finished
    // import. From the beginning it would find the first one three times.
    ASSERT_TRUE(reader.Until(R"("status":"done")", from)) << done;
    from = reader.got.find(R"("status":"done")", from) + 1;
  }

  auto by = importMessages(reader.got);
  const std::vector<std::string> picture{"Reading", "Making the proxy", "Posters", "Looking at it",
                                         "Sound"};
  // A file with sound alone has no picture to show or look at, so two steps drop out.
  const std::vector<std::string> sound{"Reading", "Making the proxy", "Sound"};
  // The id keeps plain letters and digits and turns each run of other characters into one
  // underscore, with none left at the end: l'été "Take" 2 東京 becomes l_t_Take_2.
  for (const auto& [id, steps] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"l_t_Take_2", picture}, {"film", picture}, {"tone", sound}}) {
    SCOPED_TRACE(id);
    const auto& told = by[id];
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.front()["status"], "queued");
    EXPECT_EQ(told.back()["status"], "done");
    EXPECT_EQ(told.back()["progress"], 1);
    std::vector<std::string> shown;
    double last = 0;
    for (const auto& imp : told) {
      if (imp["status"] != "working") continue;
      // Within the working messages the progress may stand still but must not fall, also where one
      // step gives way to the next.
      EXPECT_GE(imp["progress"].get<double>(), last) << imp;
      last = imp["progress"].get<double>();
      // A step is reported several times as it advances. Repeats in a row are folded into one,
      // while a step that came back later would show as an extra entry.
      if (shown.empty() || shown.back() != imp["step"]) shown.push_back(imp["step"]);
    }
    EXPECT_EQ(shown, steps);
  }
  EXPECT_EQ(by["l_t_Take_2"].front()["name"], "l'été \"Take\" 2 東京.mov");

  auto project = r.Do("GET", "/api/project" + in).Json()["project"];
  ASSERT_EQ(project["sources"].size(), 3u);
  // A set, because imports may finish in another order than they were asked for. The sources have
  // lost the file ending that the import messages still carry.
  std::set<std::string> names;
  for (auto& src : project["sources"]) names.insert(src["name"]);
  EXPECT_EQ(names, (std::set<std::string>{"l'été \"Take\" 2 東京", "film", "tone"}));
}

// The moment to interrupt: all three files are listed and the first is being worked, so none of
// the work can have been skipped.
bool firstWorks(const nlohmann::json& list) {
  return list.is_array() && list.size() == 3 && list[0]["status"] == "working";
}

TEST(Imports, TheJournalCarriesImportsOverASignalAndACrash) {
  Films films;
  for (int sig : {SIGTERM, SIGKILL}) {
    Started s;
    std::string in, dir;
    {
      Running r(s);
      const auto made = r.NewProject("Imports");
      in = made.in, dir = made.dir;
      Stream reader(s.port, r.token, in);
      ASSERT_TRUE(reader.Until(": hello\n\n"));
      auto started = r.Do("POST", "/api/imports" + in, films.Paths());
      ASSERT_EQ(started.status, 200) << started.body;
      auto list = importsUntil(r, in, firstWorks);
      ASSERT_TRUE(firstWorks(list)) << list;
      ASSERT_TRUE(reader.Until(R"("status":"working")"));
      EXPECT_NE(
          reader.got.find(R"(data: {"type":"import","import":{"id":"long","name":"long.mp4")"),
          std::string::npos);
      ::kill(r.b.pid, sig);
      // The caught signal ends the process with code 0, while SIGKILL cannot be caught and makes
      // Wait give -1. The journal must be the same either way, so it has to be on disk before the
      // end comes.
      EXPECT_EQ(r.b.Wait(), sig == SIGTERM ? 0 : -1);
      // The file in hand is still listed beside the two that wait, because it has not been
      // finished.
      EXPECT_EQ(journalled(dir), (std::vector<std::string>{"long", "a", "b"})) << sig;
      // A crash leaves its host.json; the next start writes its own.
      fs::remove(s.data / "host.json");
    }
    // A leftover host.json would be read as this run's own, and Running throws when the pid in it
    // is not that of its process. That is why it had to go first.
    Running again(s);
    // Nobody asks for the files again; the journal alone must bring the imports back and see them
    // through.
    auto list = importsUntil(again, in, [](auto& l) { return allDone(l, 3); });
    EXPECT_TRUE(allDone(list, 3)) << sig << ": " << list;
    EXPECT_TRUE(journalEmpties(dir)) << sig;
    auto project = again.Do("GET", "/api/project" + in).Json();
    // The import that was cut off starts over without leaving a second source behind.
    EXPECT_EQ(project["project"]["sources"].size(), 3u) << sig;
  }
}

TEST(Imports, AStopThatEndsTheWorkKeepsOnlyTheFileInHand) {
  Films films;
  Started s;
  std::string in, dir;
  {
    Running r(s);
    const auto made = r.NewProject("Imports");
    in = made.in, dir = made.dir;
    ASSERT_EQ(r.Do("POST", "/api/imports" + in, films.Paths()).status, 200);
    auto list = importsUntil(r, in, firstWorks);
    ASSERT_TRUE(firstWorks(list)) << list;
    // Unlike a signal, which keeps all three in the journal, a stop that ends the work drops the
    // files still waiting.
    ASSERT_EQ(r.Do("POST", "/api/host/stop", R"({"work":"stop"})").status, 200);
    EXPECT_EQ(r.b.Wait(), 0);
    EXPECT_EQ(journalled(dir), (std::vector<std::string>{"long"}));
  }
  Running again(s);
  // The next run takes up just the film that was in hand; the two short ones must not return.
  auto list = importsUntil(again, in, [](auto& l) { return allDone(l, 1); });
  ASSERT_TRUE(allDone(list, 1)) << list;
  EXPECT_EQ(list[0]["id"], "long");
}

}  // namespace
