/*
 * Puts a runtime::Manager behind the server::Manager interface and decides at start-up whether the
 * host gets one. startRuntime has to run before getModeParts, which does nothing while h.Rt is
 * empty. The adapter shares ownership of the manager and passes component states on as JSON,
 * either all at once or one by one through a feed.
 */
#include "cmd/tulvo-backend/runtime_parts.h"

#include <cstdlib>
#include <memory>

#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/runtime/manager.h"
#include "internal/server/host/app_settings.h"

namespace tulvo::backend {

namespace {

// The host's face of the manager.
class parts : public server::Manager {
 public:
  explicit parts(std::shared_ptr<runtime::Manager> m) : m_(std::move(m)) {}
  bool Ready(std::string_view name) override { return m_->Ready(name); }
  void Get(const std::vector<std::string>& names) override { m_->Get(names); }
  std::vector<nlohmann::json> Status() override {
    std::vector<nlohmann::json> out;
    for (const auto& s : m_->Status()) out.push_back(nlohmann::json::parse(jsonform::toJSON(s)));
    return out;
  }
  errs::Status Remove(std::string_view name) override { return m_->Remove(name); }
  std::string Bin(std::string_view name, std::string_view program) override {
    return m_->Bin(name, program);
  }
  server::Feed Subscribe() override {
    auto [q, end] = m_->Subscribe();
    server::Feed f;
    // Queue is a bare pointer; the copies of q in the closures below keep the queue alive for as
    // long as the feed holds them.
    f.Queue = q.get();
    f.Take = [q](std::string& out) {
      runtime::State s;
      if (!q->TryNext(s)) return false;
      out = "{\"type\":\"runtime\",\"component\":" + jsonform::toJSON(s) + "}";
      return true;
    };
    f.Ring = [q](std::shared_ptr<server::Bell> bell) {
      q->OnSend([bell = std::move(bell)] { bell->Ring(); });
    };
    f.End = [q, end] {
      // The bell is unhooked before the subscription ends, so a late send no longer rings for a
      // reader that is leaving.
      q->OnSend(nullptr);
      end();
    };
    return f;
  }

 private:
  std::shared_ptr<runtime::Manager> m_;
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

void startRuntime(const Flags& flags, server::Host& h) {
  // Comes before any call of runtime::Locked(), and a lock that cannot be read stops the process
  // even when no runtime folder is given.
  if (const std::string& lock = flags["runtime-lock"]; !lock.empty())
    if (auto st = runtime::UseLock(lock); !st)
      logtail::Fatal("-runtime-lock: " + st.error().message());
  if (flags["runtime"].empty()) return;
  if (server::ReadAppSettings(h.App).machine_tools) {
    logtail::Logf("using the FFmpeg, Node and Python on this machine, as the app's settings say");
    return;
  }
  auto comps = runtime::Locked();
  if (comps.empty()) {
    logtail::Logf("this build has nothing to download for {}: FFmpeg, Node and Python come from the PATH",
                  runtime::kPlatform);
    return;
  }
  auto m = std::make_shared<runtime::Manager>(server::AbsPath(flags["runtime"]), flags["runtime-url"],
                                              env("TULVO_RUNTIME_TOKEN"), std::move(comps));
  // Has is asked here because the next line moves m away.
  if (h.Node.empty() && m->Has("node")) h.Node = "node";
  h.Rt = std::make_shared<parts>(std::move(m));
}

void getModeParts(server::Host& h, const std::string& mode) {
  if (!h.Rt) return;
  std::vector<std::string> names;
  for (const auto& c : runtime::Locked())
    if (c.Needs(mode)) names.push_back(c.name);
  if (!names.empty()) h.Rt->Get(names);
}

}  // namespace tulvo::backend
