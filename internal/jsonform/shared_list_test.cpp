#include "internal/jsonform/shared_list.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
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

}  // namespace

template <>
struct ListKeys<Item> {
  static constexpr std::size_t count = 1;
  static std::string_view key(const Item& e, std::size_t) { return e.id; }
};

namespace {

// The places of the elements with the id, as find() walks to them.
std::vector<size_t> found(const SharedList<Item>& list, std::string_view id) {
  std::vector<size_t> out;
  for (size_t i = list.find(0, id); i < list.size(); i = list.find(0, id, i + 1)) out.push_back(i);
  return out;
}

// The same through findOwn, which indexes a list its caller alone writes.
std::vector<size_t> foundOwn(SharedList<Item>& list, std::string_view id) {
  std::vector<size_t> out;
  for (size_t i = list.findOwn(0, id); i < list.size(); i = list.findOwn(0, id, i + 1))
    out.push_back(i);
  return out;
}

std::vector<size_t> placesOf(const std::vector<Item>& items, std::string_view id) {
  std::vector<size_t> out;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) out.push_back(i);
  return out;
}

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

TEST(SharedList, AnElementInsertedFromAnotherListIsShared) {
  const SharedList<Item> from{{"a", 1}, {"b", 2}};
  SharedList<Item> to{{"x", 0}, {"y", 9}};
  to.insert(1, from, 1);
  ASSERT_EQ(to.size(), size_t{3});
  EXPECT_EQ(&to[1], &from[1]);
  EXPECT_EQ(to[2].id, "y");
  to.edit(1).at = 7;
  EXPECT_EQ(from[1].at, 2) << "writing it in one list changed the other";
  EXPECT_EQ(to[1].at, 7);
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

// Long lists, across many chunks of slots: every change matches a plain
// vector's, leaves the copy taken before it as it was, and shares with that
// copy every element it did not write.
TEST(SharedList, ChangesOfALongListMatchAPlainOneAndLeaveItsCopiesAlone) {
  std::mt19937 random(7);
  auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  int made = 0;
  // Ids repeat, so that a find must give every place of one, in order.
  auto fresh = [&] { return Item{"n" + std::to_string(made % 97), made++}; };
  SharedList<Item> list;
  std::vector<Item> want;
  for (int i = 0; i < 300; ++i) {
    want.push_back(fresh());
    list.push_back(want.back());
  }
  auto same = [](const SharedList<Item>& l, const std::vector<Item>& v) {
    return l.size() == v.size() && std::equal(v.begin(), v.end(), l.begin());
  };
  size_t lo = want.size();
  for (int step = 0; step < 400; ++step) {
    const SharedList<Item> before = list;
    const std::vector<Item> was = want;
    const std::vector<const Item*> slots = [&] {
      std::vector<const Item*> out;
      for (const Item& e : list) out.push_back(&e);
      return out;
    }();
    // Watched now and then, so that the places of what changed since are
    // the ones noted as it changed.
    if (below(3) == 0) list.watch("k");
    const int op = static_cast<int>(below(8));
    SCOPED_TRACE("step " + std::to_string(step) + ", op " + std::to_string(op));
    std::vector<size_t> written;  // places in want that hold a fresh element
    if (want.empty() || op == 0) {
      for (size_t n = below(40) + 1; n > 0; --n) {
        want.push_back(fresh());
        list.push_back(want.back());
      }
    } else if (op == 1) {
      const size_t i = below(want.size());
      want[i].at = -want[i].at - 1;
      want[i].id = "n" + std::to_string(below(97));
      Item& e = list.edit(i);
      e.at = want[i].at;
      e.id = want[i].id;
      written.push_back(i);
    } else if (op == 2) {
      const size_t at = below(want.size() + 1);
      want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), fresh());
      list.insert(at, want[at]);
    } else if (op == 3 && below(2) == 0) {
      const size_t from = below(want.size()),
                   to = from + below(std::min<size_t>(20, want.size() - from)) + 1;
      want.erase(want.begin() + static_cast<std::ptrdiff_t>(from),
                 want.begin() + static_cast<std::ptrdiff_t>(to));
      list.erase(from, to);
    } else if (op == 3) {
      // A few places apart, as a moved clip and those linked to it.
      std::vector<size_t> at;
      for (size_t i = below(want.size()); i < want.size(); i += 1 + below(90)) at.push_back(i);
      for (size_t j = at.size(); j-- > 0;)
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(at[j]));
      list.erase(at);
    } else if (op == 4) {
      const int64_t k = static_cast<int64_t>(below(40));
      auto drop = [k](const Item& e) { return e.at >= 0 && e.at % 40 == k; };
      const size_t n = std::erase_if(want, drop);
      EXPECT_EQ(list.eraseIf(drop), n);
    } else if (op == 5) {
      // One element moved, as settling a moved clip does, arranged or
      // moved on its own; or all reversed.
      std::vector<size_t> at(want.size());
      std::iota(at.begin(), at.end(), size_t{0});
      std::optional<std::pair<size_t, size_t>> one;
      if (below(4) == 0) {
        std::reverse(at.begin(), at.end());
      } else {
        const size_t from = below(at.size()), to = below(at.size());
        at.erase(at.begin() + static_cast<std::ptrdiff_t>(from));
        at.insert(at.begin() + static_cast<std::ptrdiff_t>(to), from);
        if (below(2) == 0) one.emplace(from, to);
      }
      std::vector<Item> next;
      for (size_t i : at) next.push_back(want[i]);
      want = next;
      if (one)
        list.move(one->first, one->second);
      else
        list.arrange(at);
      if (one && one->first != one->second) {
        EXPECT_EQ(list.changedSince("k"), nullptr) << "a moved list is no longer watched";
      }
    } else if (op == 6) {
      std::vector<size_t> at;
      for (size_t i = 0; i < want.size(); i += 1 + below(5)) at.push_back(i);
      std::shuffle(at.begin(), at.end(), random);
      const SharedList<Item> picked = list.picked(at);
      ASSERT_EQ(picked.size(), at.size());
      for (size_t j = 0; j < at.size(); ++j) EXPECT_EQ(&picked[j], &list[at[j]]);
    } else {
      SharedList<Item> copy;
      copy = list;
      list = std::move(copy);
    }
    ASSERT_TRUE(same(list, want));
    lo = std::min(lo, list.size());
    ASSERT_TRUE(same(before, was)) << "a change reached the copy taken before it";
    for (size_t j = 0; j < before.size(); ++j) ASSERT_EQ(&before[j], slots[j]);
    // What was not written is the copy's own element, wherever it went.
    std::set<const Item*> old(slots.begin(), slots.end());
    size_t shared = 0;
    for (const Item& e : list) shared += old.contains(&e) ? 1 : 0;
    for (size_t i : written)
      EXPECT_FALSE(old.contains(&list[i])) << "written in place while shared";
    EXPECT_EQ(shared + written.size() + (list.size() > was.size() ? list.size() - was.size() : 0),
              list.size());
    EXPECT_EQ(list == before, want == was);
    // Found by id, the list and its copy, which share chunks, each as its
    // plain vector.
    for (const std::string& id : {"n" + std::to_string(below(97)), std::string("absent")}) {
      ASSERT_EQ(found(list, id), placesOf(want, id)) << id;
      ASSERT_EQ(foundOwn(list, id), placesOf(want, id)) << id;
      ASSERT_EQ(found(before, id), placesOf(was, id)) << id;
    }
    if (const auto* changed = list.changedSince("k")) {
      std::vector<const Item*> asked = *changed;
      std::sort(asked.begin(), asked.end(), std::less<const Item*>());
      asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
      std::set<const Item*> of(asked.begin(), asked.end());
      std::vector<size_t> places;
      for (size_t i = 0; i < list.size(); ++i)
        if (of.contains(&list[i])) places.push_back(i);
      ASSERT_EQ(list.placesOf(asked), places) << "the changed slots' places";
    }
    // The places of some of its elements' addresses, and of the copy's
    // that it no longer holds.
    std::vector<const Item*> asked;
    std::vector<size_t> places;
    for (size_t i = below(40); i < list.size(); i += 1 + below(60)) {
      asked.push_back(&list[i]);
      places.push_back(i);
    }
    std::set<const Item*> held;
    for (const Item& e : list) held.insert(&e);
    for (const Item* e : slots)
      if (!held.contains(e)) {
        asked.push_back(e);
        break;
      }
    std::sort(asked.begin(), asked.end(), std::less<const Item*>());
    ASSERT_EQ(list.placesOf(asked), places);
    // How far from either end the list and its copy hold the same slots,
    // the end's bounded by what the start took or not.
    const size_t n = std::min(list.size(), before.size());
    auto sameTail = [&](size_t most) {
      size_t k = 0;
      while (k < most && &list[list.size() - 1 - k] == slots[before.size() - 1 - k]) ++k;
      return k;
    };
    size_t head = 0;
    while (head < n && &list[head] == slots[head]) ++head;
    ASSERT_EQ(SameHead(list, before), head);
    ASSERT_EQ(SameTail(list, before, n - head), sameTail(n - head));
    ASSERT_EQ(SameTail(list, before, n), sameTail(n));
  }
  EXPECT_GT(lo, 64u) << "the list fell to one chunk of slots";
}

// The hashes a chunk keeps are made while copies share it, when no element
// of it is being written; the copies gone, the list alone writes it, and
// must not leave the hashes behind.
TEST(SharedList, FindsByKeyAfterWritingChunksItsCopiesHadSearched) {
  SharedList<Item> list;
  for (int i = 0; i < 150; ++i) list.push_back({"e" + std::to_string(i), i});
  // An element being written while the list is searched, as an edit that
  // finds one clip and then its group does.
  Item& held = list.edit(10);
  EXPECT_EQ(list.find(0, "e11"), 11u);
  held.id = "held";
  EXPECT_EQ(list.find(0, "held"), 10u);
  held.id = "e10";
  {
    const SharedList<Item> copy = list;
    EXPECT_EQ(copy.find(0, "e70"), 70u);
    EXPECT_EQ(list.find(0, "e149"), 149u);
    EXPECT_EQ(list.find(0, "none"), list.size());
  }
  list.edit(70).id = "renamed";
  list.push_back({"last", 150});
  EXPECT_EQ(list.find(0, "renamed"), 70u);
  EXPECT_EQ(list.find(0, "e70"), list.size());
  EXPECT_EQ(list.find(0, "last"), 150u);
  // Shared and searched again, then moved about by an insert.
  const SharedList<Item> again = list;
  EXPECT_EQ(again.find(0, "last"), 150u);
  list.insert(3, {"put", -1});
  list.edit(149).id = "e71";
  EXPECT_EQ(list.find(0, "put"), 3u);
  EXPECT_EQ(list.find(0, "e3"), 4u);
  EXPECT_EQ(found(list, "e71"), (std::vector<size_t>{72, 149}));
  EXPECT_EQ(found(again, "e71"), (std::vector<size_t>{71}));
  EXPECT_EQ(again.find(0, "put"), again.size());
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
