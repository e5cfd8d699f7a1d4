/*
 * Compares the JSON forms, parameter keys, UTF-16 conversion, ids and fixed text fields with exact
 * expected values. The inputs are built in the tests themselves, so no plug-in module is loaded.
 */
#include "vst/src/host/plugin_list.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vst/src/host/modules.h"
#include "vst/src/host/scan.h"

namespace tulvo::vst {
namespace {

using namespace vst3;

// The whole text is compared, so a changed key order fails too. That order is record_json's own:
// format and file come before vendor, although the struct declares vendor earlier.
TEST(RecordJson, WritesTheKeysInTheirOrderAndOnlyWhatIsSet) {
  PluginInfo broken{.id = "vst3:/p/X.vst3",
                    .name = "X.vst3",
                    .vendor = "V",
                    .file = "/p/X.vst3",
                    .error = "it isn't a VST3 plug-in"};
  EXPECT_EQ(
      record_json(broken),
      R"({"id":"vst3:/p/X.vst3","name":"X.vst3","format":"vst3","file":"/p/X.vst3","vendor":"V",)"
      R"("error":"it isn't a VST3 plug-in"})");
  // Without an error the params array is written even when empty, while a latency of 0 leaves its
  // key out.
  PluginInfo bare{.id = "vst3:A", .name = "A", .file = "/a"};
  EXPECT_EQ(record_json(bare),
            R"({"id":"vst3:A","name":"A","format":"vst3","file":"/a","params":[]})");

  PluginInfo full{
      .id = "vst3:B", .name = "B", .group = "Fx", .version = "1", .file = "/b", .latency = 64};
  // The two bools sit on either side of the 0.5 threshold: 0.5 gives true and 0.4999 gives false.
  // Only the int parameter gets min and max, and only the choice gets a choices array.
  full.params = {
      {.name = "on", .label = "On", .kind = "bool", .def = 0.5},
      {.name = "off", .label = "Off", .kind = "bool", .def = 0.4999},
      {.name = "mode", .label = "Mode", .kind = "choice", .def = 1, .choices = {"A", "B"}},
      {.name = "n", .label = "N", .units = "x", .kind = "int", .min = 0, .max = 4, .def = 2},
  };
  EXPECT_EQ(
      record_json(full),
      R"({"id":"vst3:B","name":"B","format":"vst3","file":"/b","group":"Fx","version":"1","latency":64,)"
      R"("params":[{"name":"on","label":"On","kind":"bool","default":true},)"
      R"({"name":"off","label":"Off","kind":"bool","default":false},)"
      R"({"name":"mode","label":"Mode","kind":"choice","default":1,"choices":["A","B"]},)"
      R"({"name":"n","label":"N","kind":"int","units":"x","default":2,"min":0,"max":4}]})");
}

TEST(RecordJson, WritesNumbersAndTextsInTheirForms) {
  // The fifth value has twelve digits; cut to ten significant ones it ends in a zero, which %g
  // drops, leaving 0.123456789.
  struct {
    double v;
    const char* text;
  } numbers[] = {{0.1, "0.1"},
                 {0.00001, "1e-05"},
                 {48000, "48000"},
                 {-0.5, "-0.5"},
                 {0.123456789012, "0.123456789"},
                 {1.0 / 0.0, "1e308"},
                 {-1.0 / 0.0, "-1e308"},
                 {std::nan(""), "0"}};
  for (const auto& n : numbers) EXPECT_EQ(number_text(n.v), n.text) << n.v;
  EXPECT_EQ(json_string("a\tb\"c\\d\ne\x01"), R"("a\u0009b\"c\\d\ne\u0001")");
}

// Keys are lower case, and the run of a space and a bracket in "Low-Cut (Hz)" gives one
// underscore, with none left at the end. A title with no usable character, such as "%%", falls
// back to "param", and the non-ASCII letter of "Ünit" is dropped.
TEST(ParamKeys, MakesKeysFromTitles) {
  std::vector<ParamInfo> params;
  for (const char* label : {"Gain", "Gain", "Gain 2", "Low-Cut (Hz)", "%%", "Ünit", "Gain"})
    params.push_back({.label = label});
  make_param_keys(params);
  std::vector<std::string> names;
  for (const ParamInfo& p : params) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"gain", "gain_2", "gain_2", "low_cut_hz", "param",
                                             "nit", "gain_3"}));
}

TEST(Utf16, JoinsSurrogatePairsAndKeepsLoneOnes) {
  String128 text{};
  // Covers each UTF-8 length: 'a' takes one byte, 0x00E9 two, 0x20AC three, and the pair 0xD83D
  // 0xDE00 joins into one code point of four. The lone 0xDC00 is encoded as three bytes of its
  // own.
  const char16 units[] = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, u'z', 0};
  std::copy(std::begin(units), std::end(units), text);
  EXPECT_EQ(utf16_to_utf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xB0\x80z");
}

TEST(PluginId, ReadsTheWordsMostSignificantByteFirst) {
  Uid cid = make_uid(0x01234567, 0x89ABCDEF, 0x00000000, 0xFFFFFFFF);
  EXPECT_EQ(static_cast<unsigned char>(cid[0]), 0x01);
  EXPECT_EQ(plugin_id(cid.data()), "vst3:0123456789ABCDEF00000000FFFFFFFF");
  // The zero ends the field before "xyz", and the two spaces in front of it are then cut.
  char field[8] = {'a', 'b', ' ', ' ', 0, 'x', 'y', 'z'};
  EXPECT_EQ(trimmed_text(field, 8), "ab");
  // There is no zero in this field, so only the length passed in stops the read.
  char full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(trimmed_text(full, 3), "abc");
}

}  // namespace
}  // namespace tulvo::vst
