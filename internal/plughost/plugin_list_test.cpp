#include "internal/plughost/plugin_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "internal/plughost/fake_helper_test.h"

namespace tulvo::plughost {
namespace {

struct Listed {
  std::string id;
  static constexpr auto fields() { return std::tuple{jsonform::field("id", &Listed::id)}; }
};

// The lines of the fake's file "scans": one pid per scan asked.
int scans(const FakeHelper& fake) {
  std::ifstream in(fake.dir / "scans");
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::vector<std::string> ids(const std::vector<Listed>& list) {
  std::vector<std::string> out;
  for (const Listed& p : list) out.push_back(p.id);
  return out;
}

// Each process lists once, however the calls fall between them; a list
// other than the kept one has every process ask again.
TEST(PluginList, EachProcessListsOnceUntilTheListChanges) {
  FakeHelper fake;
  fake.helper.Most = 2;
  std::ofstream(fake.dir / "plugins") << R"([{"id": "a"}])";
  PluginList<Listed> list("fake");
  ASSERT_TRUE(list.Of(fake.helper, false));

  // A second process, started while the first is held.
  std::atomic<bool> held = false, done = false;
  std::jthread holder([&] {
    (void)fake.helper.Do([&](Conn&) {
      held = true;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return errs::Status();
    });
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto second = list.Of(fake.helper, false);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(ids(*second), std::vector<std::string>{"a"});
  done = true;
  holder.join();
  EXPECT_EQ(scans(fake), 2);

  // The first process, listed before the second, answers from the cache.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.Of(fake.helper, false));
  EXPECT_EQ(scans(fake), 2);

  // A rescan that finds another list: the other process asks again too.
  std::ofstream(fake.dir / "plugins") << R"([{"id": "a"}, {"id": "b"}])";
  auto rescanned = list.Of(fake.helper, true);
  ASSERT_TRUE(rescanned) << rescanned.error().message();
  EXPECT_EQ(ids(*rescanned), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scans(fake), 3);
  done = false;
  held = false;
  std::jthread again([&] {
    (void)fake.helper.Do([&](Conn& conn) {
      held = true;
      auto got = list.Scan(conn, false);
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return got ? errs::Status() : errs::Status(got.error());
    });
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto other = list.Of(fake.helper, false);
  done = true;
  again.join();
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_EQ(ids(*other), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scans(fake), 4);
}

}  // namespace
}  // namespace tulvo::plughost
