#include "internal/jsonform/carver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"

namespace tulvo::jsonform {
namespace {

// The block a piece lies in; null for a piece alone on the heap.
detail::Block* blockOf(const void* piece) {
  return *(static_cast<detail::Block* const*>(piece) - 1);
}
bool carved(const void* piece) { return blockOf(piece) != nullptr; }

// ReadCarved, counting the pieces it carves.
std::size_t carvedPieces = 0;
template <class T>
struct Counted : ReadCarved<T> {
  Counted() = default;
  template <class U>
  Counted(const Counted<U>&) {}
  T* allocate(std::size_t n) {
    T* p = ReadCarved<T>::allocate(n);
    carvedPieces += carved(p);
    return p;
  }
};

using Keys = std::map<std::string, std::vector<int64_t>, std::less<std::string>,
                      Counted<std::pair<const std::string, std::vector<int64_t>>>>;

struct Element {
  std::string id;
  Keys keys;
  static constexpr auto fields() {
    return std::tuple{field("id", &Element::id), omitEmpty("keys", &Element::keys)};
  }
};

struct Elements {
  SharedList<Element> items;
  static constexpr auto fields() { return std::tuple{field("items", &Elements::items)}; }
};

// A record as large as a clip: a long list of them is more than a read's
// records from which it asks for their memory to own.
struct Wide {
  std::string id;
  int64_t at = 0;
  std::array<char, 400> rest{};
  static constexpr auto fields() {
    return std::tuple{field("id", &Wide::id), field("at", &Wide::at)};
  }
};

struct Wides {
  SharedList<Wide> items;
  static constexpr auto fields() { return std::tuple{field("items", &Wides::items)}; }
};

TEST(ReadCarved, CarvesOnlyWhileAReadsCarverIsTheThreads) {
  ReadCarved<std::pair<const std::string, int64_t>> a;
  auto* alone = a.allocate(1);
  EXPECT_FALSE(carved(alone));
  detail::Carver outer, inner;
  {
    detail::CarvingHere here(outer);
    auto* first = a.allocate(1);
    auto* many = a.allocate(3);  // a run of several is not carved
    {
      detail::CarvingHere nested(inner);
      auto* second = a.allocate(1);
      EXPECT_TRUE(carved(second));
      EXPECT_NE(blockOf(second), blockOf(first));
      a.deallocate(second, 1);
    }
    auto* third = a.allocate(1);
    EXPECT_TRUE(carved(first));
    EXPECT_FALSE(carved(many));
    EXPECT_EQ(blockOf(third), blockOf(first)) << "the outer carver is the thread's again";
    std::thread([&] {
      auto* other = a.allocate(1);
      EXPECT_FALSE(carved(other)) << "another thread's pieces came from this thread's read";
      a.deallocate(other, 1);
    }).join();
    a.deallocate(first, 1);
    a.deallocate(many, 3);
    a.deallocate(third, 1);
  }
  auto* after = a.allocate(1);
  EXPECT_FALSE(carved(after)) << "the read's carver outlived it";
  a.deallocate(after, 1);
  a.deallocate(alone, 1);
}

// A read's maps are carved with its elements and outlive the read; copies
// made after it are not carved; all go from any thread (the sanitized build
// finds a piece freed the wrong way, early or never).
TEST(ReadCarved, MapsReadAreCarvedAndGoAsAnyOthers) {
  constexpr int kItems = 3000;  // several blocks' worth
  std::string text = R"({"items":[)";
  for (int i = 0; i < kItems; ++i)
    text += (i ? "," : "") + std::string(R"({"id":"e)") + std::to_string(i) +
            R"(","keys":{"opacity":[0,1],"scale":[)" + std::to_string(i) + "]}}";
  text += "]}";

  carvedPieces = 0;
  auto read = std::make_unique<Elements>();
  ASSERT_TRUE(fromJSON(text, *read));
  EXPECT_EQ(carvedPieces, std::size_t{2 * kItems});
  EXPECT_EQ(toJSON(*read), text);

  carvedPieces = 0;
  Keys copied = read->items[7].keys;
  Keys moved = std::move(read->items.edit(9).keys);
  EXPECT_EQ(carvedPieces, 0u);
  copied["x"] = {1};
  read.reset();
  std::thread([gone = std::move(moved)]() mutable { gone.clear(); }).join();
  EXPECT_EQ(copied.at("scale"), std::vector<int64_t>{7});

  // A read given up past a block frees what it carved.
  Elements given;
  text.insert(text.size() - 2, R"(,{"id":3})");
  EXPECT_FALSE(fromJSON(text, given));
}

// Past that size the memory is asked for another way; what is read is the same.
TEST(ReadCarved, AReadOfManyLargeRecordsReadsWhole) {
  constexpr int kItems = 24000;
  static_assert(kItems * sizeof(Wide) > detail::Carver::kOwnFrom);
  std::string text = R"({"items":[)";
  for (int i = 0; i < kItems; ++i)
    text += (i ? "," : "") + std::string(R"({"id":"w)") + std::to_string(i) + R"(","at":)" +
            std::to_string(i) + "}";
  text += "]}";
  auto read = std::make_unique<Wides>();
  ASSERT_TRUE(fromJSON(text, *read));
  EXPECT_EQ(toJSON(*read), text);
}

}  // namespace
}  // namespace tulvo::jsonform
