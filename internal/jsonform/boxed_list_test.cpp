/*
 * Checks that BoxedList edits and copies like a std::vector while keeping its own rule, that an
 * empty list has no box. A null data() is the sign of that rule, so it is looked at after each way
 * of ending up empty.
 */
#include "internal/jsonform/boxed_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tulvo::jsonform {
namespace {

// Holds the list to the size of one pointer; another member in BoxedList would stop the build
// here.
static_assert(sizeof(BoxedList<std::string>) == sizeof(void*));

TEST(BoxedList, EditsAsAVectorAndLetsGoOfItsBoxWhenEmptied) {
  BoxedList<std::string> l;
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.begin(), l.end());
  EXPECT_TRUE(l.vec().empty());
  l.reserve(0);
  // Both iterators are null here, and erase returns on the empty range before it touches the box.
  l.erase(l.begin(), l.end());
  EXPECT_EQ(l.data(), nullptr) << "an empty reserve or erase made a box";

  l.push_back("b");
  l.emplace_back("d");
  auto at = l.insert(l.begin(), "a");
  EXPECT_EQ(*at, "a");
  // Every edit may move or free the elements, so begin() is asked for again each time and the old
  // iterator is not reused.
  at = l.insert(l.begin() + 2, "c");
  EXPECT_EQ(*at, "c");
  const std::vector<std::string> more{"e", "f"};
  l.insert(l.end(), more.begin(), more.end());
  EXPECT_EQ(l.vec(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(l.front(), "a");
  EXPECT_EQ(l.back(), "f");
  l[1] = "B";
  EXPECT_EQ(l[1], "B");

  at = l.erase(l.begin() + 1);
  EXPECT_EQ(*at, "c");
  l.pop_back();
  at = l.erase(l.begin(), l.begin() + 2);
  EXPECT_EQ(*at, "d");
  EXPECT_EQ(l.vec(), (std::vector<std::string>{"d", "e"}));
  at = l.erase(l.begin(), l.end());
  // The box is gone by now, so both sides are null.
  EXPECT_EQ(at, l.end());
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.data(), nullptr) << "an emptied list keeps its box";

  l.resize(2);
  EXPECT_EQ(l.vec(), (std::vector<std::string>{"", ""}));
  l.resize(0);
  EXPECT_EQ(l.data(), nullptr);
}

TEST(BoxedList, CopiesAreDeepAndEqualByValue) {
  BoxedList<std::string> a{"x", "y"};
  BoxedList<std::string> b = a;
  EXPECT_EQ(a, b);
  EXPECT_NE(a.data(), b.data());
  b[0] = "changed";
  EXPECT_EQ(a[0], "x") << "the write reached the list it was copied from";
  EXPECT_NE(a, b);

  b = a;
  EXPECT_EQ(a, b);
  a.clear();
  EXPECT_EQ(b.size(), 2u);
  EXPECT_NE(a, b);

  // An empty list equals any other, boxed or not; copying one boxes nothing.
  BoxedList<std::string> emptied{"z"};
  // Erasing the only element frees the box, so this list and the cleared one are both null when
  // compared.
  emptied.erase(emptied.begin());
  BoxedList<std::string> copy = a;
  EXPECT_EQ(copy, emptied);
  EXPECT_EQ(copy, BoxedList<std::string>());
  EXPECT_EQ(copy.data(), nullptr);
  EXPECT_EQ(BoxedList<std::string>(std::vector<std::string>{}).data(), nullptr);

  // Moving hands the box over.
  BoxedList<std::string> from{"m"};
  const std::string* box = from.data();
  BoxedList<std::string> to = std::move(from);
  // The same address shows that the elements were neither copied nor moved one by one.
  EXPECT_EQ(to.data(), box);
  // Binds to the vector in the box through the conversion operator, so it is valid only while that
  // box lives.
  const std::vector<std::string>& seen = to;
  EXPECT_EQ(seen, std::vector<std::string>{"m"});
}

}  // namespace
}  // namespace tulvo::jsonform
