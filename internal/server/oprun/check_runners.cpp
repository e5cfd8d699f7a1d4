/*
 * Collects the findings of several checkers on one timeline into a single list, which check.run
 * returns as JSON. The order in which ChecksOf appends them is the order of the answer, with those
 * of the mix at the end.
 */
#include "internal/server/oprun/check_runners.h"

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/ops/shot_outliers.h"
#include "internal/server/audiofx/mix.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace {

// Trimming comes first, so a message that opens with a blank line still yields text. Without a
// line break the whole message is returned.
std::string firstLine(const std::string& text) {
  std::string trimmed = textfmt::TrimSpace(text);
  return trimmed.substr(0, trimmed.find('\n'));
}

errs::Result<server::OpOut> runChecks(server::OpCall& c) {
  auto view = c.View();
  if (!view) return view.error();
  auto found = ChecksOf(c.Srv, view->timeline, c.Flag("sound"), c.Num("brief_shot", 0));
  server::OpOut out;
  out.Result = {{"findings", nlohmann::json::parse(jsonform::toJSON(found))}};
  return out;
}

}  // namespace

std::vector<engine::Finding> ChecksOf(const server::Server& s,
                                      std::shared_ptr<const engine::Timeline> t, bool sound,
                                      double briefShot) {
  auto e = s.Engine();
  // With no project open the checks still run, over an empty set of sources.
  const engine::Sources sources = e ? e->Src() : engine::Sources();
  std::vector<engine::Finding> out = engine::Check(sources, *t);
  for (auto& f : ops::ShotOutliers(sources, *t, briefShot)) out.push_back(std::move(f));
  if (const auto& plugins = server::Plugins().Checks)
    for (auto& f : plugins(s, *t)) out.push_back(std::move(f));
  if (sound) {
    auto heard = audiofx::SoundChecks(s, e, t);
    if (heard) {
      for (auto& f : *heard) out.push_back(std::move(f));
    } else {
      // A failed listen is added as a finding, so those gathered above still reach the caller.
      out.push_back(
          {.id = "sound@0",
           .check = "sound",
           .clip = "",
           .at = 0,
           .msg = "the mix could not be listened to: " + firstLine(heard.error().message())});
    }
  }
  return out;
}

std::map<std::string, server::OpRunner, std::less<>> checkRunners() {
  return {{"check.run", runChecks}};
}

}  // namespace tulvo::oprun
