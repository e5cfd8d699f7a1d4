// A real project on a host served on loopback, for the template ops, with
// the 200-frame source s1 and a composition "lower" that declares text
// params; a second project (p2, with its own s1) opens on asking.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"

namespace tulvo::oprun::testing {

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline constexpr const char* kLowerPage =
    R"(<html><script id="tulvo-params" type="application/json">{
  "title": {"type": "text", "label": "Title", "default": "Hello"},
  "subtitle": {"type": "string", "label": "Line"},
  "size": {"type": "number", "default": 3}
}</script><body></body></html>)";

struct TemplateOps : Landing {
  void SetUp() override {
    Landing::SetUp();
    StartUp();
    writeFile(dir1() / "Motion" / "lower" / "index.html", kLowerPage);
  }
  fs::path dir1() const { return fs::path(e->Dir()); }

  // Lays the clips down on p1's timeline as they are.
  void paste(const json& items) {
    json ops = json::array({{{"op", "timeline.paste"}, {"items", items}, {"at", 0}}});
    json env = post("/api/timelines/" + tl + "/edit", json{{"ops", ops}}.dump());
    ASSERT_EQ(env["status"], "ok") << env.dump();
  }
  // A script's call of the op: its answer's result, which went into a new
  // proposal (its timeline in after) and left the live timeline as it was.
  json asScriptsProposal(const std::string& op, const std::string& body,
                         std::optional<engine::Timeline>& after) {
    auto res = asScript(*p, "/api/ops/" + op, body);
    EXPECT_EQ(res.result_int(), 200);
    json env = json::parse(res.body());
    EXPECT_EQ(env["status"], "ok") << env.dump();
    const json& r = env["result"];
    EXPECT_TRUE(r["proposal"].is_object()) << env.dump();
    EXPECT_EQ(rev(), 0);
    if (!r["proposal"].is_object()) return r;
    auto made = e->Proposal(r["proposal"]["id"].get<std::string>());
    EXPECT_TRUE(made && made->after);
    if (made) after = made->after;
    return r;
  }
  std::optional<engine::Clip> clipOf(const std::shared_ptr<engine::Engine>& eng,
                                     const std::string& t, const std::string& id) {
    for (const engine::Clip& c : eng->Get(t)->timeline->clips)
      if (c.id == id) return c;
    return std::nullopt;
  }
};

}  // namespace tulvo::oprun::testing
