/*
 * Pins the length and ends of the input list and the JSON form of an entry with and without a
 * maker.
 */
#include "internal/colour/inputs.h"

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"

namespace tulvo::colour {
namespace {

TEST(Inputs, KeepTheirOrderAndLeaveAnEmptyMakerOut) {
  const auto& list = Inputs();
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list.front().id, "rec709");
  EXPECT_EQ(list.back().id, "acescct");
  EXPECT_EQ(jsonform::toJSON(list.front()), R"({"id":"rec709","label":"Rec.709"})");
  // Index 6 is the seventh entry, so inserting above it breaks this.
  EXPECT_EQ(jsonform::toJSON(list[6]),
            R"({"id":"arri_logc4","label":"LogC4 / AWG4","maker":"ARRI"})");
}

}  // namespace
}  // namespace tulvo::colour
