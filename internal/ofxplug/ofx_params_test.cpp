/*
 * Runs ofxParams and defaultOf against one made-up plug-in that has a parameter for each case of
 * interest. Two tables of single values cover what is accepted, with its stored form, and what is
 * refused, with the exact message. The last test reads parameters by their place in the list, so
 * it depends on the order in which plugin() adds them.
 */
#include "internal/ofxplug/ofx_params.h"

#include <gtest/gtest.h>

namespace tulvo::ofxplug {
namespace {

using nlohmann::json;

Plugin plugin() {
  Plugin p;
  p.id = "test.p";
  // The reference points into a growing vector and may dangle after the next param call, so each
  // parameter is finished before another is added.
  auto param = [&](std::string name, std::string type) -> Param& {
    p.params.push_back(Param{.name = std::move(name), .type = std::move(type)});
    return p.params.back();
  };
  param("on", "OfxParamTypeBoolean").default_ = json::array({1});
  param("count", "OfxParamTypeInteger");
  Param& gain = param("gain", "OfxParamTypeDouble");
  gain.min = {0};  // shown from 0 to 2; kept from 0 to 8
  gain.max = {2};
  gain.hard_min = {0};
  gain.hard_max = {8};
  param("mode", "OfxParamTypeChoice").options = {"Low", "High"};
  // It has no options, which lets the tests give a place as high as 40.
  param("any", "OfxParamTypeStrChoice");
  param("note", "OfxParamTypeString");
  Param& tint = param("tint", "OfxParamTypeRGB");
  tint.default_ = json::array({0.5, 0.5, 0.5});
  tint.hard_min = {0, 0, 0};
  tint.hard_max = {1, 1, 1};
  // Only upper bounds are set, so -50 is accepted for the first component, and the error text says
  // "at most" for each.
  param("at", "OfxParamTypeDouble2D").hard_max = {10, 20};
  // This one and the push button below exist to be refused as unknown fields.
  param("hidden", "OfxParamTypeDouble").secret = true;
  param("press", "OfxParamTypePushButton");
  return p;
}

TEST(OFXParams, StoresEachKindInItsForm) {
  // Fractions are cut toward zero and not rounded: 2.7 gives 2, -2.7 gives -2, and -0.5 gives
  // place 0. The option name "high" finds "High" at place 1.
  const struct {
    const char* name;
    json given, stored;
  } cases[] = {
      {"on", false, false},
      {"count", 2.7, 2},
      {"count", -2.7, -2},
      {"gain", 0.25, 0.25},
      {"gain", 8, 8},  // past what a slider shows, within the hard range
      {"gain", 0, 0},
      {"mode", "high", 1},
      {"mode", 1.9, 1},
      {"mode", -0.5, 0},
      {"any", 40, 40},  // no options listed: any place from 0
      {"note", "a \"b\"", "a \"b\""},
      {"tint", json::array({0.1, 0.2, 0.3}), json::array({0.1, 0.2, 0.3})},
      {"at", json::array({1, 2}), json::array({1, 2})},
      {"at", json::array({-50, 20}), json::array({-50, 20})},
  };
  for (const auto& c : cases) {
    auto got = ofxParams(plugin(), {{c.name, c.given}});
    ASSERT_TRUE(got) << c.name << " " << c.given << ": " << got.error().message();
    EXPECT_EQ(got->at(c.name), c.stored) << c.name << " " << c.given;
    // Only the given field comes back; parameters left out are not filled with their defaults.
    EXPECT_EQ(got->size(), 1u);
  }
}

// The messages are compared whole, so a change to the wording in checked or rangeText must be made
// here too.
TEST(OFXParams, RefusesUnknownNamesAndValuesOfTheWrongForm) {
  const struct {
    const char* name;
    json given;
    const char* error;
  } cases[] = {
      {"on", 1, "test.p's on is true or false"},
      {"count", "2", "test.p's count is a number"},
      {"mode", "medium", "test.p's mode is one of Low, High"},
      {"mode", 2, "test.p's mode is a choice from 0 to 1"},
      {"mode", -1, "test.p's mode is a choice from 0 to 1"},
      {"mode", true, "test.p's mode is a choice's name or place"},
      {"note", 3, "test.p's note is text"},
      {"tint", json::array({0.1, 0.2}), "test.p's tint is a list of 3 numbers"},
      {"tint", json::array({0.1, 0.2, "x"}), "test.p's tint is a list of 3 numbers"},
      {"at", 1, "test.p's at is a list of 2 numbers"},
      {"gain", 20, "test.p's gain is 0 to 8"},
      {"gain", -3, "test.p's gain is 0 to 8"},
      {"tint", json::array({0.1, 1.5, 0.3}), "test.p's tint is a list of 3 numbers, each 0 to 1"},
      {"at", json::array({10.5, 0}), "test.p's at is a list of 2 numbers: at most 10, at most 20"},
  };
  for (const auto& c : cases) {
    auto got = ofxParams(plugin(), {{c.name, c.given}});
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message(), c.error);
  }
  // "Gain" is here because field names, unlike option names, must match in case.
  for (const char* unknown : {"hidden", "press", "Gain"}) {
    auto got = ofxParams(plugin(), {{unknown, 1}});
    ASSERT_FALSE(got) << unknown;
    EXPECT_EQ(got.error().message(), std::string("test.p has no field \"") + unknown + "\"");
    // The hint lists the names in sorted order, without the secret parameter and the push button.
    EXPECT_EQ(got.error().hint(), "its fields: any, at, count, gain, mode, note, on, tint");
  }
}

TEST(OFXParams, DefaultsOfOneNumberKindsAreShownAsOneValue) {
  const Plugin p = plugin();
  EXPECT_EQ(defaultOf(p.params[0]), true);  // on: [1]
  // A copy, since p is const and mode has no default of its own in plugin().
  Param mode = p.params[3];
  mode.default_ = json::array({2});
  EXPECT_EQ(defaultOf(mode), 2);
  Param gain = p.params[2];
  // The extra 9 is ignored because the parameter holds one number.
  gain.default_ = json::array({0.75, 9});
  EXPECT_EQ(defaultOf(gain), 0.75);
  EXPECT_EQ(defaultOf(p.params[6]), json::array({0.5, 0.5, 0.5}));  // tint, as listed
  Param note = p.params[5];
  // A default that is not a list comes back unchanged.
  note.default_ = "x";
  EXPECT_EQ(defaultOf(note), "x");
}

}  // namespace
}  // namespace tulvo::ofxplug
