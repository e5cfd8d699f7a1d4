/*
 * Exercises the registry from filling a table to changing, sorting, publishing and reading it.
 * Some tests fill a Catalogue of their own through registerOps; others change the live table,
 * which outlasts a test, so they tag their ops and let PluginGuard take them out again. Sizes are
 * therefore measured against a base taken at the start of a test, and built-in ops such as
 * timeline.insert serve as fixed points. The JSON tests compare raw text, because key order and
 * omitted fields are part of what is checked.
 */
#include "internal/engine/registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/schema.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Removes the plug-in ops a test registered, also when it fails midway.
struct PluginGuard {
  std::string tag;
  // Does nothing when the tag has no ops left, so a test may also call Unregister itself.
  ~PluginGuard() { Unregister(tag); }
};

// Does not check the name, so a malformed one can be carried as far as Register.
OpDef pluginOp(std::string name, std::string tag) {
  OpDef o = edit(std::move(name), "A plug-in op", "fixture_cmd", {});
  o.Plugin = std::move(tag);
  return o;
}

TEST(Register, FillsWhatTheBuilderLeftUnset) {
  // A table of its own allows a name without a dot, which Register would refuse.
  Catalogue c;
  // The params cover each case for keys: scale comes twice, opacity once, and rot is also listed
  // by the op itself.
  OpDef dotted = edit(
      "timeline.insert", "x", "insert",
      {MakeParam("a", "number", "").Keyed("scale"), MakeParam("b", "number", "").Keyed("scale"),
       MakeParam("c", "number", "").Keyed("opacity"), MakeParam("d", "number", "").Keyed("rot")});
  dotted.keyframable("rot").keyframable("x").keyframable("x");
  OpDef bare = call("nodot", "y", "outside", {});
  // Copies go in, so bare still holds its values and can be offered again below.
  registerOps(c, {dotted, bare});

  const OpDef& a = *c.index.at("timeline.insert");
  EXPECT_EQ(a.Domain, "timeline");
  // A param's key joins only when missing; K repeats as asked.
  EXPECT_THAT(a.Keyframable, ElementsAre("rot", "x", "x", "scale", "opacity"));
  EXPECT_EQ(a.Interchange, interchangeOf("none"));
  const OpDef& b = *c.index.at("nodot");
  EXPECT_EQ(b.Domain, "nodot");
  EXPECT_EQ(jsonform::toJSON(b.Reads), "[]");
  // Compares pointers: list and index must hold the same objects, in registration order.
  EXPECT_THAT(c.list, ElementsAre(c.index.at("timeline.insert"), c.index.at("nodot")));

  try {
    registerOps(c, {bare});
    ADD_FAILURE() << "a second nodot was registered";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "op registered twice: nodot");
  }
}

TEST(Register, RefusesBadAndTakenNamesAndLeavesTheTableAlone) {
  // Holding the old table keeps its address from being reused, so the pointer comparison at the
  // end proves that no new table was published.
  auto before = current();
  struct Case {
    std::string name, msg;
  };
  // The first three names fail the pattern, the third also showing that quotes are escaped in the
  // message. The last one passes the pattern and fails because it is taken.
  for (const Case& c : std::vector<Case>{
           {"Fixture.thing", R"J(an op's name is domain.verb in lower case: "Fixture.thing")J"},
           {"nodot", R"J(an op's name is domain.verb in lower case: "nodot")J"},
           {"fixture.\"q\"", R"J(an op's name is domain.verb in lower case: "fixture.\"q\"")J"},
           {"timeline.insert", "the op timeline.insert already exists"},
       }) {
    auto st = Register(pluginOp(c.name, "plugin:op:x"));
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().message(), c.msg);
  }
  EXPECT_EQ(current(), before);
}

TEST(Register, PluginOpsComeAndGoByTag) {
  PluginGuard g1{"plugin:op:one"}, g2{"plugin:op:two"};
  std::size_t base = current()->list.size();
  // The tags are interleaved and the names out of order, so removing the first tag has to pick its
  // ops from both sides of fixture.a.
  ASSERT_TRUE(Register(pluginOp("fixture.b", g1.tag)));
  ASSERT_TRUE(Register(pluginOp("fixture.a", g2.tag)));
  ASSERT_TRUE(Register(pluginOp("fixture.c", g1.tag)));
  EXPECT_EQ(ByName("fixture.a")->Domain, "fixture");

  Unregister("");  // built-in ops have an empty tag: they stay
  EXPECT_EQ(current()->list.size(), base + 3);

  Unregister(g1.tag);
  auto c = current();
  EXPECT_EQ(c->list.size(), base + 1);
  EXPECT_EQ(ByName("fixture.b"), nullptr);
  EXPECT_EQ(ByName("fixture.c"), nullptr);
  // list keeps registration order, so the one plug-in op left stands behind the built-in ones.
  EXPECT_EQ(c->list.back()->Name, "fixture.a");
  EXPECT_NE(ByName("timeline.insert"), nullptr);
}

TEST(All, SortsByDomainOrderThenName) {
  PluginGuard g{"plugin:op:sort"};
  // host.zz is registered first, so registration order cannot produce the expected result; the
  // ranks of media, 0, and host, 21, do.
  for (auto n : {"host.zz", "media.aa"}) ASSERT_TRUE(Register(pluginOp(n, g.tag)));
  auto all = All();
  EXPECT_EQ(all.front()->Name, "media.aa");
  EXPECT_EQ(all.back()->Name, "host.zz");
  std::vector<std::string> names;
  for (const auto& o : all) names.push_back(o->Name);
  // Iterators into one vector compare by position, so the smaller one stands earlier in the list.
  auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n); };
  EXPECT_LT(at("clip.dissolve"), at("clip.fade"));
  // By name alone clip would come before timeline; the domain table puts timeline first.
  EXPECT_LT(at("timeline.undo"), at("clip.dissolve"));
  EXPECT_LT(at("timeline.extract"), at("timeline.insert"));
  // A new list each time: changing it leaves the registry as it is.
  all.clear();
  EXPECT_EQ(All().size(), names.size());
}

TEST(All, DomainsOutsideTheTableStayGroupedInAStrictOrder) {
  PluginGuard g{"plugin:op:odd"};
  // alpha and zeta are not in the domain table and share rank 0 with media, so the domain's name
  // has to keep the two zeta ops together.
  for (auto n : {"zeta.b", "alpha.a", "zeta.a", "media.m"})
    ASSERT_TRUE(Register(pluginOp(n, g.tag)));
  std::vector<std::string> mine;
  for (const auto& o : All())
    if (o->Plugin == g.tag) mine.push_back(o->Name);
  EXPECT_THAT(mine, ElementsAre("alpha.a", "media.m", "zeta.a", "zeta.b"));
}

TEST(Params, BuildersLeaveTheSharedParamsAlone) {
  // Each call returns a changed copy, so req gathers all four changes while pAt keeps its own
  // values.
  Param req = pAt.Mandatory().WithDefault(5).To("x").Keyed("scale");
  EXPECT_TRUE(req.Required);
  EXPECT_EQ(req.Default, 5);
  EXPECT_FALSE(pAt.Required);
  EXPECT_TRUE(pAt.Default.is_null());
  EXPECT_EQ(pAt.Dest, "");
  EXPECT_EQ(pAt.Key, "");
  // Range sets both ends on the copy; pLen itself has a Min of 1 and no Max.
  Param r = pLen.Range(2, 9);
  EXPECT_EQ(*pLen.Min, 1);
  EXPECT_FALSE(pLen.Max);
  EXPECT_EQ(*r.Min, 2);
  EXPECT_EQ(*r.Max, 9);
  EXPECT_EQ(*pLen.AtLeast(3).Min, 3);

  // The second param already has a Dest, which prefix must replace and not extend.
  auto pre = prefix("effect",
                    {MakeParam("amount", "number", ""), MakeParam("size", "number", "").To("old")});
  EXPECT_EQ(pre[0].Dest, "effect.amount");
  EXPECT_EQ(pre[1].Dest, "effect.size");
  EXPECT_TRUE(kept({pOn})[0].Kept);
  EXPECT_FALSE(pOn.Kept);
}

TEST(Catalogue, IsExactJSON) {
  std::string all = CatalogueJSON();
  auto j = json::parse(all);
  ASSERT_EQ(j.size(), 2u);
  ASSERT_EQ(j["domains"].size(), 22u);
  EXPECT_TRUE(all.starts_with(
      R"J({"domains":[{"name":"media","doc":"Sources: bring files in, find them, make pictures and sound"},{"name":"timeline",)J"))
      << all.substr(0, 200);
  // dump writes the keys of a parsed object in alphabetical order, so doc stands before name here,
  // while the raw text above has name first.
  EXPECT_EQ(
      j["domains"][21].dump(),
      R"J({"doc":"The host that holds the open projects: how it is, restarting it","name":"host"})J");
  // The first closing bracket in the text has to be the one that ends domains, so ops follows
  // directly and its first record begins with name.
  EXPECT_EQ(all.find(R"J(],"ops":[{"name":)J"), all.find(']'));

  auto opText = [&](const std::string& name) { return jsonform::toJSON(*ByName(name)); };
  // Key order, omissions, null params, [] lists and sorted example args.
  EXPECT_EQ(
      opText("timeline.undo"),
      R"J({"name":"timeline.undo","domain":"timeline","summary":"Undo the last step of the kept timeline","keywords":["revert","go back","step back"],"params":null,"examples":[{"args":{},"says":"Undo"}],"reads":[],"writes":["timeline"],"permission":"outside","undo":false,"interchange":{"aaf":"-","edl":"-","fcpxml":"-","otio":"-"},"call":true})J");
  // An op with the marks of edit, against the call op above: it reads the timeline, can be undone
  // and has call false. Its two params carry the required flag of pTrack and the default of pOn.
  EXPECT_EQ(
      opText("timeline.track_lock"),
      R"J({"name":"timeline.track_lock","domain":"timeline","summary":"Lock or unlock a track so edits pass it by","keywords":["unlock","protect"],"params":[{"name":"track","type":"track","required":true,"doc":"A track: V1, V2… for picture, A1, A2… for sound"},{"name":"on","type":"bool","default":true,"doc":"true turns it on, false off"}],"examples":[{"args":{"on":true,"track":"A2"},"says":"Lock the music"}],"reads":["timeline"],"writes":["tracks"],"permission":"draft","undo":true,"interchange":{"aaf":"ours only (OTIO metadata)","edl":"no","fcpxml":"ours only","otio":"ours only"},"call":false})J");
  // A set min of 0 is written; a whole-number default stays whole.
  EXPECT_EQ(
      jsonform::toJSON(ByName("timeline.insert")->params()[1]),
      R"J({"name":"in","type":"frames","unit":"frames","min":0,"default":0,"doc":"First frame used from the source, counted in this timeline's frames"})J");
  // With both ends set, min and max are both written, min first.
  EXPECT_EQ(jsonform::toJSON(ByName("timeline.format")->params()[2]),
            R"J({"name":"width","type":"int","min":16,"max":16384,"doc":"Pixels wide"})J");
  // An op without keywords leaves the field out, whereas empty reads and writes are written as [].
  EXPECT_EQ(opText("timeline.redo").find("keywords"), std::string::npos);

  // The published order must be the one All gives, name by name.
  std::vector<std::string> names, want;
  for (const auto& o : j["ops"]) names.push_back(o["name"]);
  for (const auto& o : All()) want.push_back(o->Name);
  EXPECT_EQ(names, want);
}

TEST(Catalogue, WritesThePluginAndOptionalFields) {
  PluginGuard g{"plugin:op:full"};
  OpDef o = edit("fixture.full", "Everything set <&>", "fixture_cmd",
                 {MakeParam("s", "number", "Scale").Keyed("scale"),
                  MakeParam("list", "list", "Points")
                      .Of("object")
                      .WithFields({MakeParam("x", "number", "X").Mandatory()}),
                  EnumParam("mode", "Mode", {"a", "b"})});
  o.Plugin = g.tag;
  // These calls change o in place, unlike those of Param, which return copies.
  o.doc("Longer words").asks().keyframable("rot");
  // Set by hand, so registerOps does not look for everyday words.
  o.Keywords = {"grow"};
  ASSERT_TRUE(Register(o));
  EXPECT_EQ(
      jsonform::toJSON(*ByName("fixture.full")),
      R"J({"name":"fixture.full","domain":"fixture","summary":"Everything set \u003c\u0026\u003e","keywords":["grow"],"doc":"Longer words","params":[{"name":"s","type":"number","doc":"Scale","key":"scale"},{"name":"list","type":"list","items":"object","fields":[{"name":"x","type":"number","required":true,"doc":"X"}],"doc":"Points"},{"name":"mode","type":"enum","enum":["a","b"],"doc":"Mode"}],"examples":[],"reads":["timeline"],"writes":[],"permission":"draft","asks":true,"undo":true,"keyframable":["rot","scale"],"interchange":{"aaf":"-","edl":"-","fcpxml":"-","otio":"-"},"call":false,"plugin":"plugin:op:full"})J");
}

// Readers take one snapshot while a loader swaps whole tables in, so no
// snapshot has an index, list and sorted list that disagree.
TEST(Registry, ReadersNeverSeeAHalfChangedTable) {
  PluginGuard g{"plugin:op:churn"};
  // The writer below adds at most two ops to this size, so a reader may see base, base + 1 or base
  // + 2 and nothing else.
  std::size_t base = current()->list.size();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop) {
        // The checks on c use this one pointer, so list, index and sorted must agree exactly
        // whatever the writer does meanwhile.
        auto c = current();
        std::size_t n = c->list.size();
        if (c->index.size() != n || c->sorted.size() != n || n < base || n > base + 2) ++bad;
        for (const auto& o : c->list)
          if (!c->index.contains(o->Name)) ++bad;
        // All loads a table of its own, perhaps a later one than c, so it is held to the bounds
        // and not to n.
        auto all = All();
        if (all.size() < base || all.size() > base + 2) ++bad;
        // Null is a fair answer between rounds. When the op is there, the pointer keeps it alive
        // even if the writer removes it before its name is read.
        if (auto o = ByName("fixture.churn_a"); o && o->Name != "fixture.churn_a") ++bad;
        ++reads;
      }
    });
  // A round publishes three tables, two by Register and one by Unregister, so readers meet up to
  // 900 changes.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(Register(pluginOp("fixture.churn_a", g.tag)));
    ASSERT_TRUE(Register(pluginOp("fixture.churn_b", g.tag)));
    Unregister(g.tag);
  }
  while (reads < 100) std::this_thread::yield();
  // Waiting for 100 reads first makes sure the readers really ran, even when the writer finished
  // before they got going.
  stop = true;
  for (auto& t : readers) t.join();
  // The threads are joined, so the count is final.
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(current()->list.size(), base);
}

TEST(Readers, ReadArgumentsAsTheDecoderGivesThem) {
  // Holds a whole number, a fraction, a text and a bool, so each reader also meets types it does
  // not take.
  Args args = json::parse(R"J({"n": 3, "f": 2.5, "t": "x", "b": true, "clip": "c2"})J");
  EXPECT_EQ(numOf(args["n"]), 3);  // a whole number is a number too
  EXPECT_EQ(numOf(args["f"]), 2.5);
  EXPECT_EQ(numOf(args["t"]), 0);
  EXPECT_EQ(str(args["t"]), "x");
  EXPECT_EQ(str(args["b"]), "");
  // zz is not in the arguments and is passed over; the keys left come out in map order.
  EXPECT_THAT(without(args, {"n", "f", "zz"}),
              ElementsAre(::testing::Key("b"), ::testing::Key("clip"), ::testing::Key("t")));
  EXPECT_TRUE(arg(args, "absent").is_null());

  engine::Timeline t;
  // Two clips share the id c2, and the lookup must give the first, at index 1. Pointers are taken
  // only after the list is full, since adding a clip can move the others.
  for (const char* id : {"c1", "c2", "c2"}) t.clips.emplace_back().id = id;
  auto c = clipOf(t, args);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, &t.clips[1]);
  args["clip"] = "c7";
  auto none = clipOf(t, args);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no clip c7");

  // The first key has no ease and is still accepted.
  auto keys = keysOf(json::parse(R"J([{"f": 0, "v": 1}, {"f": 12, "v": 0.5, "ease": "in"}])J"));
  ASSERT_TRUE(keys);
  EXPECT_EQ((*keys)[1], (engine::Key{12, 0.5, "in"}));
  // f counts whole frames, so one fractional value refuses the list.
  EXPECT_FALSE(keysOf(json::parse(R"J([{"f": 1.5, "v": 1}])J")));
}

}  // namespace
}  // namespace tulvo::registry
