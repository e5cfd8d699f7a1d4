// The look tool's modes called on a real opened project, with sources made
// by FFmpeg: sound files laid in the project's cache folder, and pictures
// imported as the artist imports them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/server/picture/readback/contact_sheet.h"
#include "internal/server/agent/tools/tools_fixture_test.h"
#include "internal/server/audiofx/sound_fixture_test.h"
#include "internal/server/oprun/real_runners_test.h"
#include "internal/server/services.h"

namespace tulvo::tools::testing {

struct LookFixture : ToolsFixture {
  oprun::testing::RealRunners runners;
  void SetUp() override {
    h.Near.MakeServices = server::MakeServices;
    ToolsFixture::SetUp();
  }
  // The look tool's answer, on the fixture's timeline unless another is named.
  errs::Result<server::OpOut> look(const json& args, const std::string& run = "",
                                   const std::string& timeline = "") const {
    ToolCall call = callOf("look", args, run);
    if (!timeline.empty()) call.Tl = call.Ctx.Timeline = timeline;
    return ToolByName("look")->Run(s, call);
  }
  std::string lookFails(const json& args, const std::string& run = "",
                        const std::string& timeline = "") const {
    auto out = look(args, run, timeline);
    if (out) {
      ADD_FAILURE() << args.dump() << " answered " << out->Result.dump();
      return "";
    }
    return out.error().message();
  }
  std::string lastStep(const std::string& run) const {
    auto r = runs::AgentsOf(s).Get(run);
    return r && !r->steps.empty() ? r->steps.back().text : "";
  }
  // A sound-only source of the engine over a WAV file of the expressions
  // in its own cache folder.
  engine::Source soundSource(const std::string& id, const std::string& exprs, double seconds) {
    const std::string rel = "cache/" + id + "_1/" + id + ".wav";
    audiofx::testing::MakeSound(e->Dir() + "/" + rel, exprs, seconds);
    return {.id = id, .name = id, .frames = int64_t(seconds * 25), .fps = 25, .audio = rel};
  }
  // A file made by FFmpeg from the arguments, imported through the op route.
  std::string imported(const std::string& name, std::vector<std::string> args) {
    const std::string path = tmp / name;
    args.insert(args.begin(), {"-v", "error", "-y", "-nostdin"});
    args.push_back("file:" + path);
    auto ran = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg", args);
    EXPECT_TRUE(ran.status) << ran.output;
    json env = post("/api/ops/media.import", json{{"paths", {path}}}.dump());
    const json& imp = env["result"]["imports"][0];
    EXPECT_EQ(imp["status"], "done") << env.dump();
    return imp.value("src", imp.value("id", ""));
  }
};

// A JPEG's width; 0 when it does not decode.
inline int jpegWidth(const std::string& jpeg) {
  auto pic = readback::DecodeJPEG(jpeg);
  return pic ? pic->W : 0;
}

}  // namespace tulvo::tools::testing
