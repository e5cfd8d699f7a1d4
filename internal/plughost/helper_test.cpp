#include "internal/plughost/helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "internal/osproc/procs_test.h"
#include "internal/plughost/fake_helper_test.h"

namespace tulvo::plughost {
namespace {

using ::testing::HasSubstr;

struct Seen {
  int64_t gen = 0;
  int pid = 0;
};

// One Do that asks "echo" and notes the connection's generation and the
// helper's pid.
errs::Result<Seen> echo(Helper& helper) {
  Seen seen;
  errs::Status st = helper.Do([&](Conn& conn) -> errs::Status {
    seen.gen = conn.Gen;
    nlohmann::json answer;
    if (errs::Status asked = conn.Ask({{"op", "echo"}}, answer); !asked) return asked;
    seen.pid = answer.at("pid").get<int>();
    return {};
  });
  if (!st) return st.error();
  return seen;
}

errs::Status askOp(Helper& helper, const std::string& op, nlohmann::json* answer = nullptr,
                   std::optional<std::chrono::nanoseconds> limit = std::nullopt) {
  return helper.Do([&](Conn& conn) {
    nlohmann::json got;
    errs::Status st = conn.Ask({{"op", op}}, got, limit);
    if (answer) *answer = got;
    return st;
  });
}

TEST(Helper, StartsOnceAndKeepsTheProcessAcrossExchanges) {
  FakeHelper fake;
  errs::Result<Seen> first = echo(fake.helper);
  ASSERT_TRUE(first) << first.error().message();
  errs::Result<Seen> second = echo(fake.helper);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(first->gen, 1);
  EXPECT_EQ(second->gen, 1);
  EXPECT_EQ(first->pid, second->pid);
  EXPECT_EQ(fake.SharedFiles(), 1);
}

// A child dies with the thread that started it unless the start is made
// elsewhere: a helper first used from a short-lived task must outlive it.
TEST(Helper, OutlivesTheThreadThatFirstUsedIt) {
  FakeHelper fake;
  errs::Result<Seen> first = errs::Error("not run");
  std::thread([&] { first = echo(fake.helper); }).join();
  ASSERT_TRUE(first) << first.error().message();
  errs::Result<Seen> later = echo(fake.helper);
  ASSERT_TRUE(later) << later.error().message();
  EXPECT_EQ(later->gen, 1);
  EXPECT_EQ(later->pid, first->pid);
}

TEST(Helper, SendsOneCompactLineAndReadsTheAnswer) {
  FakeHelper fake;
  nlohmann::json answer;
  errs::Status st = fake.helper.Do([&](Conn& conn) {
    return conn.Ask({{"op", "echo"}, {"text", "a\nb é"}}, answer);
  });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(answer.at("line"), "{\"op\":\"echo\",\"text\":\"a\\nb é\"}\n");
}

TEST(Helper, VariableNamingAMissingFileFailsToStart) {
  FakeHelper fake;
  const std::string missing = fake.dir / "nowhere/tulvo-fake";
  ::setenv("TULVO_FAKE_BIN", missing.c_str(), 1);
  errs::Status st = askOp(fake.helper, "echo");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "start " + missing + ": No such file or directory");
  EXPECT_EQ(st.error().kind(), errs::Kind::notFound);
  EXPECT_EQ(fake.SharedFiles(), 0);
}

TEST(Helper, MissingProgramIsNotInstalled) {
  Helper helper("tulvo-nothing-such", "TULVO_NOTHING_SUCH_BIN", 1, "nothing host");
  ::unsetenv("TULVO_NOTHING_SUCH_BIN");
  errs::Status st = helper.Do([](Conn&) { return errs::Status(); });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "the nothing host (tulvo-nothing-such) isn't installed beside the service");
}

// A helper that won't start leaves no process, no file and the generation
// as it was: the next Do, with a sound helper, runs on generation 1.
TEST(Helper, FailedHelloStopsTheHelper) {
  struct Case {
    std::string hello, want;
  };
  const std::vector<Case> cases = {
      {R"({"ok": true, "protocol": 0})",
       "tulvo-fake at {program} is older than this service (protocol 0, not 1)"},
      {R"({"ok": true})", "tulvo-fake at {program} is older than this service (protocol 0, not 1)"},
      {R"({"ok": false, "error": "no device"})", "tulvo-fake would not start: no device"},
      {R"({"ok": true, "protocol": "1"})",
       "tulvo-fake would not start: the answer's \"protocol\" is not a whole number"},
      {"[1]", "tulvo-fake would not start: the plug-in host's answer is not a JSON object"},
      {"exit",
       "tulvo-fake would not start: the plug-in host stopped: a plug-in may have crashed it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hello);
    FakeHelper fake;
    fake.SayHello(c.hello);
    errs::Status st = askOp(fake.helper, "echo");
    ASSERT_FALSE(st);
    std::string want = c.want;
    if (auto at = want.find("{program}"); at != std::string::npos)
      want.replace(at, 9, fake.program);
    EXPECT_EQ(st.error().message(), want);
    EXPECT_EQ(fake.SharedFiles(), 0);

    fake.SayHello(R"({"ok": true, "protocol": 1})");
    errs::Result<Seen> next = echo(fake.helper);
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(next->gen, 1);
  }
}

TEST(Helper, CrashFailsTheRequestAndTheNextDoRestarts) {
  FakeHelper fake;
  errs::Result<Seen> before = echo(fake.helper);
  ASSERT_TRUE(before) << before.error().message();

  errs::Status crashed = askOp(fake.helper, "crash");
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error().message(), "the plug-in host stopped: a plug-in may have crashed it");

  errs::Result<Seen> after = echo(fake.helper);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->gen, before->gen + 1);
  EXPECT_NE(after->pid, before->pid);
  EXPECT_FALSE(Alive(before->pid));
  // The dead process's file went with it.
  EXPECT_EQ(fake.SharedFiles(), 1);
}

// A child of the helper keeps its output open: the death is still seen at
// once, and the child ends with the helper's process group.
TEST(Helper, ACrashIsSeenAtOnceThoughAChildHoldsTheOutput) {
  FakeHelper fake;
  errs::Result<Seen> before = echo(fake.helper);
  ASSERT_TRUE(before) << before.error().message();
  const auto start = std::chrono::steady_clock::now();
  errs::Status crashed = askOp(fake.helper, "fork-crash");
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error().message(), "the plug-in host stopped: a plug-in may have crashed it");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // The next use closes the dead one, its group with it.
  ASSERT_TRUE(echo(fake.helper));
  EXPECT_THAT(osproc::leftInGroup(before->pid), ::testing::IsEmpty());
}

// A helper that answered and then ended is not handed the next request.
TEST(Helper, AnAnswerBeforeAnEndLeavesTheNextRequestToANewProcess) {
  FakeHelper fake;
  errs::Result<Seen> before = echo(fake.helper);
  ASSERT_TRUE(before) << before.error().message();
  ASSERT_TRUE(askOp(fake.helper, "answer-exit"));
  for (int i = 0; i < 200 && !osproc::liveInGroup(before->pid).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  errs::Result<Seen> after = echo(fake.helper);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->gen, before->gen + 1);
}

// A caller that went is let go at once: before the lock it starts no
// helper, and while its answer is awaited it is answered cancelled, the
// answer read (or the helper stopped) before the next request.
TEST(Helper, ACallerThatWentIsLetGoAndTheNextRequestIsServed) {
  FakeHelper fake;
  std::stop_source gone;
  gone.request_stop();
  errs::Status early = fake.helper.Do([](Conn&) -> errs::Status { return {}; }, gone.get_token());
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().kind(), errs::Kind::cancelled);

  errs::Result<Seen> before = echo(fake.helper);
  ASSERT_TRUE(before) << before.error().message();
  EXPECT_EQ(before->gen, 1) << "the gone caller started no helper";

  std::stop_source going;
  std::jthread leave([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    going.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  errs::Status hung = fake.helper.Do(
      [&](Conn& conn) {
        nlohmann::json got;
        return conn.Ask({{"op", "hang"}}, got, std::chrono::seconds(2), going.get_token());
      },
      going.get_token());
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().kind(), errs::Kind::cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  errs::Result<Seen> after = echo(fake.helper);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->gen, before->gen + 1);
}

// A hung exchange holds only its own process: the others are served by a
// second one while it still waits.
TEST(Helper, AHungExchangeHoldsOnlyItsOwnProcess) {
  FakeHelper fake;
  fake.helper.Most = 2;
  errs::Result<Seen> first = echo(fake.helper);
  ASSERT_TRUE(first) << first.error().message();
  std::atomic<bool> asked = false, answered = false;
  errs::Status hung;
  std::jthread stuck([&](std::stop_token gone) {
    hung = fake.helper.Do(
        [&](Conn& conn) {
          asked = true;
          nlohmann::json got;
          return conn.Ask({{"op", "hang"}}, got, std::chrono::seconds(60), gone);
        },
        gone);
    answered = true;
  });
  while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int i = 0; i < 3; ++i) {
    errs::Result<Seen> other = echo(fake.helper);
    ASSERT_TRUE(other) << other.error().message();
    EXPECT_NE(other->pid, first->pid);
    EXPECT_EQ(other->gen, 2);
  }
  EXPECT_FALSE(answered) << "the others answered only after the hung one";
  stuck.request_stop();
  stuck.join();
  EXPECT_EQ(hung.error().kind(), errs::Kind::cancelled);
}

// With all its processes busy a call waits for one to be free, and a caller
// that goes while it waits is let go.
TEST(Helper, BeyondItsMostACallWaitsForAProcessOrGivesUp) {
  FakeHelper fake;
  fake.helper.Most = 1;
  std::atomic<bool> asked = false, answered = false;
  int busyPid = 0;
  std::jthread busy([&] {
    nlohmann::json got;
    EXPECT_TRUE(fake.helper.Do([&](Conn& conn) {
      asked = true;
      errs::Status st = conn.Ask({{"op", "sleep"}, {"s", 1}}, got);
      // Before the process is given back, so the waiting call sees it.
      answered = true;
      return st;
    }));
    busyPid = got.value("pid", 0);
  });
  while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  std::stop_source going;
  std::jthread leave([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    going.request_stop();
  });
  errs::Status gaveUp = fake.helper.Do([](Conn&) { return errs::Status(); }, going.get_token());
  ASSERT_FALSE(gaveUp);
  EXPECT_EQ(gaveUp.error().kind(), errs::Kind::cancelled);
  EXPECT_FALSE(answered) << "the caller was let go while the process was still busy";

  errs::Result<Seen> waited = echo(fake.helper);
  ASSERT_TRUE(waited) << waited.error().message();
  EXPECT_TRUE(answered);
  busy.join();
  EXPECT_EQ(waited->pid, busyPid);
  EXPECT_EQ(waited->gen, 1);
}

// A process whose caller went serves the next call once its answer came;
// one still without an answer past a short grace is stopped for a new one
// rather than waited on.
TEST(Helper, AProcessLeftOwingAnAnswerIsReusedOnceItAnswersElseReplaced) {
  FakeHelper fake;
  fake.helper.Most = 1;
  errs::Result<Seen> before = echo(fake.helper);
  ASSERT_TRUE(before) << before.error().message();
  auto leave = [&](const std::string& op, double seconds = 0.3) {
    std::stop_source going;
    std::jthread leaving([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      going.request_stop();
    });
    return fake.helper.Do(
        [&](Conn& conn) {
          nlohmann::json got;
          return conn.Ask({{"op", op}, {"s", seconds}}, got, std::chrono::seconds(30),
                          going.get_token());
        },
        going.get_token());
  };
  errs::Status left = leave("sleep");
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().kind(), errs::Kind::cancelled);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  errs::Result<Seen> after = echo(fake.helper);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->pid, before->pid);
  EXPECT_EQ(after->gen, before->gen);
  // An answer due within the grace is waited for rather than its process
  // replaced.
  ASSERT_FALSE(leave("sleep", 0.4));
  errs::Result<Seen> waited = echo(fake.helper);
  ASSERT_TRUE(waited) << waited.error().message();
  EXPECT_EQ(waited->pid, before->pid);
  EXPECT_EQ(waited->gen, before->gen);

  ASSERT_FALSE(leave("hang"));
  const auto start = std::chrono::steady_clock::now();
  errs::Result<Seen> replaced = echo(fake.helper);
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(replaced->gen, before->gen + 1);
  EXPECT_FALSE(Alive(before->pid));
}

TEST(Helper, HungHelperIsKilledAfterTheLimit) {
  FakeHelper fake;
  errs::Result<Seen> before = echo(fake.helper);
  ASSERT_TRUE(before) << before.error().message();

  errs::Status hung = askOp(fake.helper, "hang", nullptr, std::chrono::milliseconds(300));
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().kind(), errs::Kind::deadline);
  EXPECT_EQ(hung.error().message(), "tulvo-fake gave no answer within 0.3s and was stopped");
  EXPECT_FALSE(Alive(before->pid));

  errs::Result<Seen> after = echo(fake.helper);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->gen, before->gen + 1);
}

// The helper closed its input: the write fails (and raises no SIGPIPE that
// would end this program).
TEST(Helper, WriteToAClosedInputMarksTheProcessDead) {
  FakeHelper fake;
  fake.SayHello("close-input");
  errs::Status st = askOp(fake.helper, "echo");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "the plug-in host stopped");
  int64_t gen = 0;
  ASSERT_TRUE(fake.helper.Do([&](Conn& conn) {
    gen = conn.Gen;
    return errs::Status();
  }));
  EXPECT_EQ(gen, 2);
}

TEST(Helper, BadAnswerOrRequestLeavesTheProcessLive) {
  FakeHelper fake;
  errs::Result<Seen> before = echo(fake.helper);
  ASSERT_TRUE(before) << before.error().message();

  errs::Status junk = askOp(fake.helper, "junk");
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().message(), "the plug-in host's answer is not JSON: nonsense");
  errs::Status deep = askOp(fake.helper, "deep");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(),
            "the plug-in host's answer is not JSON: " + std::string(200, '['));

  errs::Status unencodable = fake.helper.Do([](Conn& conn) {
    nlohmann::json answer;
    return conn.Ask({{"op", "echo"}, {"text", "\xff"}}, answer);
  });
  ASSERT_FALSE(unencodable);
  EXPECT_THAT(unencodable.error().message(), HasSubstr("the request can't be encoded"));

  errs::Result<Seen> after = echo(fake.helper);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->gen, before->gen);
  EXPECT_EQ(after->pid, before->pid);
}

TEST(Helper, SharedFileGrowsAndTheHelperReadsWhatWasWritten) {
  FakeHelper fake;
  nlohmann::json answer;
  uint64_t afterSmaller = 0;
  errs::Status st = fake.helper.Do([&](Conn& conn) -> errs::Status {
    errs::Result<SharedFile*> shm = conn.Shared(4096);
    if (!shm) return shm.error();
    const std::byte bytes[] = {std::byte{7}, std::byte{8}, std::byte{9}};
    if (errs::Status wrote = (*shm)->WriteAt(1000, bytes); !wrote) return wrote;
    errs::Result<SharedFile*> again = conn.Shared(16);
    if (!again) return again.error();
    afterSmaller = *(*again)->Size();
    return conn.Ask({{"op", "peek"}, {"shm", (*shm)->Path()}, {"off", 999}, {"n", 5}}, answer);
  });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(afterSmaller, 4096u);
  EXPECT_EQ(answer.at("bytes"), nlohmann::json({0, 7, 8, 9, 0}));
}

// A shared file past the size kept is cut back once its call is over,
// except while its helper may still write into it.
TEST(Helper, ABigSharedFileIsCutBackWhenItsCallIsOver) {
  FakeHelper fake;
  fake.helper.Most = 1;
  fake.helper.KeepShared = 64 << 10;
  auto sizeNow = [&] {
    uint64_t size = 0;
    EXPECT_TRUE(fake.helper.Do([&](Conn& conn) -> errs::Status {
      errs::Result<SharedFile*> shm = conn.Shared(0);
      if (!shm) return shm.error();
      size = *(*shm)->Size();
      return {};
    }));
    return size;
  };
  struct Case {
    uint64_t grown, kept;
  };
  for (const Case& c : std::vector<Case>{{16 << 10, 16 << 10}, {1 << 20, 64 << 10}}) {
    SCOPED_TRACE(c.grown);
    ASSERT_TRUE(fake.helper.Do([&](Conn& conn) -> errs::Status {
      if (errs::Result<SharedFile*> shm = conn.Shared(c.grown); !shm) return shm.error();
      return {};
    }));
    EXPECT_EQ(sizeNow(), c.kept);
  }

  std::stop_source going;
  std::jthread leaving([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    going.request_stop();
  });
  errs::Status left = fake.helper.Do(
      [&](Conn& conn) -> errs::Status {
        if (errs::Result<SharedFile*> shm = conn.Shared(1 << 20); !shm) return shm.error();
        nlohmann::json got;
        return conn.Ask({{"op", "sleep"}, {"s", 0.3}}, got, std::chrono::seconds(30),
                        going.get_token());
      },
      going.get_token());
  ASSERT_FALSE(left);
  EXPECT_EQ(sizeNow(), 1u << 20) << "cut while its helper still had it";
  EXPECT_EQ(sizeNow(), 64u << 10);
}

}  // namespace
}  // namespace tulvo::plughost
