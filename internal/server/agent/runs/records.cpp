/*
 * Moves the status of runs and steps through the machines of lifecycles.h and answers small
 * lookups on the records.
 */
#include "internal/server/agent/runs/records.h"

#include "internal/server/agent/runs/lifecycles.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

bool Active(std::string_view s) { return RunLife().Active(s); }

bool Waiting(std::string_view s) { return s == "waiting"; }

Run HeadOf(Run& r) {
  // Steps and images are moved aside so that the copy made by the return skips them; the
  // destructor puts them back after that copy, even if copying throws. The run is briefly without
  // them, so nothing else may read it meanwhile.
  struct aside {
    Run& r;
    std::vector<Step> steps;
    std::vector<std::string> images;
    ~aside() {
      r.steps = std::move(steps);
      r.images = std::move(images);
    }
  } held{r, std::move(r.steps), std::move(r.images)};
  return r;
}

void Step::To(std::string_view to) {
  const lifecycle::Machine& m = kind == "tool"    ? StepLife()
                                : kind == "pause" ? PauseLife()
                                                  : CardLife();
  m.Move(status, to);
}

std::string Question::Recommended() const {
  for (const QuestionOption& o : options) {
    if (textfmt::Lower(o.label).find("(recommended)") != std::string::npos) return o.label;
  }
  return options.empty() ? "" : options[0].label;
}

void Run::To(std::string_view to) { RunLife().Move(status, to); }

std::string Run::VariantOf(std::string_view id) const {
  for (const auto& [name, proposal] : variants)
    if (proposal == id) return name;
  return {};
}

}  // namespace tulvo::runs
