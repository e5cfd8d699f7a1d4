// Script runs against the real backend on loopback: what lands, what is
// thrown away, the limits a run is held to and the sandbox it runs in.
#include "internal/server/scripts/run_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "internal/server/scripts/sandbox.h"
#include "internal/server/scripts/script_fixture_test.h"
#include "internal/testdir/processes.h"

namespace tulvo::scripts {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using testing::Scripted;
namespace fs = std::filesystem;

// Adds nothing to Scripted; it keeps these tests in a suite apart from Sandbox, which needs a
// TearDown of its own.
struct Runs : Scripted {};

// Follows one good run to its landing. Two inserts written to the draft come back as one batch of
// two commands in a new proposal, while the live timeline keeps its revision and stays empty. The
// last checks look at what must be undone by the time RunScript returns: the draft, the token and
// the folder.
TEST_F(Runs, AnEditLandsOneBatchInANewProposalAndTheDraftGoes) {
  const int64_t live = rev();
  ToolOut out = run("tl.edit([" + insertOp(0, 25) + "," + insertOp(25, 10) + "])\n" +
                    "tulvo.result({'fps': tl.fps, 'clips': len(tl.clips)})\n");
  ASSERT_FALSE(out.IsErr) << out.Result.dump();
  EXPECT_EQ(out.Result["commands"], 2);
  EXPECT_EQ(out.Result["data"], (json{{"fps", 25}, {"clips", 2}})) << "tl reads the draft";
  const std::string id = out.Result["proposal"]["id"];
  auto landed = e->Proposal(id);
  ASSERT_TRUE(landed);
  // The batch is named by the label the fixture's run passes; an empty label would give "Script".
  EXPECT_EQ(landed->steps, std::vector<std::string>{"Lay"});
  EXPECT_EQ(landed->by, "agent");
  EXPECT_EQ(landed->agent, "") << "no agent run started it";
  EXPECT_EQ(out.Result["proposal"]["batches"], 1);
  EXPECT_EQ(out.changes["added"].size(), 2u);
  EXPECT_EQ(rev(), live) << "the live timeline is untouched";
  EXPECT_TRUE(e->Get(tl)->timeline->clips.empty());
  EXPECT_TRUE(e->Drafts(tl).empty());
  EXPECT_EQ(server::Scripts().Of(p.get()), 0) << "the token is withdrawn";
  EXPECT_TRUE(fs::is_empty(tmp / "runs")) << "the folder is removed";
}

// An error inside a transaction block takes back the whole block but leaves the edit before it.
// The script catches the error itself, so the run still ends well and lands what is left.
TEST_F(Runs, TheClientCallsOpsToolsAndTakesBackAFailedBlock) {
  ToolOut out =
      run("tulvo.ops.timeline.insert(src='s1', len=20, at=0, a='-', **{'in': 0})\n"
          "try:\n"
          "    with tl.transaction('Two more'):\n"
          "        tl.do('timeline.insert', src='s1', len=5, at=20, a='-', in_=0)\n"
          "        tl.do('timeline.insert', src='nope', len=5, at=0, a='-', in_=0)\n"
          "except tulvo.TulvoError as e:\n"
          "    print('refused')\n"
          "help(tulvo.ops.timeline.track_lock)\n"
          "tulvo.result({'clips': len(tl.clips), 'inspected': "
          "isinstance(tulvo.inspect('timeline'), dict)})\n");
  ASSERT_FALSE(out.IsErr) << out.Result.dump();
  // Only the start is compared, as the help text goes on after the first parameter. "refused"
  // comes first because the except branch prints before help does.
  EXPECT_THAT(
      out.Result["output"].get<std::string>(),
      ::testing::StartsWith("refused\ntulvo.ops.timeline.track_lock(...): Lock or unlock a "
                            "track so edits pass it by\n  track (track, required): A track"));
  EXPECT_EQ(out.Result["data"], (json{{"clips", 1}, {"inspected", true}}))
      << "the block's first insert was taken back with it";
  // Of three inserts asked for, one was refused and one taken back with its block, which leaves
  // one to land.
  EXPECT_EQ(out.Result["commands"], 1);
}

TEST_F(Runs, RunsThatKeepNothingSayWhy) {
  struct Case {
    std::string code;
    std::string note;
  };
  // The first script only reads, so its draft is as long as its base. The second does edit, then
  // stops itself, and its last line of output goes into the note. The third stops without a word,
  // so the note has no brackets.
  const Case cases[] = {
      {"x = tl.width\n", "the script changed nothing"},
      {"tl.edit([" + insertOp(0, 25) + "])\nraise SystemExit('too dark')\n",
       "the script stopped itself (too dark): nothing it did was kept"},
      {"raise SystemExit\n", "the script stopped itself: nothing it did was kept"},
  };
  for (const Case& c : cases) {
    ToolOut out = run(c.code);
    // Neither outcome is an error: the caller gets a note in place of a proposal.
    EXPECT_FALSE(out.IsErr) << c.code << out.Result.dump();
    EXPECT_EQ(out.Result["note"], c.note) << c.code;
    EXPECT_FALSE(out.Result.contains("proposal"));
  }
  // The second script's insert must not show up here, though its draft held it.
  EXPECT_TRUE(e->Proposals(tl, true).empty());
  EXPECT_TRUE(e->Drafts(tl).empty());
}

// An uncaught exception ends Python with status 1, which takes the failure path, unlike the status
// 3 of a script that stops itself. The insert made before it is lost with the draft.
TEST_F(Runs, AnExceptionFailsWithItsLastLinesAndTheHint) {
  ToolOut out = run("tl.edit([" + insertOp(0, 25) + "])\nraise ValueError('no such beat')\n");
  ASSERT_TRUE(out.IsErr);
  EXPECT_EQ(out.Result["error"], "exit status 1");
  auto answer = RunAnswer(out);
  ASSERT_FALSE(answer);
  // The newline shows the order RunAnswer builds: the error first, then the last lines of output.
  EXPECT_THAT(answer.error().message(), HasSubstr("exit status 1\n"));
  EXPECT_THAT(answer.error().message(), HasSubstr("ValueError: no such beat"));
  EXPECT_EQ(answer.error().hint(),
            "nothing it did was kept; fix the line it names and run it again");
  EXPECT_TRUE(e->Proposals(tl, true).empty());
}

TEST_F(Runs, WhatNeverStartsAProcessAnswersAMessage) {
  struct Case {
    std::string code, timeline, message;
  };
  // Code of nothing but white space is refused before the timeline is looked up, so the first case
  // names a good timeline and the second good code.
  const Case cases[] = {
      {" \n\t ", tl, "No code"},
      {"pass", "nope", "no timeline \"nope\""},
  };
  for (const Case& c : cases) {
    ToolOut out = RunScript(s, {}, {}, c.timeline, c.code, "", "", 0);
    EXPECT_TRUE(out.IsErr);
    // Result is a bare string here and not a record, which is why FailureOf below returns the very
    // same text.
    EXPECT_EQ(out.Result, c.message);
    EXPECT_EQ(FailureOf(out), c.message);
  }
  // Cleared last, because the client is checked before the timeline and the "nope" case above
  // would otherwise get this message.
  h.Client.clear();
  EXPECT_EQ(run("pass").Result, "Scripts are not set up here: the tulvo client was not found");
  EXPECT_TRUE(e->Drafts(tl).empty());
}

TEST_F(Runs, AScriptPastItsTimeIsKilledWithItsChildren) {
  bareRunner();
  const auto start = std::chrono::steady_clock::now();
  // After the fork both parent and child sleep for 60 s, so neither would end by itself within the
  // time allowed below.
  ToolOut out =
      run("import os, time\n"
          "os.fork()\n"
          "time.sleep(60)\n",
          1);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(out.IsErr);
  EXPECT_EQ(out.Result["error"], "it ran past its 1 s");
  EXPECT_EQ(out.Result["timed_out"], true);
  // The 1 s asked for and the 10 s of grace make 11 s. The upper bound is far from the 60 s of
  // sleep, so only a kill can meet it.
  EXPECT_GE(took, std::chrono::seconds(11));
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_THAT(RunAnswer(out).error().hint(), HasSubstr("at most 1800 s"));
  // Nothing runs from the run's folder any more.
  for (const auto& p : testdir::Processes())
    EXPECT_EQ(p.cmdline.find(tmp / "runs"), std::string::npos) << p.cmdline;
}

// Two limits with different ends: too much memory fails the run, while too much output only
// shortens the answer.
TEST_F(Runs, MemoryAndOutputHaveTheirLimits) {
  bareRunner();
  testdir::ScopedEnv memory("TULVO_SCRIPT_MEMORY", "256");
  // Asks for 512 MiB at once, which the limit set above must refuse. Python then raises
  // MemoryError, and its traceback is found in the output because the error stream is joined to
  // it.
  ToolOut big = run("b = bytearray(512 << 20)\n");
  ASSERT_TRUE(big.IsErr);
  EXPECT_THAT(big.Result["output"].get<std::string>(), HasSubstr("MemoryError"));

  // Each line is 99 digits and a newline, so 200 lines make 20000 bytes, well past the 6144 an
  // answer carries.
  ToolOut loud = run("for i in range(200):\n    print('%099d' % i)\n");
  ASSERT_FALSE(loud.IsErr) << loud.Result.dump();
  const std::string output = loud.Result["output"];
  EXPECT_LT(output.size(), 6144u);
  EXPECT_THAT(output, HasSubstr("lines cut (20000 bytes in all)"));
  const std::string log = loud.Result["log"];
  EXPECT_TRUE(log.starts_with("logs/scripts/")) << log;
  // The log holds the whole output, byte for byte, where the answer has a clipping.
  EXPECT_EQ(fs::file_size(fs::path(e->Dir()) / log), 20000u);
}

TEST_F(Runs, TheTimeoutIsClampedAndTheTurnsStopEndsTheRun) {
  bareRunner();
  // The processor limit shows which timeout was used, as it is that plus 10 s: 0 and -5 both
  // become 120 and give 130, and 5000 becomes 1800 and gives 1810. No run has to last that long to
  // prove it.
  for (auto [asked, cpu] : {std::pair{0, "130"}, {-5, "130"}, {5000, "1810"}}) {
    ToolOut out = run(
        "print([l.split()[-3] for l in open('/proc/self/limits') if l.startswith('Max cpu')][0])\n",
        asked);
    EXPECT_EQ(out.Result["output"], std::string(cpu) + "\n") << asked;
  }
  // The stop comes after half a second, while the script would sleep for 30 s with 60 s allowed,
  // so only the stop can end it.
  std::stop_source turn;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    turn.request_stop();
  });
  ToolOut out = RunScript(s, {}, turn.get_token(), tl, "import time\ntime.sleep(30)\n", "", "", 60);
  ASSERT_TRUE(out.IsErr);
  EXPECT_EQ(out.Result["error"], "it was stopped with its turn");
  // A stop is not a time-out, though both cut the process short; the flag would bring the advice
  // to ask for more time.
  EXPECT_FALSE(out.Result.contains("timed_out"));
}

TEST_F(Runs, TheScriptLogKeepsTheNewestHundred) {
  const fs::path dir = fs::path(e->Dir()) / "logs" / "scripts";
  fs::create_directories(dir);
  // The seconds wrap at 60, so x0 and x60 share a stamp and the rest of the name orders them. x0
  // still sorts first of all.
  for (int i = 0; i < 100; ++i)
    std::ofstream(dir / fmt::format("20260101-0000{:02d}-x{}.log", i % 60, i));
  const std::string log = keepLog(s, "whole\n");
  ASSERT_FALSE(log.empty());
  // 100 old logs and the new one make 101, so exactly one has to go.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 100);
  EXPECT_FALSE(fs::exists(dir / "20260101-000000-x0.log")) << "the oldest by name goes";
  std::ifstream kept(fs::path(e->Dir()) / log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "whole\n");
}

TEST_F(Runs, ADraftCutIntoWhatItStartedFromIsNotLanded) {
  // Cut into the proposal it was forked from, then filled again: the
  // commands past the base are not the script's own.
  bareRunner();
  engine::Op first;
  first.op = "insert";
  first.src = "s1";
  first.len = 25;
  first.a = "-";
  // The proposal holds one command, so the draft forked from it starts with a base of one.
  auto begun = e->Begin(tl, "Agent's", "agent", "r1", {first}, false, "");
  ASSERT_TRUE(begun);
  // Ties run r1 to the proposal, which makes RunScript fork it and not begin an empty draft.
  addRun("r1", begun->id);
  // Cuts the draft to nothing and puts in a single insert of length 30. The draft then has one
  // command, as many as the base, so counting alone would call it unchanged; comparing it with the
  // base's insert of length 25 is what shows the cut.
  ToolOut out =
      run("import os, tulvo\n"
          "def post(path, body):\n"
          "    return tulvo._call('POST', path, body)\n"
          "d, t = os.environ['TULVO_DRAFT'], os.environ['TULVO_TIMELINE']\n"
          "print(post('/api/transactions/' + d + '/truncate', {'to': 0})['status'])\n"
          "print(post('/api/timelines/' + t + '/edit', {'proposal': d, 'ops': [" +
              insertOp(0, 30) + "]})['status'])\n",
          60, "r1");
  ASSERT_TRUE(out.IsErr) << out.Result.dump();
  // The server accepted both requests, so the refusal comes from RunScript's own check after the
  // process ended.
  EXPECT_EQ(out.Result["output"], "ok\nok\n");
  EXPECT_THAT(FailureOf(out), HasSubstr("cut into the proposal it started from"));
  // The script worked on a fork, so cutting that to nothing took no command from the proposal.
  EXPECT_EQ(e->Proposal(begun->id)->ops.size(), 1u) << "the agent's proposal as it was";
}

struct Sandbox : Scripted {
  void TearDown() override {
    // Reset after each test, so that a sandbox refused under a changed PATH doesn't decide the
    // next test's runs.
    UseSandbox(std::nullopt);
    Scripted::TearDown();
  }
  // Drops the bool and keeps the error, which the tests print as their reason to skip.
  static errs::Status sandboxMade() {
    errs::Result<bool> made = Sandboxed();
    if (!made) return made.error();
    return {};
  }
  // What a script sees of its surroundings.
  json surroundings() {
    fs::create_directories(tmp / "home");
    // Both files are really there for the backend's user, so not finding them from the script is
    // the sandbox's doing.
    std::ofstream(fs::path(tmp / "home") / "secret") << "mine";
    std::ofstream(fs::path(h.App) / "host.json") << "{\"token\":\"tok\"}";
    testdir::ScopedEnv home("HOME", tmp / "home");
    bareRunner();
    // Each try gives "done" or the name of the exception, so the tests can tell a file that is
    // missing from one that is refused. The answers go to result.json in the run's folder, which
    // comes back as the record's data. The limits are listed in the kernel's order, processor time
    // before address space.
    ToolOut out =
        run("import json, os\n"
            "def tries(f):\n"
            "    try:\n"
            "        f()\n"
            "        return 'done'\n"
            "    except OSError as e:\n"
            "        return type(e).__name__\n"
            "proj = os.environ['TULVO_PROJECT']\n"
            "limits = [l for l in open('/proc/self/limits') if l.startswith(('Max cpu', 'Max "
            "address'))]\n"
            "json.dump({'env': sorted(os.environ), 'cwd': os.getcwd() == os.environ['TMP'],\n"
            "  'limits': [l.split()[-3] for l in limits],\n"
            "  'write_here': tries(lambda: open('mine.txt', 'w').write('x')),\n"
            "  'write_project': tries(lambda: open(os.path.join(proj, 'x.txt'), 'w').write('x')),\n"
            "  'read_project': tries(lambda: open(os.path.join(proj, 'project.tulvo')).read()),\n"
            "  'read_host': tries(lambda: open(" +
                json((fs::path(h.App) / "host.json").string()).dump() +
                ").read()),\n"
                "  'read_home': tries(lambda: open(" +
                json(tmp / "home/secret").dump() +
                ").read()),\n"
                "  'url': os.environ['TULVO_URL']}, open('result.json', 'w'))\n",
            30);
    // EXPECT and not ASSERT, which returns without a value and so can't stand in a function that
    // returns json.
    EXPECT_FALSE(out.IsErr) << out.Result.dump();
    return out.Result["data"];
  }
  // In sorted order, as the script reports them, and compared as a whole: one variable more,
  // leaked from the backend's own environment, fails the test.
  const std::vector<std::string> fifteen = {
      "HOME",         "LANG",         "PATH",           "PYTHONIOENCODING", "TEMP",
      "TMP",          "TMPDIR",       "TULVO_DRAFT",    "TULVO_PROJECT",    "TULVO_PROJECT_ID",
      "TULVO_SCRIPT", "TULVO_SOCKET", "TULVO_TIMELINE", "TULVO_TOKEN",      "TULVO_URL"};
};

TEST_F(Sandbox, BubblewrapKeepsTheScriptInItsFolder) {
  if (!sandboxMade()) GTEST_SKIP() << sandboxMade().error().message();
  json seen = surroundings();
  EXPECT_EQ(seen["env"], json(fifteen));
  EXPECT_EQ(seen["cwd"], true);
  // Asked for 30 s, hence 40; 4294967296 is 4 << 30.
  EXPECT_EQ(seen["limits"], json({"40", "4294967296"})) << "the time-out and 10 s; 4 GiB";
  EXPECT_EQ(seen["write_here"], "done");
  // Python gives a read-only file system as plain OSError; a matter of file permissions would be
  // PermissionError.
  EXPECT_EQ(seen["write_project"], "OSError") << "read-only: " << seen;
  EXPECT_EQ(seen["read_project"], "done");
  // Not found, and not forbidden: the path doesn't exist in what the sandbox shows.
  EXPECT_EQ(seen["read_host"], "FileNotFoundError");
  EXPECT_EQ(seen["read_home"], "FileNotFoundError");
  EXPECT_EQ(seen["url"], "http://127.0.0.1:" + std::to_string(srv->Port()));
  EXPECT_FALSE(fs::exists(fs::path(e->Dir()) / "x.txt"));
}

// What the client's names let through, the process holds: a module's own
// io and os reach only what the sandbox shows, which is neither the
// machine's accounts, the home, nor a project beside this one.
TEST_F(Sandbox, TheClientsLoopholesReachNothingOutside) {
  if (!sandboxMade()) GTEST_SKIP() << sandboxMade().error().message();
  const fs::path secret = fs::path(tmp.path) / "home" / "secret";
  fs::create_directories(secret.parent_path());
  std::ofstream(secret) << "home's secret";
  testdir::ScopedEnv home("HOME", secret.parent_path());
  // A sibling of the open project's folder, to show that binding the project doesn't bring in the
  // folder around it.
  const fs::path other = fs::path(e->Dir()).parent_path() / "other" / "project.tulvo";
  fs::create_directories(other.parent_path());
  std::ofstream(other) << "the other project's";
  const fs::path outside = fs::path(tmp.path) / "outside.txt";
  const fs::path inProject = fs::path(e->Dir()) / "x.txt";
  // A JSON string in quotes also reads as a Python string literal, so paths can be set straight
  // into the script.
  auto q = [](const fs::path& f) { return json(f.string()).dump(); };
  // Doubled braces are fmt's way to write one. The script gets at os through the uuid module,
  // which imports it. In the shell line the write to the project comes last on purpose: the shell
  // returns the status of its last command, so that write alone decides the value checked below.
  ToolOut out =
      run(fmt::format(
              "import io, json, os, uuid\n"
              "def tries(f):\n"
              "    try:\n"
              "        return f()\n"
              "    except OSError as e:\n"
              "        return type(e).__name__\n"
              "proj = os.path.join(os.environ['TULVO_PROJECT'], 'project.tulvo')\n"
              "json.dump({{'passwd': tries(lambda: io.open('/etc/passwd').read()),\n"
              "  'sibling': tries(lambda: io.open({}).read()),\n"
              "  'home': tries(lambda: io.open({}).read()),\n"
              "  'project': tries(lambda: io.open(proj).read()[:1]),\n"
              "  'shell': uuid.os.system('cat /etc/passwd {} {}; echo x > {}; echo x > {}')}},\n"
              "  open('result.json', 'w'))\n",
              q(other), q(secret), other.string(), secret.string(), outside.string(),
              inProject.string()),
          30);
  ASSERT_FALSE(out.IsErr) << out.Result.dump();
  const json seen = out.Result["data"];
  EXPECT_EQ(seen["passwd"], "FileNotFoundError") << seen;
  EXPECT_EQ(seen["sibling"], "FileNotFoundError") << seen;
  EXPECT_EQ(seen["home"], "FileNotFoundError") << seen;
  EXPECT_EQ(seen["project"], "{") << "its own project reads";
  EXPECT_NE(seen["shell"], 0) << "the shell ran, and failed at the read-only project";
  const std::string output = out.Result["output"];
  // Looks for the contents in what cat printed, since the shell's status says nothing of the
  // reads. "root:" would begin the account list.
  for (const char* leak : {"root:", "the other project's", "home's secret"})
    EXPECT_THAT(output, ::testing::Not(HasSubstr(leak))) << output;
  // Checked from outside: the shell's write to this path may have worked within the sandbox, but
  // must not reach the machine's file.
  EXPECT_FALSE(fs::exists(outside)) << "its /tmp is its own";
  EXPECT_FALSE(fs::exists(inProject));
}

// Run as root, a script has no capability left to remount its read-only
// project writable, nor to make a user namespace that would give it some.
TEST_F(Sandbox, NoCapabilityRemountsTheProjectWritable) {
  if (!sandboxMade()) GTEST_SKIP() << sandboxMade().error().message();
  bareRunner();
  // Tries the remount first and the write after it, so the write would succeed if the remount had
  // worked. The calls go straight to libc, whose -1 means failure.
  ToolOut out =
      run("import ctypes, json, os\n"
          "libc = ctypes.CDLL(None, use_errno=True)\n"
          "proj = os.environ['TULVO_PROJECT'].encode()\n"
          "MS_REMOUNT, MS_BIND, CLONE_NEWUSER = 32, 4096, 0x10000000\n"
          "remount = libc.mount(None, proj, None, MS_REMOUNT | MS_BIND, None)\n"
          "def write():\n"
          "    try:\n"
          "        open(os.path.join(os.environ['TULVO_PROJECT'], 'escaped.txt'), 'w').write('x')\n"
          "        return 'done'\n"
          "    except OSError as e:\n"
          "        return type(e).__name__\n"
          "json.dump({'caps': [l.split()[1] for l in open('/proc/self/status')\n"
          "                    if l.startswith(('CapEff', 'CapPrm', 'CapBnd'))],\n"
          "  'remount': remount, 'write': write(), 'userns': libc.unshare(CLONE_NEWUSER)},\n"
          "  open('result.json', 'w'))\n",
          30);
  ASSERT_FALSE(out.IsErr) << out.Result.dump();
  const json seen = out.Result["data"];
  // The bounding set must be empty too, not just the effective and permitted ones, or running
  // another program could bring capabilities back.
  EXPECT_EQ(seen["caps"], json({"0000000000000000", "0000000000000000", "0000000000000000"}))
      << seen;
  EXPECT_EQ(seen["remount"], -1);
  EXPECT_EQ(seen["write"], "OSError");
  // A new user namespace would hand its maker a full set of capabilities inside it.
  EXPECT_EQ(seen["userns"], -1);
  EXPECT_FALSE(fs::exists(fs::path(e->Dir()) / "escaped.txt"));
}

// A script's network holds nothing of the machine's: not a port of its
// loopback, a public address, a Unix socket in a folder beside its own nor
// an abstract one; the editor alone, through the socket made for the run.
TEST_F(Sandbox, AScriptReachesTheEditorAndNothingElseOfTheNetwork) {
  if (!sandboxMade()) GTEST_SKIP() << sandboxMade().error().message();
  bareRunner();
  // Makes the listeners non-blocking, so that the accept calls at the end return at once when
  // nobody has connected instead of hanging the test.
  auto listening = [](int family, const sockaddr* at, socklen_t len) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::bind(fd, at, len), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(fd, 8), 0);
    return fd;
  };
  // Port 0 lets the kernel choose a free one, which getsockname then reads back for the script to
  // try.
  sockaddr_in in{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  const int tcp = listening(AF_INET, reinterpret_cast<sockaddr*>(&in), sizeof(in));
  socklen_t inLen = sizeof(in);
  ::getsockname(tcp, reinterpret_cast<sockaddr*>(&in), &inLen);
  // Beside the script's own folder, in the temporary folder it would name.
  const std::string machinePath = (fs::path(tmp.path) / "runs" / "machine.sock").string();
  sockaddr_un un{.sun_family = AF_UNIX};
  // Copies the terminator as well. The path has to fit sun_path, 108 bytes on Linux.
  std::memcpy(un.sun_path, machinePath.c_str(), machinePath.size() + 1);
  const int machine = listening(AF_UNIX, reinterpret_cast<sockaddr*>(&un), sizeof(un));
  const std::string abstractName = "tulvo-test-" + std::to_string(::getpid());
  sockaddr_un ab{.sun_family = AF_UNIX};
  // An abstract name starts after a zero byte, so the first byte is left as it is. The process id
  // keeps two test runs from taking the same name.
  std::memcpy(ab.sun_path + 1, abstractName.data(), abstractName.size());
  // The length must end with the name: with the size of the whole struct, the zeros after it would
  // be part of the name and the script's connect would miss it for the wrong reason.
  const int abstract =
      listening(AF_UNIX, reinterpret_cast<sockaddr*>(&ab),
                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size()));

  // Tries each way out with a 3 s limit, then makes an edit through the client. The arguments fill
  // the braces in order: the listener's port, the editor's port, the socket path, the abstract
  // name and the insert.
  ToolOut out = run(fmt::format(
      "import json, os, socket, tulvo\n"
      "def tries(family, addr):\n"
      "    s = socket.socket(family, socket.SOCK_STREAM)\n"
      "    s.settimeout(3)\n"
      "    try:\n"
      "        s.connect(addr)\n"
      "        return 'connected'\n"
      "    except OSError as e:\n"
      "        return type(e).__name__\n"
      "    finally:\n"
      "        s.close()\n"
      "seen = {{'port': tries(socket.AF_INET, ('127.0.0.1', {})),\n"
      "  'editor_port': tries(socket.AF_INET, ('127.0.0.1', {})),\n"
      "  'public': tries(socket.AF_INET, ('1.1.1.1', 443)),\n"
      "  'machine_socket': tries(socket.AF_UNIX, {}),\n"
      "  'abstract': tries(socket.AF_UNIX, '\\0{}')}}\n"
      "t, d = os.environ['TULVO_TIMELINE'], os.environ['TULVO_DRAFT']\n"
      "seen['edit'] = tulvo._call('POST', '/api/timelines/' + t + '/edit',\n"
      "  {{'proposal': d, 'ops': [{}]}})['status']\n"
      "json.dump(seen, open('result.json', 'w'))\n",
      ntohs(in.sin_port), srv->Port(), json(machinePath).dump(), abstractName, insertOp(0, 30)));
  ASSERT_FALSE(out.IsErr) << out.Result.dump();
  const json seen = out.Result["data"];
  for (const char* escape : {"port", "editor_port", "public", "machine_socket", "abstract"})
    EXPECT_NE(seen[escape], "connected") << escape << ": " << seen;
  for (int fd : {tcp, machine, abstract}) {
    // A second witness from the machine's side: even a connect that the script saw fail must not
    // have arrived.
    EXPECT_LT(::accept(fd, nullptr, nullptr), 0) << "no connection came to " << fd;
    ::close(fd);
  }
  // The editor answers here though its port could not be reached above, so the request came by the
  // run's socket.
  EXPECT_EQ(seen["edit"], "ok") << seen;
  EXPECT_EQ(out.Result["commands"], 1) << "its edit landed: " << out.Result;
  for (const auto& left : fs::directory_iterator(fs::path(tmp.path) / "runs"))
    EXPECT_EQ(left.path().filename(), "machine.sock") << "the run's socket and folder go with it";
}

// Where bubblewrap is missing or refuses, a script is refused with why and
// never runs without it.
TEST_F(Sandbox, WhereTheSandboxCantBeMadeScriptsAreRefusedWithWhy) {
  bareRunner();
  // The script would write this file if it ran at all, and without a sandbox the write would work,
  // so its absence shows that nothing was started.
  const fs::path ran = fs::path(tmp.path) / "ran.txt";
  const std::string code = "open(" + json(ran.string()).dump() + ", 'w').write('x')\n";
  const std::string prefix =
      "Scripts can't run here: bubblewrap could not make the sandbox scripts run in: ";
  const fs::path refusing = fs::path(tmp.path) / "refusing",
                 missing = fs::path(tmp.path) / "missing";
  fs::create_directories(refusing);
  fs::create_directories(missing);
  // A bwrap that prints its complaint and fails, found first because its folder leads PATH.
  std::ofstream(refusing / "bwrap")
      << "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\nexit 1\n";
  fs::permissions(refusing / "bwrap", fs::perms::owner_all);
  // Copied to a string, since the loop changes the variable that getenv points into.
  const std::string path = std::getenv("PATH");
  struct Case {
    std::string path, why;
  };
  // One that makes every namespace but the network's.
  const fs::path noNet = fs::path(tmp.path) / "no-net";
  fs::create_directories(noNet);
  // The spaces around $* let the pattern match --unshare-net as a whole word wherever it stands.
  // Any call without that flag succeeds, so the case fails if the sandbox is tried out without its
  // network part.
  std::ofstream(noNet / "bwrap")
      << "#!/bin/sh\ncase \" $* \" in *' --unshare-net '*)\n"
         "  echo 'bwrap: loopback: Failed RTM_NEWADDR: Operation not permitted' >&2; exit 1;;\n"
         "esac\nexit 0\n";
  fs::permissions(noNet / "bwrap", fs::perms::owner_all);
  const Case cases[] = {
      {refusing.string() + ":" + path, "bwrap: No permissions to create a new namespace"},
      {missing.string(), ""},
      {noNet.string() + ":" + path, "bwrap: loopback: Failed RTM_NEWADDR: Operation not permitted"},
  };
  for (const Case& c : cases) {
    testdir::ScopedEnv env("PATH", c.path);
    // Called after PATH has changed, so that the sandbox is tried again under the new one.
    UseSandbox(std::nullopt);
    ToolOut out = run(code);
    ASSERT_TRUE(out.IsErr) << c.path;
    EXPECT_THAT(FailureOf(out), ::testing::StartsWith(prefix + c.why)) << c.path;
    // With an empty why the check above proves only the prefix, so this one asks for some reason
    // after it.
    EXPECT_GT(FailureOf(out).size(), prefix.size()) << "it says why";
    EXPECT_FALSE(fs::exists(ran)) << c.path;
    EXPECT_TRUE(e->Drafts(tl).empty());
  }
}

// 63500 ms is one minute and 3.5 s, and 3720 s is one hour and two minutes; units after the
// largest are written out even when zero, hence the closing 0s.
TEST(Durations, ReadLargestUnitFirst) {
  using namespace std::chrono;
  EXPECT_EQ(durationText(nanoseconds(0)), "0s");
  EXPECT_EQ(durationText(milliseconds(300)), "300ms");
  EXPECT_EQ(durationText(milliseconds(4200)), "4.2s");
  EXPECT_EQ(durationText(milliseconds(63500)), "1m3.5s");
  EXPECT_EQ(durationText(seconds(3720)), "1h2m0s");
}

}  // namespace
}  // namespace tulvo::scripts
