// Plug-ins over the real backend on loopback: where they are found, their
// list, and their Python run through the client's sandbox runner.
#include "internal/server/plugins/plugins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/engine/registry/registry.h"
#include "internal/osproc/run.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/plugins/run.h"
#include "internal/server/projects/imports.h"
#include "internal/server/scripts/script_fixture_test.h"

namespace tulvo::plugins {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Runs each test on the Scripted host with the op runners and this module started. SetUp loads no
// plug-ins: a test writes its folders first, then calls reload, asks for reload=1 or saves a
// generator, and only then do its ops exist.
struct Plugins : scripts::testing::Scripted {
  std::string user, project;

  void SetUp() override {
    // Comes first, because the paths below are built from h.App and p->Where.
    Scripted::SetUp();
    oprun::StartUp();
    StartUp(h);
    user = h.App + "/plugins";
    project = p->Where + "/plugins";
  }
  void TearDown() override {
    // Closing the projects loads again: the list is emptied after that.
    Scripted::TearDown();
    // The loaded list belongs to the process and not to the host, so whatever stayed in it would
    // be seen by the next test.
    ops::LoadPlugins({});
  }

  void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a reload reads it.
    std::ofstream(path) << text;
  }
  // A plug-in with its code file code.py.
  void withCode(const std::string& folder, const std::string& name, json def,
                const std::string& code) {
    // The definitions give no name, so the folder's name serves: a folder meter holding an
    // analyser becomes the op analyse.meter.
    def["code"] = "code.py";
    write(folder + "/" + name + "/plugin.json", def.dump());
    write(folder + "/" + name + "/code.py", code);
  }
  void reload() { LoadPlugins(s); }
  // What an op answered: its result, or its error text.
  json result(const json& env) { return env.value("status", "") == "ok" ? env["result"] : json(); }
  std::string error(const json& env) { return env.value("error", ""); }
  // is_empty throws when the folder is missing, so runs must be there as well as be empty.
  bool runsLeftNothing() { return fs::is_empty(tmp / "runs"); }
  json save(const std::string& body, int* status) {
    server::testing::Reply r = server::testing::Send(
        srv->Port(), server::http::verb::post, "/api/plugins/generators",
        {{"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}}, body);
    *status = r.result_int();
    // A body that is not JSON gives a discarded value instead of throwing, so the caller's status
    // check still gets to report.
    return json::parse(r.body(), nullptr, false);
  }
};

TEST_F(Plugins, TheListGroupsByKindAndNamesEveryFolder) {
  // Only the path is set and no file is written: the app folder is worked out from the script's
  // parent.
  h.AgentScript = tmp / "app/agent.mjs";
  write(project + "/zeta/plugin.json", R"({"kind": "effect", "filter": "hflip"})");
  // A folder with just a SKILL.md is listed too, as kind skill under the folder's name.
  write(user + "/notes/SKILL.md", "description: notes");
  withCode(user, "meter", {{"kind", "analyser"}}, "print(1)");
  withCode(user, "lint", {{"kind", "check"}}, "print('[]')");
  write(user + "/alpha/plugin.json", R"({"kind": "effect", "filter": "vflip"})");

  // Loaded only when asked.
  EXPECT_TRUE(get("/api/plugins")["plugins"].empty());
  json listed = get("/api/plugins?reload=1");
  std::vector<std::string> order;
  for (const json& p : listed["plugins"])
    order.push_back(p["kind"].get<std::string>() + ":" + p["name"].get<std::string>());
  // The kinds come out alphabetically, whatever the order of writing, and the two effects come
  // from different scopes.
  EXPECT_EQ(order, (std::vector<std::string>{"analyser:meter", "check:lint", "effect:alpha",
                                             "effect:zeta", "skill:notes"}));
  EXPECT_EQ(listed["folders"],
            json::array({json::array({"app", tmp / "app/plugins"}), json::array({"user", user}),
                         json::array({"project", project})}))
      << "the app's folder is listed though it is not there";
  // Index 3 is effect:zeta, the one plug-in written to the project's folder.
  EXPECT_EQ(listed["plugins"][3]["scope"], "project");

  // The catalogue shows the list and the plug-in ops as runnable.
  json ops = get("/api/ops");
  EXPECT_EQ(ops["plugins"].size(), 5u);
  // Starts false, so a missing op fails the test just as one that can't run does. The op's plugin
  // field is made of the kind and the name.
  bool meter = false;
  for (const json& op : ops["ops"])
    if (op["name"] == "analyse.meter")
      meter = op["runs"] == true && op["plugin"] == "plugin:analyser:meter";
  EXPECT_TRUE(meter);

  // Closing the project loads again without its folder.
  server::closeOpen(h, p);
  // zeta lay in the closed project's folder and alpha in the user's, so one op goes and the other
  // stays.
  EXPECT_EQ(registry::ByName("effect.zeta"), nullptr);
  EXPECT_NE(registry::ByName("effect.alpha"), nullptr);
}

TEST_F(Plugins, AnAnalyserRunsThroughTheSandboxAndAnswersItsLastLine) {
  // The code imports nothing, as json, PARAMS, session and tulvo are there before it starts. Its
  // first line of output is not JSON, so a good answer shows that only the last line is parsed.
  withCode(
      user, "echo", {{"kind", "analyser"}, {"doc", "Echoes"}},
      "print('warming up')\nprint(json.dumps({'params': PARAMS, 'client': session is tulvo}))\n");
  withCode(user, "quiet", {{"kind", "analyser"}}, "x = 1\n");
  withCode(user, "broken", {{"kind", "analyser"}}, "raise ValueError('the meter broke')\n");
  reload();

  json env = op("analyse.echo", {{"src", "s1"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(result(env), (json{{"params", {{"src", "s1"}}}, {"client", true}}));
  // Code that ends well but prints nothing is still an error, worded differently from code that
  // raises.
  EXPECT_EQ(error(op("analyse.quiet", json::object())), "quiet printed no JSON on its last line");
  // The error carries the exception's type and message without the traceback.
  EXPECT_EQ(error(op("analyse.broken", json::object())),
            "broken failed: ValueError: the meter broke");
  // Looked at after good and failed runs alike, so each way out has to clear its run folder.
  EXPECT_TRUE(runsLeftNothing());
}

TEST_F(Plugins, ChecksAddTheirFindingsAndAFailedOneSaysSo) {
  // A check reads the timeline as JSON from its input; its id in the message proves that the right
  // one was sent.
  withCode(user, "dark", {{"kind", "check"}},
           "t = json.loads(tulvo.read_input())\n"
           "print(json.dumps([{'at': 5, 'clip': 'c1', 'msg': 'too dark in ' + t['id']}]))\n");
  withCode(user, "calm", {{"kind", "check"}}, "print('[]')\n");
  withCode(user, "fails", {{"kind", "check"}}, "raise RuntimeError('no luck')\n");
  reload();

  json env = op("check.run", json::object());
  ASSERT_EQ(env["status"], "ok") << env.dump();
  // Other checks may report in the same answer, so only the three plug-ins' findings are counted:
  // one from dark, none from calm and one from fails make 2.
  std::vector<json> ours;
  for (const json& f : env["result"]["findings"])
    if (f["check"] == "dark" || f["check"] == "calm" || f["check"] == "fails") ours.push_back(f);
  ASSERT_EQ(ours.size(), 2u) << env.dump();
  // The plug-in gives no id; it is made from the check's name and the position, here dark and 5.
  EXPECT_EQ(ours[0], (json{{"id", "dark@5"},
                           {"check", "dark"},
                           {"clip", "c1"},
                           {"at", 5},
                           {"msg", "too dark in " + tl}}));
  // A check that raises does not fail the op: its error becomes a finding at 0, with no clip and
  // with an id that starts with plugin@.
  EXPECT_EQ(ours[1], (json{{"id", "plugin@fails"},
                           {"check", "fails"},
                           {"at", 0},
                           {"msg", "fails failed: RuntimeError: no luck"}}));
}

TEST_F(Plugins, AGeneratorGetsItsParamsAndFrame) {
  // The run fails on purpose, so that its error shows what it was given.
  withCode(user, "bars",
           {{"kind", "generator"},
            {"params",
             {{{"name", "count"}, {"type", "int"}, {"doc", "n"}, {"default", 3}},
              {{"name", "colour"}, {"type", "string"}, {"doc", "c"}}}}},
           "raise Exception(json.dumps([PARAMS, W, H, FPS, SEED, NAME], sort_keys=True))\n");
  reload();
  auto given = [&](const json& args) {
    const std::string err = error(op("media.generate", args));
    const std::string prefix = "bars failed: Exception: ";
    EXPECT_TRUE(err.starts_with(prefix)) << err;
    // substr throws when it starts past the end. The prefix has 24 characters, so for an empty
    // error min gives 0, the parse yields a discarded value and the expectation above does the
    // reporting.
    return json::parse(err.substr(std::min(err.size(), prefix.size())), nullptr, false);
  };
  auto t = e->Get(tl)->timeline;
  // The given count 5 wins over the default 3, and extra is passed on though it is not declared.
  // The size and rate are the timeline's, and NAME falls back to the generator's name.
  EXPECT_EQ(given({{"generator", "bars"}, {"params", {{"count", 5}, {"extra", 1}}}, {"seed", 7}}),
            (json{{{"count", 5}, {"extra", 1}}, t->w, t->h, t->fps, 7, "bars"}));
  // With no timeline the frame is 1920x1080 at 24 and the seed 0. count takes its default, colour
  // has none and stays out of PARAMS, and the quotes in the name must survive being written into
  // Python.
  EXPECT_EQ(given({{"generator", "bars"}, {"timeline", "none"}, {"name", "Say \"hi\""}}),
            (json{{{"count", 3}}, 1920, 1080, 24, 0, "Say \"hi\""}));
  json missing = op("media.generate", {{"generator", "nope"}});
  EXPECT_EQ(error(missing), "no generator nope");
  EXPECT_EQ(missing["hint"], "inspect what=ops q=generator lists them");
}

TEST_F(Plugins, AGeneratorMakesMediaThatKeepItsRecipeAndCode) {
  // The generator's code needs NumPy, so the test is skipped where this interpreter lacks it.
  // h.Python is then set to the same interpreter that was probed.
  if (!osproc::Output({}, std::chrono::seconds(30), "/usr/bin/python3", {"-c", "import numpy"})
           .status)
    GTEST_SKIP() << "no NumPy for /usr/bin/python3";
  h.Python = "/usr/bin/python3";
  // The array's shape is rows first, so the picture is W/8 wide and H/8 high, which the source's
  // width is held to below.
  const std::string code =
      "import numpy as np\n"
      "made = session.make_image(np.full((H // 8, W // 8, 3), PARAMS['level'], np.uint8), "
      "name=NAME)\n";
  withCode(user, "card", {{"kind", "generator"}}, code);
  reload();
  json env =
      op("media.generate", {{"generator", "card"}, {"params", {{"level", 90}}}, {"seed", 4}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  ASSERT_EQ(result(env)["made"].size(), 1u);
  const std::string id = result(env)["made"][0];
  const engine::Source* src = e->Src().find(id);
  ASSERT_NE(src, nullptr) << "it came in before the run answered";
  EXPECT_EQ(src->w, e->Get(tl)->timeline->w / 8);
  // Stays empty when no import has the id, so the assertion below tells a missing recipe from a
  // wrong one.
  std::optional<engine::Recipe> recipe;
  for (const projects::Import& i : projects::ImportsOf(s).All())
    if (i.id == id) recipe = i.recipe;
  ASSERT_TRUE(recipe);
  // The recipe keeps the text of code.py exactly, with the level and seed that were asked for, and
  // nothing of what the run adds around it.
  EXPECT_EQ(*recipe, (engine::Recipe{
                         .code = code, .generator = "card", .params = {{"level", 90}}, .seed = 4}));
}

TEST_F(Plugins, ASavedGeneratorIsWrittenThenLoadedAndReplacedByTheNextSave) {
  int status = 0;
  // Each body fails another part of the check: the name, the blank code and the JSON itself.
  for (const char* body :
       {R"({"name": "../up", "code": "x = 1"})", R"({"name": "ok", "code": " "})", "not json"}) {
    json bad = save(body, &status);
    EXPECT_EQ(status, 400) << body;
    EXPECT_EQ(bad["error"], "a generator has a lower-case name and code");
  }
  EXPECT_FALSE(fs::exists(h.App + "/up"));

  // The same name is saved twice, and the second save must succeed over the existing folder.
  for (const char* code : {"print(1)\n", "print(2)\n"}) {
    json saved = save(
        json{{"name", "sky"}, {"code", code}, {"doc", "A sky"}, {"scope", "user"}}.dump(), &status);
    ASSERT_EQ(status, 200) << saved.dump();
    EXPECT_EQ(saved, (json{{"generator", "sky"}, {"dir", user + "/sky"}}));
  }
  std::ifstream in(user + "/sky/generator.py");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "print(2)\n");
  std::ifstream def(user + "/sky/plugin.json");
  // Compared as text, which pins the key order and the two-space indent; params is null because
  // the body had none.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(def), {}),
            "{\n  \"code\": \"generator.py\",\n  \"doc\": \"A sky\",\n  \"kind\": \"generator\",\n"
            "  \"name\": \"sky\",\n  \"params\": null\n}");
  // Still one generator after two saves, as each load replaces the list instead of adding to it.
  ASSERT_EQ(ops::PluginsOf("generator").size(), 1u);
  // No reload is called here, since the save has loaded it. Code that makes no media is a success
  // with an empty made list.
  json env = op("media.generate", {{"generator", "sky"}});
  EXPECT_EQ(env["status"], "ok") << env.dump();
  EXPECT_EQ(result(env), (json{{"made", json::array()}}));

  // A project-scoped save goes into the project's folder.
  json saved = save(json{{"name", "sea"}, {"code", "x = 1"}}.dump(), &status);
  EXPECT_EQ(saved["dir"], project + "/sea");
}

TEST_F(Plugins, ExportersAndImportersServeTheirFormats) {
  // end='' keeps Python from adding a newline, so the file can be compared with the exact text.
  withCode(user, "rows", {{"kind", "exporter"}, {"format", "csv"}},
           "doc = json.loads(tulvo.read_input())\nprint('name,' + doc['name'], end='')\n");
  // An importer answers with an OTIO timeline as JSON, named here after the second comma-separated
  // field of its input.
  withCode(user, "sheet", {{"kind", "importer"}, {"format", "csv"}},
           "rows = tulvo.read_input().split(',')\n"
           "print(json.dumps({'OTIO_SCHEMA': 'Timeline.1', 'name': rows[1].strip(),\n"
           "  'tracks': {'OTIO_SCHEMA': 'Stack.1', 'children': []}}))\n");
  reload();

  const std::string out = tmp / "cut.csv";
  json env = op("interchange.export", {{"format", "csv"}, {"path", out}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  std::ifstream written(out);
  const std::string text(std::istreambuf_iterator<char>(written), {});
  EXPECT_EQ(text, "name," + e->Get(tl)->timeline->name);
  // bytes is the size of the file written, not the number of characters in the name.
  EXPECT_EQ(result(env), (json{{"path", out}, {"bytes", text.size()}}));

  // The upper-case extension must still find the importer registered for csv.
  const std::string cut = tmp / "Cut.CSV";
  write(cut, "name,Imported cut");
  env = op("interchange.import", {{"path", cut}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  // The importer's answer is kept in the project's cache under the stem of the imported file, so
  // Cut.CSV gives Cut.otio.
  EXPECT_TRUE(fs::exists(e->Dir() + "/cache/Cut.otio"));
  bool found = false;
  for (const auto& t : e->Timelines()) found = found || t->name == "Imported cut";
  EXPECT_TRUE(found) << env.dump();
}

TEST_F(Plugins, NoClientNoRun) {
  withCode(user, "echo", {{"kind", "analyser"}}, "print(1)\n");
  reload();
  // Cleared after the load, so the op is still known and the error comes from trying to run it.
  h.Client.clear();
  EXPECT_EQ(error(op("analyse.echo", json::object())),
            "plug-in code can't run here: the tulvo client was not found");
}

TEST(PyLiteral, RebuildsTheValueInPython) {
  // The value is encoded twice, as JSON and then as a quoted string for Python to read. The quote
  // in x"y becomes \" the first time and \\\" the second. Going through json.loads also turns true
  // and null, which Python does not know as names, into True and None.
  EXPECT_EQ(PyLiteral(json{{"a", "x\"y"}}), R"(json.loads("{\"a\":\"x\\\"y\"}"))");
}

}  // namespace
}  // namespace tulvo::plugins
