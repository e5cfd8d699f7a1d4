/*
 * Writes plug-in folders to a temporary directory, loads them and checks the list, the registry
 * and the commands the ops lower to. The fixture lays out the app, user and project scopes and
 * loads an empty set after each test, because both the list and the registry outlive a test.
 * FillValue is tested on its own, without folders.
 */
#include "internal/ops/plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/engine/edit/op.h"
#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"
#include "internal/testdir/testdir.h"

namespace tulvo::ops {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Plugins : ::testing::Test {
  testdir::TempDir tmp{"tulvo-plugins"};
  // Built from tmp, so these have to be declared after it: members are initialised in order of
  // declaration.
  std::string app = tmp / "app", user = tmp / "user", project = tmp / "project";

  // Every test leaves the registry without plug-in ops.
  void TearDown() override { LoadPlugins({}); }

  void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
  }
  // Leaves out "name" unless def has one, so the folder's name becomes the plug-in's.
  void define(const std::string& folder, const std::string& name, const json& def) {
    write(folder + "/" + name + "/plugin.json", def.dump());
  }
  // The order matters: a later scope replaces an earlier one.
  std::vector<PluginDir> dirs() const {
    return {{"app", app}, {"user", user}, {"project", project}};
  }
  // The pointer leads into list, so the caller has to keep the list in a variable, not pass a
  // temporary.
  static const Plugin* named(const std::vector<Plugin>& list, const std::string& name) {
    for (const auto& p : list)
      if (p.Name == name) return &p;
    return nullptr;
  }
  // Gives the commands as JSON, so a test can tell a field left out from one that is set.
  static std::vector<json> lowered(std::string_view op, const registry::Args& args) {
    auto def = registry::ByName(op);
    EXPECT_NE(def, nullptr) << op;
    // ASSERT_ macros return void and cannot be used in a function with a result, so a missing op
    // is reported above and left here.
    if (!def) return {};
    auto got = def->Lower(engine::Timeline{}, engine::Sources{}, args);
    EXPECT_TRUE(got) << (got ? "" : got.error().message());
    std::vector<json> out;
    if (got)
      for (const auto& c : *got) out.push_back(json::parse(jsonform::toJSON(c)));
    return out;
  }
};

TEST_F(Plugins, EachProblemLandsInItsPluginsError) {
  write(user + "/notes/SKILL.md", "# Notes");
  // Neither plugin.json nor SKILL.md, so this folder should not appear in the list at all.
  write(user + "/empty/readme.txt", "not a plug-in");
  define(user, "outside", {{"kind", "check"}, {"code", "../check.py"}});
  // The file does exist, so "outside" is refused for leaving its folder, not for a missing file.
  write(user + "/check.py", "print('[]')");
  define(user, "lost", {{"kind", "check"}, {"code", "gone.py"}});
  define(user, "bounce", {{"kind", "op"}, {"lower", {{{"op", "trim"}}}}});
  // Passes Check, as clip is a domain and lower is filled. The error comes from the registry,
  // which already has clip.trim, and LoadPlugins copies it into the plug-in.
  define(user, "clip.trim", {{"kind", "op"}, {"lower", {{{"op", "trim"}}}}});
  define(user, "weird", {{"kind", "macro"}});
  // The number does not decode as a name, so the folder's name stays and the plug-in can still be
  // found as "broken".
  write(user + "/broken/plugin.json", R"({"kind": "effect", "name": 3})");
  define(user, "Glow", {{"kind", "effect"}, {"filter", "gblur"}});
  define(user, "csv", {{"kind", "exporter"}, {"code", "x.py"}});
  // With the code file in place the check gets past it to the missing format; a.py below does the
  // same for the analyser's name.
  write(user + "/csv/x.py", "");
  define(user, "BadName", {{"kind", "analyser"}, {"code", "a.py"}});
  write(user + "/BadName/a.py", "");
  LoadPlugins(dirs());

  const auto list = PluginList();
  struct Case {
    std::string name, kind, error;
  };
  for (const Case& c : std::vector<Case>{
           {"notes", "skill", ""},
           {"outside", "check", "its code file is missing"},
           {"lost", "check", "its code file is missing"},
           {"bounce", "op", "an op's name is domain.verb in one of the registry's domains"},
           {"clip.trim", "op", "the op clip.trim already exists"},
           {"weird", "macro",
            "kind is one of op, effect, generator, analyser, check, exporter, importer, skill"},
           {"Glow", "effect", "an effect has a lower-case name and a filter chain"},
           {"csv", "exporter", "an exporter or importer names its format"},
           {"BadName", "analyser", "an analyser has a lower-case name"},
       }) {
    const Plugin* p = named(list, c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->Kind, c.kind) << c.name;
    EXPECT_EQ(p->Error, c.error) << c.name;
    EXPECT_EQ(p->Scope, "user");
    EXPECT_EQ(p->Dir, user + "/" + c.name);
  }
  EXPECT_EQ(named(list, "empty"), nullptr);
  // What decoded before the bad field stays.
  const Plugin* broken = named(list, "broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->Kind, "effect");
  EXPECT_TRUE(broken->Error.starts_with("plugin.json: ")) << broken->Error;

  ASSERT_EQ(PluginsOf("skill").size(), 1u);
  // Both checks are in the full list, but each has an Error, which PluginsOf leaves out.
  EXPECT_TRUE(PluginsOf("check").empty());
  // The built-in op stays as it was.
  EXPECT_EQ(registry::ByName("clip.trim")->Plugin, "");
}

TEST_F(Plugins, AnOpPluginLowersItsCommandsFromTheCallsArguments) {
  define(user, "clip.nudge_tail",
         {{"kind", "op"},
          {"doc", "Pull the tail in"},
          {"params", {{{"name", "clip"}, {"type", "clip"}, {"doc", "The clip"}},
                      {{"name", "frames"}, {"type", "int"}, {"doc", "How far"}}}},
          {"lower", {{{"op", "trim"}, {"clip", "$clip"}, {"edge", "tail"}, {"delta", "$frames"}}}}});
  LoadPlugins(dirs());

  auto def = registry::ByName("clip.nudge_tail");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Plugin, "plugin:op:clip.nudge_tail");
  EXPECT_EQ(def->Domain, "clip");
  EXPECT_TRUE(def->Undo);
  EXPECT_FALSE(def->Call);
  EXPECT_EQ(def->Interchange.at("edl"), "no");
  // The definition has no examples, so its doc becomes the only one.
  ASSERT_EQ(def->Examples.size(), 1u);
  EXPECT_EQ(def->Examples[0].Says, "Pull the tail in");

  // "$frames" takes the number itself, so delta is the number -12 and not a text.
  auto with = lowered("clip.nudge_tail", {{"clip", "c3"}, {"frames", -12.0}});
  ASSERT_EQ(with.size(), 1u);
  EXPECT_EQ(with[0]["op"], "trim");
  EXPECT_EQ(with[0]["clip"], "c3");
  EXPECT_EQ(with[0]["edge"], "tail");
  EXPECT_EQ(with[0]["delta"], -12);
  auto without = lowered("clip.nudge_tail", {{"clip", "c3"}});
  ASSERT_EQ(without.size(), 1u);
  // Without frames the member is dropped, not set to null.
  EXPECT_FALSE(without[0].contains("delta"));

  // A filled command the engine cannot read ends the lowering.
  auto bad = def->Lower(engine::Timeline{}, engine::Sources{}, {{"clip", "c3"}, {"frames", "x"}});
  EXPECT_FALSE(bad);
}

TEST(FillValue, FillsObjectsListsAndTextsByTheirRules) {
  // The empty name is there for the bare "$", which looks up what follows the sign: nothing.
  registry::Args args{{"a", 1.5}, {"b", json::array({1, 2})}, {"", "empty"}};
  auto got = FillValue(
      json{{"x", "$a"}, {"y", json::array({"$b", "$none", 3})}, {"z", "$none"}, {"w", "$"},
           {"v", "plain"}},
      args);
  ASSERT_TRUE(got);
  // "$none" removes z from the object but leaves null in the list, and "$b" puts its whole list in
  // as one element.
  EXPECT_EQ(*got, (json{{"x", 1.5},
                        {"y", json::array({json::array({1, 2}), nullptr, 3})},
                        {"w", "empty"},
                        {"v", "plain"}}));
}

TEST_F(Plugins, AnEffectSetsItsFilledChainOnTheClip) {
  define(user, "glow",
         {{"kind", "effect"},
          {"doc", "Soft glow"},
          {"filter", "gblur=sigma={radius}:steps={steps}"},
          {"params", {{{"name", "radius"}, {"type", "number"}, {"doc", "r"}, {"default", 4}},
                      {{"name", "steps"}, {"type", "int"}, {"doc", "s"}}}}});
  LoadPlugins(dirs());
  auto def = registry::ByName("effect.glow");
  ASSERT_NE(def, nullptr);
  // The two declared parameters follow the clip that Op puts first.
  ASSERT_EQ(def->params().size(), 3u);
  EXPECT_EQ(def->params()[0].Name, "clip");
  EXPECT_TRUE(def->params()[0].Required);

  struct Case {
    registry::Args args;
    std::string filter;
  };
  // With only a clip, radius falls back to its default 4, and steps, which has none, reads
  // "<nil>". Given as 3.0, steps is written "3".
  for (const Case& c : std::vector<Case>{
           {{{"clip", "c1"}}, "gblur=sigma=4:steps=<nil>"},
           {{{"clip", "c1"}, {"radius", 2.5}, {"steps", 3.0}}, "gblur=sigma=2.5:steps=3"},
       }) {
    auto got = lowered("effect.glow", c.args);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["op"], "set");
    EXPECT_EQ(got[0]["clip"], "c1");
    EXPECT_EQ(got[0]["filter"], c.filter);
  }
}

// "user" and "project" are no real filters; loading only asks that a chain is not empty, so they
// can mark which definition won.
TEST_F(Plugins, LaterScopesReplaceEarlierOnesInTheirPlace) {
  define(app, "a_first", {{"kind", "effect"}, {"filter", "hflip"}});
  define(user, "tint", {{"kind", "effect"}, {"filter", "user"}});
  define(user, "zz_after", {{"kind", "effect"}, {"filter", "vflip"}});
  define(project, "tint", {{"kind", "effect"}, {"filter", "project"}});
  LoadPlugins(dirs());

  auto list = PluginList();
  // Four definitions make three entries: the project's tint takes index 1 from the user's instead
  // of going after zz_after.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Name, "a_first");
  EXPECT_EQ(list[1].Name, "tint");
  EXPECT_EQ(list[1].Scope, "project");
  EXPECT_EQ(list[1].Filter, "project");
  EXPECT_EQ(list[2].Name, "zz_after");
  EXPECT_EQ(list[1].Error, "");
  EXPECT_EQ(registry::ByName("effect.tint")->Plugin, "plugin:effect:tint");
}

TEST_F(Plugins, EachLoadTakesTheLastLoadsOpsOut) {
  define(user, "glow", {{"kind", "effect"}, {"filter", "gblur"}});
  define(user, "echo", {{"kind", "analyser"}, {"code", "echo.py"}});
  // An analyser whose code file is missing gets an Error and no op, so the file has to be there
  // before the load.
  write(user + "/echo/echo.py", "print(1)");
  LoadPlugins(dirs());
  ASSERT_NE(registry::ByName("effect.glow"), nullptr);
  auto echo = registry::ByName("analyse.echo");
  ASSERT_NE(echo, nullptr);
  EXPECT_TRUE(echo->Call);
  EXPECT_FALSE(echo->Undo);
  EXPECT_EQ(echo->params()[0].Name, "src");

  // Loaded again as they are: registered again, not refused as taken.
  LoadPlugins(dirs());
  // An op refused as taken would give glow an Error, and PluginsOf would leave it out.
  EXPECT_EQ(PluginsOf("effect").size(), 1u);
  // Folders are sorted by name, so index 0 is echo.
  EXPECT_EQ(PluginList()[0].Error, "");

  fs::remove_all(user + "/glow");
  LoadPlugins(dirs());
  // The op is gone because each load hands the registry the last load's tags; echo is on disk
  // still and is registered anew.
  EXPECT_EQ(registry::ByName("effect.glow"), nullptr);
  EXPECT_NE(registry::ByName("analyse.echo"), nullptr);
  EXPECT_EQ(PluginList().size(), 1u);
}

}  // namespace
}  // namespace tulvo::ops
