#include "internal/jsonform/shared_list.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"
#include "internal/jsonform/schema.h"

namespace tulvo::jsonform {
namespace {

struct Item {
  std::string id;
  int64_t at = 0;
  bool operator==(const Item&) const = default;
  static constexpr auto fields() {
    return std::tuple{field("id", &Item::id), omitEmpty("at", &Item::at)};
  }
};

struct Shared {
  SharedList<Item> items;
  static constexpr auto fields() { return std::tuple{omitEmpty("items", &Shared::items)}; }
};

struct Plain {
  std::vector<Item> items;
  static constexpr auto fields() { return std::tuple{omitEmpty("items", &Plain::items)}; }
};

TEST(SharedList, CopiesShareUntilOneWritesAndThenOnlyThatElement) {
  SharedList<Item> a{{"a", 1}, {"b", 2}, {"c", 3}};
  SharedList<Item> b = a;
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(&a[i], &b[i]);
  EXPECT_EQ(a, b);

  b.edit(1).at = 20;
  EXPECT_EQ(a[1].at, 2) << "the write reached the list it was copied from";
  EXPECT_NE(&a[1], &b[1]);
  EXPECT_EQ(&a[0], &b[0]);
  EXPECT_EQ(&a[2], &b[2]);
  EXPECT_NE(a, b);

  // A slot no other list holds is written where it is.
  const Item* own = &b[1];
  b.edit(1).at = 2;
  EXPECT_EQ(&b[1], own);
  EXPECT_EQ(a, b) << "equal values in different slots are equal";

  // Reading a list given to write copies nothing.
  size_t i = 0, shared = 0;
  for (const Item& e : b) shared += &e == &a[i++] ? 1 : 0;
  EXPECT_EQ(shared, size_t{2});

  SharedList<Item> picked = a.picked({2, 0});
  ASSERT_EQ(picked.size(), size_t{2});
  EXPECT_EQ(&picked[0], &a[2]);
  EXPECT_EQ(&picked[1], &a[0]);
  EXPECT_EQ(a.eraseIf([](const Item& e) { return e.at >= 2; }), size_t{2});
  EXPECT_EQ(a, (SharedList<Item>{{"a", 1}}));
  EXPECT_EQ(picked[0].id, "c") << "erasing from one list left the other as it was";
}

TEST(SharedList, ShareFromTakesTheEqualElementOfTheSameKey) {
  const SharedList<Item> other{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  struct Case {
    const char* name;
    SharedList<Item> mine;
    std::vector<int> shares;  // the other's index each element shares, or -1
  } cases[] = {
      {"one changed", {{"a", 1}, {"b", 9}, {"c", 3}, {"d", 4}}, {0, -1, 2, 3}},
      {"one put in", {{"a", 1}, {"x", 0}, {"b", 2}, {"c", 3}, {"d", 4}}, {0, -1, 1, 2, 3}},
      {"moved and one taken out", {{"d", 4}, {"a", 1}, {"c", 3}}, {3, 0, 2}},
      {"a key twice", {{"a", 1}, {"a", 1}, {"a", 2}}, {0, 0, -1}},
      {"nothing alike", {{"x", 1}}, {-1}},
      {"empty", {}, {}},
  };
  for (Case& c : cases) {
    c.mine.shareFrom(other, [](const Item& e) -> const std::string& { return e.id; });
    ASSERT_EQ(c.mine.size(), c.shares.size()) << c.name;
    for (size_t i = 0; i < c.shares.size(); ++i) {
      const int at = c.shares[i];
      if (at >= 0)
        EXPECT_EQ(&c.mine[i], &other[static_cast<size_t>(at)]) << c.name << " at " << i;
      else
        for (const Item& o : other) EXPECT_NE(&c.mine[i], &o) << c.name << " at " << i;
    }
  }
}

TEST(SharedList, AWatchedListNamesTheSlotsWrittenOrAddedSince) {
  SharedList<Item> a{{"a", 1}, {"b", 2}, {"c", 3}};
  EXPECT_EQ(a.changedSince("k"), nullptr) << "a list starts unwatched";
  a.watch("k");
  SharedList<Item> b = a;
  ASSERT_NE(b.changedSince("k"), nullptr) << "a copy carries the watch";
  EXPECT_TRUE(b.changedSince("k")->empty());
  EXPECT_EQ(b.changedSince("other"), nullptr);

  const Item* edited = &b.edit(1);
  b.erase(0);
  b.push_back({"d", 4});
  b.insert(0, {"e", 5});
  const std::vector<const Item*> want{edited, &b[3], &b[0]};
  EXPECT_EQ(*b.changedSince("k"), want);
  b.push_back({"f", 6});
  b.eraseIf([](const Item& i) { return i.id == "f" || i.id == "b"; });
  b.erase(0, 1);
  EXPECT_TRUE(b.changedSince("k")->size() == 1 && b.changedSince("k")->front() == &b[1])
      << "slots erased are still listed";
  EXPECT_TRUE(a.changedSince("k")->empty()) << "the copy's writes were listed on the original";

  SharedList<Item> picked = b.picked({1, 0});
  EXPECT_EQ(picked.changedSince("k"), nullptr);
  ASSERT_EQ(b.size(), 2u);
  b.arrange({1, 0});
  EXPECT_EQ(b.changedSince("k"), nullptr) << "a rearranged list is no longer watched";
  EXPECT_EQ(b[0].id, "d");
  EXPECT_EQ(b[1].id, "c");
}

TEST(SharedList, ReadsAndWritesAsAVectorDoes) {
  for (const char* text : {R"({"items":[{"id":"a","at":1},{"id":"b"}]})", R"({"items":[]})",
                           R"({"items":null})", R"({})"}) {
    // A key left out keeps what the list held.
    Shared viaStream, viaDOM;
    Plain expect;
    viaStream.items.push_back({"held", 9});
    viaDOM.items.push_back({"held", 9});
    expect.items.push_back({"held", 9});
    ASSERT_TRUE(fromJSON(text, viaStream)) << text;
    ASSERT_TRUE(fromJSON(text, expect)) << text;
    EXPECT_EQ(toJSON(viaStream), toJSON(expect)) << text;

    auto j = parse(text);
    ASSERT_TRUE(j);
    ASSERT_TRUE(fromValue(*j, viaDOM)) << text;
    EXPECT_EQ(toJSON(viaDOM), toJSON(expect)) << text;
  }
  Shared bad;
  const auto st = fromJSON(R"({"items":[{"id":"a"},{"id":3}]})", bad);
  Plain badPlain;
  const auto stPlain = fromJSON(R"({"items":[{"id":"a"},{"id":3}]})", badPlain);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), stPlain.error().message());

  const Schema shared = schemaOf<Shared>(), plain = schemaOf<Plain>();
  EXPECT_EQ(shared.records.at(0).fields_, plain.records.at(0).fields_);
}

// An element with a box, for the records a read carves.
struct Boxed {
  std::string id;
  Indirect<Item> box;
  bool operator==(const Boxed&) const = default;
  static constexpr auto fields() {
    return std::tuple{field("id", &Boxed::id), omitEmpty("box", &Boxed::box)};
  }
};

struct BoxedList {
  SharedList<Boxed> items;
  static constexpr auto fields() { return std::tuple{omitEmpty("items", &BoxedList::items)}; }
};

// A long list read whole is carved from blocks of the heap, its elements'
// boxes with them; they share, write, move and go as any others, each
// block freed with the last piece in it (the sanitized build finds a block
// freed early or kept).
TEST(SharedList, ElementsReadWholeShareWriteAndGoAsOthers) {
  constexpr int kItems = 5000;  // several blocks' worth
  std::string text = R"({"items":[)";
  for (int i = 0; i < kItems; ++i)
    text += (i ? "," : "") + std::string(R"({"id":"element-with-a-long-name-)") +
            std::to_string(i) + R"(","box":{"id":"b)" + std::to_string(i) + R"(","at":)" +
            std::to_string(i) + "}}";
  text += "]}";

  auto read = std::make_unique<BoxedList>();
  ASSERT_TRUE(fromJSON(text, *read));
  ASSERT_EQ(read->items.size(), size_t{kItems});
  SharedList<Boxed> kept = read->items.picked({0, kItems / 2, kItems - 1});
  SharedList<Boxed> copy = read->items;
  const Boxed* shared = &copy[7];
  copy.edit(7).box->at = -1;
  EXPECT_NE(&copy[7], shared) << "a shared element was written where it is";
  EXPECT_EQ(read->items[7].box->at, 7);
  const Boxed* own = &copy[7];
  copy.edit(7).id = "own";
  EXPECT_EQ(&copy[7], own);
  Indirect<Item> copied = read->items[9].box;
  Indirect<Item> moved = std::move(copy.edit(11).box);
  copy.edit(12).box.emplace(Item{"new", 12});
  copy.erase(100, 4000);
  read.reset();
  // The last holders of some go on another thread.
  std::thread([gone = std::move(copy)]() mutable { gone.clear(); }).join();
  EXPECT_EQ(kept[1].id, "element-with-a-long-name-" + std::to_string(kItems / 2));
  EXPECT_EQ(kept[2].box->at, kItems - 1);
  EXPECT_EQ(copied->id, "b9");
  EXPECT_EQ(moved->id, "b11");
  kept.clear();
  EXPECT_EQ(moved->at, 11) << "a box moved out outlives the list it was read in";

  // A read given up past a block frees what it carved.
  BoxedList given;
  text.insert(text.size() - 2, R"(,{"id":3})");
  EXPECT_FALSE(fromJSON(text, given));
}

}  // namespace
}  // namespace tulvo::jsonform
