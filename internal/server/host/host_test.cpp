/*
 * Checks the host's building blocks: the registry of open projects, the make-once slot, the
 * address the host gives for itself, and the paths, lookups, timelines and window labels answered
 * through a Server view. The first three tests build their objects by hand. The others run on a
 * fixture host with real folders, where a project is parked by storing a null engine, to show
 * which answers must still work without one.
 */
#include "internal/server/host/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {
namespace {

using testing::HostFixture;

TEST(Registry, RemoveKeepsANewerProjectUnderTheSameIdAndClearsTheShownOne) {
  openProjects reg;
  EXPECT_FALSE(reg.Started());
  reg.Start();
  EXPECT_TRUE(reg.Started());
  auto old = std::make_shared<Proj>(), newer = std::make_shared<Proj>();
  old->Id = newer->Id = "ab";
  reg.Add(old);
  reg.Add(newer);
  // Remove compares the object and not only the id. Both projects are called ab, so a late removal
  // of the old one must not take out the newer one that replaced it.
  EXPECT_FALSE(reg.Remove(*old));
  EXPECT_EQ(reg.Get("ab"), newer);
  EXPECT_EQ(reg.Shown(), newer);
  EXPECT_TRUE(reg.Remove(*newer));
  EXPECT_FALSE(reg.Taken("ab"));
  // Removing the shown project leaves a null, not a pointer to a closed project.
  EXPECT_EQ(reg.Shown(), nullptr);
  EXPECT_FALSE(reg.Remove(*newer));
}

// Eight tasks ask at once and each adds the value it got. One making and a sum of 8 × 7 = 56
// together show that every task saw the same finished value.
TEST(Slot, MakesItsValueOnceForEveryTask) {
  slot s;
  std::atomic<int> made{0};
  std::vector<std::thread> tasks;
  std::atomic<int> sum{0};
  for (int i = 0; i < 8; ++i)
    tasks.emplace_back([&] {
      int& v = s.Get<int>([&] {
        ++made;
        return new int(7);
      });
      sum += v;
    });
  for (auto& t : tasks) t.join();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(sum, 56);
}

TEST(SelfURL, LocalAddressesForEveryInterface) {
  Host h;
  Server s{&h, nullptr};
  for (auto [addr, url] : std::vector<std::pair<const char*, const char*>>{
           {":8790", "http://127.0.0.1:8790"},
           {"0.0.0.0:8790", "http://127.0.0.1:8790"},
           {"192.168.1.5:8790", "http://192.168.1.5:8790"},
           {"[::1]:8790", "http://[::1]:8790"}}) {
    h.Addr = addr;
    EXPECT_EQ(s.SelfURL(), url) << addr;
  }
}

TEST_F(HostFixture, DirAndFileStayInsideTheFolder) {
  Server none = h.Reg.None->View;
  std::string dir = h.App + "/no-project";
  EXPECT_EQ(none.Dir(), dir);
  EXPECT_EQ(none.File(""), "");
  EXPECT_EQ(none.File("media/a.mov"), dir + "/media/a.mov");
  // Dot segments are resolved before the path is joined: x/.. cancels out and leaves media/a.mov.
  EXPECT_EQ(none.File("media/./x/../a.mov"), dir + "/media/a.mov");
  // An absolute path is returned unchanged; the limit to the folder applies to relative ones.
  EXPECT_EQ(none.File("/elsewhere/a.mov"), "/elsewhere/a.mov");
  EXPECT_EQ(none.File("../secret"), "") << "a relative URL may not climb out";
  // This one starts inside the folder and climbs two levels after going down one, so looking only
  // at the start of the text would not catch it.
  EXPECT_EQ(none.File("media/../../secret"), "");

  auto p = open("cut", "ab", "Cut");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->View.Dir(), tmp / "cut");
  EXPECT_EQ(p->View.File("m/a.mov"), tmp / "cut/m/a.mov");
  p->Eng.store(nullptr);  // parked: the folder still answers
  EXPECT_EQ(p->View.Dir(), tmp / "cut");
}

TEST_F(HostFixture, FindByIdByUnambiguousNameAndByFolder) {
  // The two names differ only in case and lookup by name ignores case, so CUT fits both until one
  // of them is closed.
  auto a = open("one", "ab", "Cut");
  auto b = open("two", "cd", "cut");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Find(h, "ab"), a);
  EXPECT_EQ(Find(h, "CUT"), nullptr) << "two projects have that name";
  EXPECT_EQ(Find(h, ""), nullptr);
  // A path to the project file finds the project as its folder does; a trailing slash or a .. in
  // the path makes no difference.
  EXPECT_EQ(Find(h, tmp / "one/project.tulvo"), a);
  EXPECT_EQ(Find(h, tmp / "two/"), b);
  EXPECT_EQ(Find(h, tmp / "one/../two"), b);
  EXPECT_EQ(Find(h, "one"), nullptr) << "a relative folder finds nothing";
  closeOpen(h, b);
  EXPECT_EQ(Find(h, "CUT"), a);
  EXPECT_EQ(Name(*a), "Cut");
  a->Eng.store(nullptr);
  EXPECT_EQ(Name(*a), "one") << "a parked project is named by its folder";
}

TEST_F(HostFixture, CurrentTimelineFallsBackToTheFirst) {
  EXPECT_EQ(h.Reg.None->View.CurrentTimeline(), "");
  auto p = open("cut", "ab", "Cut");
  ASSERT_TRUE(p);
  auto e = p->View.Engine();
  std::string first = e->Timelines().front()->id;
  EXPECT_EQ(p->View.CurrentTimeline(), first);
  auto second = e->NewTimeline("Second", "");
  ASSERT_TRUE(second);
  p->Cur.store(std::make_shared<const std::string>((*second)->id));
  EXPECT_EQ(p->View.CurrentTimeline(), (*second)->id);
  ASSERT_TRUE(e->Delete((*second)->id));
  // Cur is not stored again after the deletion, so the answer can't simply repeat the id last put
  // there.
  EXPECT_EQ(p->View.CurrentTimeline(), first);
}

TEST_F(HostFixture, MakeTimelineChecksNameThenFrame) {
  auto p = open("cut", "ab", "Cut");
  ASSERT_TRUE(p);
  const std::string frame =
      "a frame is up to 16384 pixels each way, in even numbers, at up to 240 frames a second";
  // The first case has both a blank name and an odd width, and the name's refusal wins, which
  // fixes the order of the checks. The second is made of no-break spaces, which count as blank
  // too. 16386 is even but over the limit, while 1921 is within it but odd.
  struct Case {
    const char* name;
    int64_t w, h;
    double fps;
    const char* refusal;  // null: made
  } cases[] = {
      {"  ", 1921, 1080, 25, "a timeline needs a name"},
      {"\u00a0\u00a0", 1920, 1080, 25, "a timeline needs a name"},
      {"Wide", 1921, 1080, 25, frame.c_str()},
      {"Tall", 1920, 16386, 25, frame.c_str()},
      {"Back", -2, 1080, 25, frame.c_str()},
      {"Fast", 1920, 1080, 241, frame.c_str()},
      {"Slow", 1920, 1080, -1, frame.c_str()},
      {" Own ", 0, 0, 0, nullptr},
      {"Square", 1080, 1080, 30, nullptr},
  };
  for (const Case& c : cases) {
    auto t = MakeTimeline(p->View, c.name, "", c.w, c.h, c.fps);
    if (c.refusal) {
      ASSERT_FALSE(t) << c.name;
      EXPECT_EQ(t.error().kind(), errs::Kind::invalid) << c.name;
      EXPECT_EQ(t.error().message(), c.refusal) << c.name;
    } else {
      ASSERT_TRUE(t) << c.name << ": " << t.error().message();
      // The stored name is the trimmed one: " Own " becomes "Own".
      EXPECT_EQ((*t)->name, std::string(c.name) == " Own " ? "Own" : c.name);
    }
  }
  auto own = MakeTimeline(p->View, "Own2", "", 0, 0, 0);
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)->w, 1920) << "zero takes the project's frame";
}

TEST_F(HostFixture, WindowsCountEachLabelUntilItsLastRelease) {
  Server s = h.Reg.None->View;
  // Each call returns the function that releases that one showing. The label main is held twice,
  // so it stays listed after a1 and goes only with a2.
  auto a1 = s.ShownIn("main"), a2 = s.ShownIn("main"), b = s.ShownIn("second");
  auto w = s.Windows();
  // Sorted so that the check doesn't depend on the order in which labels are listed.
  std::sort(w.begin(), w.end());
  EXPECT_EQ(w, (std::vector<std::string>{"main", "second"}));
  a1();
  b();
  EXPECT_EQ(s.Windows(), std::vector<std::string>{"main"});
  a2();
  EXPECT_TRUE(s.Windows().empty());
}

}  // namespace
}  // namespace tulvo::server
