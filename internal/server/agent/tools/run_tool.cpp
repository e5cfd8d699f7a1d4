/*
 * Turns an agent's tool call into a script run: decode the arguments, choose the variant, report
 * progress, start the script and shape its answer. Bad arguments or a failed variant end the call
 * before a script starts.
 */
#include "internal/server/agent/tools/run_tool.h"

#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/variants.h"
#include "internal/server/scripts/background.h"

namespace tulvo::tools {

namespace {

struct runArgs {
  std::string code;
  std::string label;
  std::string why;
  int64_t timeout = 0;
  // True passes a foreground wait of zero; false takes the wait from scripts::Foreground().
  bool background = false;
  std::string variant;

  static constexpr auto fields() {
    using namespace jsonform;
    using A = runArgs;
    return std::tuple{field("code", &A::code),       field("label", &A::label),
                      field("why", &A::why),         field("timeout", &A::timeout),
                      field("background", &A::background), field("variant", &A::variant)};
  }
};

}  // namespace

errs::Result<server::OpOut> toolRun(const server::Server& s, const ToolCall& call) {
  runArgs args;
  // Without raw text the parsed arguments are dumped back to JSON, so both forms go through the
  // same record decoder and give the same errors.
  const std::string raw = call.Raw.empty() ? call.A.dump() : call.Raw;
  if (auto st = jsonform::fromJSON(raw, args); !st)
    return errs::Hinted(errs::Error("bad arguments: " + st.error().message()),
                        "code is the Python to run, why one line on why");
  if (auto st = useVariant(s, call, args.variant, ""); !st) return st.error();
  Report(call.Ctx, 0, 0, "Running the script");
  // The turn's stop reaches the run through its thread's scripts.
  auto [out, bg] = scripts::StartScript(
      s, call.Ctx, call.Tl, args.code, args.label, args.why, args.timeout,
      args.background ? std::chrono::nanoseconds::zero() : scripts::Foreground());
  return scripts::RunAnswer(out);
}

}  // namespace tulvo::tools
