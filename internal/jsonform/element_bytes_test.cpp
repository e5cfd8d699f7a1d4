#include "internal/jsonform/element_bytes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"

namespace tulvo::jsonform {
namespace {

struct Item {
  std::string id;
  int64_t at = 0;
  std::vector<double> keys;
  std::map<std::string, std::string> tags;
  bool operator==(const Item&) const = default;
  static constexpr auto fields() {
    return std::tuple{field("id", &Item::id), omitEmpty("at", &Item::at),
                      field("keys", &Item::keys), field("tags", &Item::tags)};
  }
};

struct Doc {
  std::string name;
  SharedList<Item> items;
  std::vector<Item> plain;
  SharedList<Item> more;
  int64_t next = 0;
  static constexpr auto fields() {
    return std::tuple{field("name", &Doc::name), field("items", &Doc::items),
                      field("plain", &Doc::plain), omitEmpty("more", &Doc::more),
                      field("next", &Doc::next)};
  }
};

Item item(const std::string& id, int64_t at) {
  Item i;
  i.id = id;
  i.at = at;
  if (at % 2) i.keys = {0.5, static_cast<double>(at)};
  if (at % 3 == 0) i.tags = {{"k", "<" + id + ">"}, {"e", ""}};
  return i;
}

// Each edit makes the next revision from the last, as the engine's
// commands do, sharing what it does not write; with how many elements it
// leaves to be encoded afresh.
struct Edit {
  const char* what;
  std::function<void(Doc&)> make;
  size_t fresh;
};

TEST(ElementBytes, EncodesEachRevisionAsToJSONAndLayOutDo) {
  auto doc = std::make_shared<Doc>();
  doc->name = "cut \"one\"";
  for (int i = 0; i < 6; ++i) doc->items.push_back(item("c" + std::to_string(i), i));
  doc->plain = {item("p", 3)};

  const Edit edits[] = {
      {"nothing", [](Doc&) {}, 0},
      {"one element written", [](Doc& d) { d.items.edit(2).at = 40; }, 1},
      {"a field beside the list", [](Doc& d) { d.name = "renamed"; }, 0},
      {"inserted in the middle", [](Doc& d) { d.items.insert(1, item("new", 7)); }, 1},
      {"first dropped", [](Doc& d) { d.items.erase(0); }, 0},
      {"two swapped",
       [](Doc& d) {
         Item a = d.items[0], b = d.items[3];
         d.items.edit(0) = b;
         d.items.edit(3) = a;
       },
       2},
      {"a second list sharing the first's slots",
       [](Doc& d) {
         d.more = d.items.picked({4, 0, 0});
       },
       0},
      {"the last element handed on to the second list",
       [](Doc& d) {
         const size_t last = d.items.size() - 1;
         d.more = d.items.picked({last});
         d.items.erase(last);
       },
       0},
      {"the list emptied", [](Doc& d) { d.items.clear(); }, 0},
      {"one element into the empty list", [](Doc& d) { d.items.push_back(item("only", 9)); }, 1},
      {"the second list dropped", [](Doc& d) { d.more.clear(); }, 0},
  };

  ElementBytes<Item> bytes;
  auto made = bytes.encode(std::shared_ptr<const Doc>(doc));
  EXPECT_EQ(*made.compact, toJSON(*doc));
  EXPECT_EQ(*made.laid, layOut(toJSON(*doc)));
  EXPECT_EQ(bytes.fresh(), 6u);
  // Each encoding handed out, as the files still being written hold them
  // while later ones are made.
  std::vector<std::pair<ElementBytes<Item>::Encoded, std::string>> held;

  for (const Edit& e : edits) {
    held.emplace_back(made, *made.compact + *made.laid);
    auto next = std::make_shared<Doc>(*doc);
    e.make(*next);
    // A dry run's record, encoded compact alone from the kept bytes, keeps
    // nothing of its own.
    auto dry = std::make_shared<Doc>(*next);
    dry->items.push_back(item("dry", 5));
    EXPECT_EQ(*bytes.compact(std::shared_ptr<const Doc>(dry)), toJSON(*dry)) << e.what;
    doc = next;
    made = bytes.encode(std::shared_ptr<const Doc>(doc));
    EXPECT_EQ(*made.compact, toJSON(*doc)) << e.what;
    EXPECT_EQ(*made.laid, layOut(toJSON(*doc))) << e.what;
    EXPECT_EQ(bytes.fresh(), e.fresh) << e.what;
    // The record kept answers with its own bytes.
    EXPECT_EQ(bytes.compact(std::shared_ptr<const Doc>(doc)), made.compact) << e.what;
  }
  for (const auto& [kept, was] : held) EXPECT_EQ(*kept.compact + *kept.laid, was);
}

// Compact bytes kept alone follow each revision too, copying what their
// own last record lacks from another's kept bytes; encoding the two ways
// in turn on one object gives the same bytes.
TEST(ElementBytes, KeepsCompactBytesAloneTakingTheRestFromAnother) {
  auto live = std::make_shared<Doc>();
  for (int i = 0; i < 12; ++i) live->items.push_back(item("l" + std::to_string(i), i));
  ElementBytes<Item> liveBytes;
  (void)liveBytes.encode(std::shared_ptr<const Doc>(live));

  // A copy adding elements of its own, as a proposal's laid timeline does.
  auto own = std::make_shared<Doc>(*live);
  for (int i = 0; i < 4; ++i) own->items.push_back(item("o" + std::to_string(i), 20 + i));
  ElementBytes<Item> kept;
  EXPECT_EQ(kept.compactKept(std::shared_ptr<const Doc>(own), &liveBytes), toJSON(*own));
  EXPECT_EQ(kept.fresh(), 4u) << "the live elements come from the live bytes";

  struct Step {
    const char* what;
    std::function<void(Doc&)> make;
    size_t fresh;
  };
  const Step steps[] = {
      {"nothing", [](Doc&) {}, 0},
      // The old slot stays held, so the new value can't take its address.
      {"its own element written", [](Doc& d) { d.items.edit(13).at = 99; }, 1},
      {"a live element written", [](Doc& d) { d.items.edit(2).id = "moved \"2\""; }, 1},
      {"one inserted first", [](Doc& d) { d.items.insert(0, item("first", 3)); }, 1},
      {"its last element dropped", [](Doc& d) { d.items.erase(d.items.size() - 1); }, 0},
      {"the list emptied", [](Doc& d) { d.items.clear(); }, 0},
  };
  for (const Step& st : steps) {
    auto next = std::make_shared<Doc>(*own);
    st.make(*next);
    own = next;
    EXPECT_EQ(kept.compactKept(std::shared_ptr<const Doc>(own), &liveBytes), toJSON(*own))
        << st.what;
    EXPECT_EQ(kept.fresh(), st.fresh) << st.what;
  }

  // In turns with a laid encoding, neither reads the other's stale places.
  auto doc = std::make_shared<Doc>(*live);
  ElementBytes<Item> both;
  for (int round = 0; round < 4; ++round) {
    auto next = std::make_shared<Doc>(*doc);
    next->items.edit(static_cast<size_t>(round)).at = 50 + round;
    next->items.insert(0, item("r" + std::to_string(round), round));
    doc = next;
    if (round % 2) {
      EXPECT_EQ(both.compactKept(std::shared_ptr<const Doc>(doc)), toJSON(*doc)) << round;
    } else {
      auto made = both.encode(std::shared_ptr<const Doc>(doc));
      EXPECT_EQ(*made.compact, toJSON(*doc)) << round;
      EXPECT_EQ(*made.laid, layOut(toJSON(*doc))) << round;
    }
  }
}

// A revision that moves many slots loses the walk through the last
// encoding's order: the first few it misses are written afresh, and the
// rest are found by their address, whatever their new places.
TEST(ElementBytes, SlotsMovedFarAreFoundByAddressOnceTheWalkIsLost) {
  auto doc = std::make_shared<Doc>();
  std::vector<size_t> reversed;
  for (int i = 0; i < 40; ++i) {
    doc->items.push_back(item("c" + std::to_string(i), i));
    reversed.insert(reversed.begin(), size_t(i));
  }
  ElementBytes<Item> bytes;
  (void)bytes.encode(std::shared_ptr<const Doc>(doc));
  auto next = std::make_shared<Doc>(*doc);
  next->items = doc->items.picked(reversed);
  auto made = bytes.encode(std::shared_ptr<const Doc>(next));
  EXPECT_EQ(*made.compact, toJSON(*next));
  EXPECT_EQ(*made.laid, layOut(toJSON(*next)));
  EXPECT_EQ(bytes.fresh(), 8u) << "only the misses before the lookup";
}

// The record last encoded is held, so that no element made after the
// caller lets go of it can take the address of one whose bytes are kept;
// and only that one, so the bytes kept do not grow with the revisions.
TEST(ElementBytes, HoldsTheLastRecordEncodedAndNoOlderOne) {
  ElementBytes<Item> bytes;
  std::weak_ptr<const Doc> last;
  for (int round = 0; round < 3; ++round) {
    auto doc = std::make_shared<const Doc>(Doc{.items = {item("r" + std::to_string(round), 1)}});
    (void)bytes.encode(doc);
    EXPECT_TRUE(last.expired()) << round;
    last = doc;
  }
  EXPECT_FALSE(last.expired());
}

// Encodings let go of are written over by the one after next, which
// leaves in place the bytes it repeats there. Edits that keep their
// elements' sizes, that change them (moving every byte after), that
// insert and drop, with some encodings held on to while later ones are
// made and dry runs between: each encoding must read as the whole would.
TEST(ElementBytes, EncodesOverTheBuffersOfEncodingsLetGo) {
  std::mt19937 random(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  auto doc = std::make_shared<Doc>();
  for (int i = 0; i < 50; ++i) doc->items.push_back(item("c" + std::to_string(i), 10 + i));
  ElementBytes<Item> bytes;
  std::vector<ElementBytes<Item>::Encoded> held;
  // Each form by its number, to hold it to what the next says it shares
  // with it.
  std::map<std::uint64_t, std::string> texts;
  int known = 0;
  // Outside the ranges said to have changed, up to the older text's end,
  // the bytes are the older text's.
  auto holds = [&](const Lineage& from, const std::string& text) {
    EXPECT_FALSE(texts.contains(from.serial));
    if (from.basis) {
      ++known;
      EXPECT_TRUE(texts.contains(from.basis));
      const std::string& was = texts[from.basis];
      std::string same = text;
      same.resize(std::min(same.size(), was.size()));
      std::string older = was.substr(0, same.size());
      for (const auto& [a, b] : from.changed)
        for (size_t i = a; i < b && i < same.size(); ++i) same[i] = older[i] = '?';
      EXPECT_TRUE(same == older);
    }
    texts[from.serial] = text;
  };
  for (int step = 0; step < 400; ++step) {
    auto next = std::make_shared<Doc>(*doc);
    const size_t n = next->items.size();
    const size_t kind = pick(8);
    switch (kind) {
      case 0:
        next->items.edit(pick(n)).at = 10 + static_cast<int64_t>(pick(90));  // as long
        break;
      case 1:
        next->items.edit(pick(n)).at = static_cast<int64_t>(pick(2000));
        break;
      case 2:
        next->items.insert(pick(n + 1), item("n" + std::to_string(step), 10 + step % 90));
        break;
      case 3:
        if (n > 10) next->items.erase(pick(n));
        break;
      case 4:
        next->name = std::string(pick(3), 'x');
        break;
      default:
        next->items.edit(pick(n)).id[0] = static_cast<char>('a' + pick(26));
    }
    if (pick(5) == 0) {
      auto dry = std::make_shared<Doc>(*next);
      dry->items.edit(0).at = 99;
      ASSERT_EQ(*bytes.compact(std::shared_ptr<const Doc>(dry)), toJSON(*dry)) << step;
    }
    doc = next;
    auto made = bytes.encode(std::shared_ptr<const Doc>(doc));
    ASSERT_EQ(*made.compact, toJSON(*doc)) << step;
    ASSERT_EQ(*made.laid, layOut(toJSON(*doc))) << step;
    {
      SCOPED_TRACE(step);
      holds(made.laidFrom, *made.laid);
      holds(made.compactFrom, *made.compact);
      // An edit of one element that keeps its size leaves the others'
      // bytes where they were, and says so.
      const Lineage& from = made.compactFrom;
      if (kind == 0 && from.basis && texts[from.basis].size() == made.compact->size()) {
        size_t changed = 0;
        for (const auto& [a, b] : from.changed) changed += b - a;
        EXPECT_LT(changed, made.compact->size() / 4);
      }
    }
    if (::testing::Test::HasFailure()) return;
    if (pick(6) == 0) held.push_back(made);
    if (held.size() > 2) held.erase(held.begin());
  }
  EXPECT_GT(known, 400) << "most encodings are made over an older one";
}

TEST(LayOut, PiecesCutBetweenValuesLayOutAsTheWhole) {
  const std::string doc = R"({"a":[{"b":[],"c":{}},{"d":"x,{y}"}],"e":[1,[2,{"f":null}]]})";
  // Cuts after the first '[', on both sides of the comma between the
  // list's elements, and before its closing bracket.
  const size_t comma = doc.find(",{\"d\"");
  const size_t cuts[] = {0, doc.find('[') + 1, comma, comma + 1, doc.find("],\"e\""), doc.size()};
  std::string pieces;
  size_t depth = 0;
  for (size_t i = 0; i + 1 < std::size(cuts); ++i)
    layOut(std::string_view(doc).substr(cuts[i], cuts[i + 1] - cuts[i]), pieces, depth);
  EXPECT_EQ(pieces, layOut(doc));
  EXPECT_EQ(depth, 0u);
}

}  // namespace
}  // namespace tulvo::jsonform
