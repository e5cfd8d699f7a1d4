// The built backend started as `make run` starts it, with no variable
// naming a helper program: the build lays the helpers out beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "cmd/tulvo-backend/backend_harness_test.h"

namespace {

namespace fs = std::filesystem;
using namespace tulvo::backend::testing;

// The names of a listing's plug-ins, each from its key.
std::vector<std::string> names(const nlohmann::json& reply, const char* key) {
  std::vector<std::string> out;
  for (const auto& p : reply["result"]["plugins"]) out.push_back(p.value(key, ""));
  return out;
}

TEST(Helpers, TheBuiltBackendFindsEachHelperBesideItself) {
  for (const char* named : {"TULVO_OFX_BIN", "TULVO_VST_BIN", "TULVO_GPU_BIN", "TULVO_GPU"})
    ::unsetenv(named);
  Started s;
  // Where plug-ins lie and which adapter may draw are no helper's place.
  Running r(s, {{"TULVO_OFX_PATH", TULVO_OFX_PLUGINS},
                {"TULVO_VST3_PATH", TULVO_VST_PLUGINS},
                {"TULVO_VST3_ONLY", "1"},
                {"TULVO_GPU_SOFTWARE", "1"}});
  const auto made = r.NewProject("Helpers");

  const auto ofx = r.Do("POST", "/api/ops/effect.plugins" + made.in, "{}").Json();
  ASSERT_EQ(ofx["status"], "ok") << ofx.dump();
  EXPECT_NE(std::ranges::count(names(ofx, "id"), "test.invert"), 0) << ofx.dump();

  const auto vst = r.Do("POST", "/api/ops/audio.plugins" + made.in, "{}").Json();
  ASSERT_EQ(vst["status"], "ok") << vst.dump();
  EXPECT_FALSE(vst["result"]["plugins"].empty()) << vst.dump();

  const auto devices = r.Do("POST", "/api/ops/project.devices" + made.in, "{}").Json();
  ASSERT_EQ(devices["status"], "ok") << devices.dump();
  EXPECT_TRUE(devices["result"]["gpu"].is_object()) << devices.dump();

  // The desktop program names this folder to the backend as its client.
  EXPECT_TRUE(fs::is_regular_file(fs::path(TULVO_SHELL_DIR) / "python-client/tulvo/sandbox.py"));
}

}  // namespace
