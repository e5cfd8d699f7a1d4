/*
 * Exercises machines through a four-state parcel machine that most tests share and through small
 * ones declared on the spot. The tests cover reading states, the move rules with the text they
 * log, the published JSON and the exit on a bad declaration. Log lines are taken from captured
 * stderr. The registry lasts as long as the process, so the listing test looks up its own machines
 * by name and doesn't count entries.
 */
#include "internal/lifecycle/machine.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tulvo::lifecycle {
namespace {

using ::testing::ElementsAre;

// Machines are registered process-wide, so each test machine has its own name.
const Machine& Parcel() {
  // Static, so that New runs once however often Parcel is called and the registry gets a single
  // entry.
  static const Machine m =
      Machine::New("lctest-parcel", "A parcel on its way", "status",
                   {On("waiting", "Waits to be picked up", {"going", "lost"}),
                    On("going", "On the road", {"delivered", "lost", "waiting"}),
                    At("delivered", "At the door", {}), At("lost", "Nowhere to be found", {})});
  return m;
}

// The log lines written while f runs, without their time stamps.
template <class F>
std::vector<std::string> loggedBy(F f) {
  // Only one stderr capture can be open at a time, so f must not call loggedBy itself.
  testing::internal::CaptureStderr();
  f();
  std::string out = testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  // Each line is expected to start with a stamp of 20 characters: 10 for the date, a space, 8 for
  // the time and a space. Text after the last newline is left out.
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(out.substr(start + 20, end - start - 20));  // "YYYY/MM/DD HH:MM:SS "
  return lines;
}

TEST(Machine, ReadsItsDeclaredStates) {
  const Machine& m = Parcel();
  EXPECT_EQ(m.Name(), "lctest-parcel");
  EXPECT_THAT(m.States(), ElementsAre("waiting", "going", "delivered", "lost"));
  ASSERT_NE(m.state("going"), nullptr);
  EXPECT_EQ(m.state("going")->Doc, "On the road");
  EXPECT_EQ(m.state("gone"), nullptr);

  // An undeclared word answers false to all three, final included: gone has no moves, but that
  // doesn't make it a final state. Words match exactly, so Going isn't going.
  struct Case {
    std::string id;
    bool has, active, final;
  };
  for (const Case& c : std::vector<Case>{{"waiting", true, true, false},
                                         {"going", true, true, false},
                                         {"delivered", true, false, true},
                                         {"lost", true, false, true},
                                         {"gone", false, false, false},
                                         {"", false, false, false},
                                         {"Going", false, false, false}}) {
    EXPECT_EQ(m.Has(c.id), c.has) << c.id;
    EXPECT_EQ(m.Active(c.id), c.active) << c.id;
    EXPECT_EQ(m.Final(c.id), c.final) << c.id;
  }
}

// Can must stay silent, Check logs one line for a refused move, and Move logs the same line yet
// stores the new word all the same: waiting to delivered is refused and still ends as delivered.
TEST(Machine, MoveTestLogsAndStillMoves) {
  const Machine& m = Parcel();
  struct Case {
    std::string from, to;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{
           {"", "going", true},  // a new record may start anywhere declared
           {"", "gone", false},  // but not in an undeclared word
           {"waiting", "going", true},
           {"going", "waiting", true},
           {"waiting", "delivered", false},   // not among its moves
           {"delivered", "delivered", true},  // a final state may stay
           {"delivered", "going", false},
           {"gone", "gone", false},   // an undeclared word can't stay
           {"gone", "going", false},  // nor move anywhere
       }) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    std::vector<std::string> want;
    if (!c.ok)
      want.push_back("lifecycle lctest-parcel: no move from \"" + c.from + "\" to \"" + c.to +
                     "\"");
    // The inner expectation checks the answer and the outer one the log, where an empty list means
    // nothing was written.
    EXPECT_EQ(loggedBy([&] { EXPECT_EQ(m.Can(c.from, c.to), c.ok); }), std::vector<std::string>{});
    EXPECT_EQ(loggedBy([&] { EXPECT_EQ(m.Check(c.from, c.to), c.ok); }), want);
    std::string status = c.from;
    EXPECT_EQ(loggedBy([&] { EXPECT_EQ(m.Move(status, c.to), c.ok); }), want);
    EXPECT_EQ(status, c.to);
  }
}

TEST(Machine, ReportQuotesTheWords) {
  // Quotes within a word come out behind a backslash, so the log still shows where the word ends.
  EXPECT_THAT(loggedBy([] { Parcel().Check("say \"hi\"", "going"); }),
              ElementsAre("lifecycle lctest-parcel: no move from \"say \\\"hi\\\"\" to \"going\""));
}

TEST(All, ListsMachinesByNameWithTheirPublishedForm) {
  // Registers the parcel machine in case no earlier test in this process has done so.
  Parcel();
  // Declared in the order b, a, B, so a sorted list can't come about by chance. The returned
  // machines are dropped at once, but their registry entries remain.
  Machine::New("lctest-b", "Second by name", "state", {At("one", "Only", {})});
  Machine::New("lctest-a", "First by name", "phase",
               {On("go", "Going \"on\"", {"stop"}), At("stop", "Stopped", {})});
  Machine::New("lctest-B", "Capitals sort first", "state", {At("one", "Only", {})});

  std::vector<Info> all = All();
  // Gives a name's position in the list. It uses EXPECT because ASSERT can't be used in a function
  // that returns a value.
  auto at = [&](const std::string& name) {
    auto it = std::find_if(all.begin(), all.end(), [&](const Info& i) { return i.name == name; });
    EXPECT_NE(it, all.end()) << name;
    return it - all.begin();
  };
  EXPECT_LT(at("lctest-B"), at("lctest-a"));
  EXPECT_LT(at("lctest-a"), at("lctest-b"));
  EXPECT_LT(at("lctest-b"), at("lctest-parcel"));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                             [](const Info& x, const Info& y) { return x.name < y.name; }));

  // Keys follow the order in fields(), not the alphabet, and final is true for stop because it has
  // no moves.
  EXPECT_EQ(jsonform::toJSON(all[at("lctest-a")]),
            R"({"name":"lctest-a","doc":"First by name","field":"phase","states":[)"
            R"({"id":"go","doc":"Going \"on\"","active":true,"final":false,"to":["stop"]},)"
            R"({"id":"stop","doc":"Stopped","active":false,"final":true,"to":[]}]})");
}

// EXPECT_EXIT runs each declaration in a child process, so the exit doesn't end the test run. The
// message is matched as a pattern against the child's stderr.
TEST(MachineDeathTest, BadDeclarationsStopTheProcess) {
  EXPECT_EXIT(Machine::New("lctest-twice", "", "status",
                           {At("a", "", {}), At("b", "", {}), At("a", "", {})}),
              testing::ExitedWithCode(1), "lifecycle lctest-twice: \"a\" twice");
  // Moving to b, which is declared later, is allowed; only c draws the message.
  EXPECT_EXIT(
      Machine::New("lctest-nowhere", "", "status", {On("a", "", {"b", "c"}), At("b", "", {})}),
      testing::ExitedWithCode(1),
      "lifecycle lctest-nowhere: \"a\" moves to \"c\", which isn't one of its states");
}

}  // namespace
}  // namespace tulvo::lifecycle
