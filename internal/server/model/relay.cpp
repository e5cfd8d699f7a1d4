/*
 * Runs the local listener that model requests go through, and keeps what they leave behind:
 * credits spent per turn and the latest refusal. StartUp creates the relay and hands its calls to
 * the host as slots. Ensure starts the listener on demand and gives its address and secret; Count
 * and Note record results, which Spent and RefusalSince read back. One mutex guards this shared
 * state, so methods that hold it must not call others that take it.
 */
#include "internal/server/model/relay.h"

#include <vector>

#include "internal/server/http/reply.h"

namespace tulvo::model {

namespace {

// The refusal's record as the runs keep it: code, can_add_credits, and
// credits and resets when given.
std::optional<nlohmann::json> refusalOf(const nlohmann::json& e) {
  // A record needs a non-empty string code; without one there is no refusal. Credits of 0 are left
  // out, the same as when none are given.
  if (!e.is_object()) return std::nullopt;
  auto code = e.find("code");
  if (code == e.end() || !code->is_string() || code->get<std::string>().empty())
    return std::nullopt;
  nlohmann::json r{{"code", *code}, {"can_add_credits", false}};
  if (auto add = e.find("can_add_credits"); add != e.end() && add->is_boolean())
    r["can_add_credits"] = *add;
  if (auto c = e.find("credits"); c != e.end() && c->is_number() && c->get<double>() != 0)
    r["credits"] = *c;
  if (auto when = e.find("resets"); when != e.end() && when->is_string() && !when->empty())
    r["resets"] = *when;
  return r;
}

}  // namespace

// Port 0 lets the system pick a free port, read back into base. If listening fails, srv stays null
// and the next call tries again. After Reset the listener and address stay, and only the secret is
// made anew.
errs::Result<std::pair<std::string, std::string>> ModelRelay::Ensure() {
  std::lock_guard lock(mu);
  if (!srv) {
    server::Limits limits;
    limits.Body = kMaxModelRequest;
    limits.HeadTime = std::chrono::seconds(10);
    server::Service service(
        [this](server::Response& res, server::Request& req) { return admit(res, req); },
        [this](server::Response& res, server::Request& req) { serve(res, req); });
    auto l = server::Listener::Listen("127.0.0.1:0", std::move(service), limits);
    if (!l) return l.error();
    srv = std::move(*l);
    base = "http://127.0.0.1:" + std::to_string(srv->Port());
  }
  if (secret.empty()) secret = server::NewSecret();
  return std::pair{base, secret};
}

void ModelRelay::Reset() {
  std::lock_guard lock(mu);
  secret.clear();
  refused.reset();
}

void ModelRelay::Close() {
  std::unique_ptr<server::Listener> closing;
  {
    std::lock_guard lock(mu);
    closing = std::move(srv);
  }
  // Outside the lock: the requests it waits for take it.
  closing.reset();
}

void ModelRelay::Count(const std::string& turn, double credits) {
  // Written as a negation so that NaN is dropped too, along with zero and negative amounts.
  if (turn.empty() || !(credits > 0)) return;
  std::lock_guard lock(mu);
  const auto now = Now();
  // Old entries go before the turn is looked up, so turns nobody asks about don't pile up. Each
  // count renews its turn's time.
  std::erase_if(spent, [&](const auto& kv) { return now - kv.second.at > kSpentKept; });
  turnSpent& t = spent[turn];
  t.credits += credits;
  t.at = now;
}

// Reading takes the entry out: after counts of 1.5 and 2 the first call gives 3.5 and the next 0.
double ModelRelay::Spent(const std::string& turn) {
  std::lock_guard lock(mu);
  auto it = spent.find(turn);
  if (it == spent.end()) return 0;
  const double credits = it->second.credits;
  spent.erase(it);
  return credits;
}

void ModelRelay::Note(std::string_view body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return;
  auto e = j.find("error");
  if (e == j.end()) return;
  if (auto r = refusalOf(*e)) refuse(std::move(*r));
}

void ModelRelay::refuse(nlohmann::json refusal) {
  std::lock_guard lock(mu);
  refused = std::move(refusal);
  refusedAt = Clock::now();
}

void ModelRelay::clearUnreachable() {
  std::lock_guard lock(mu);
  // Other refusals stay, since reaching the cloud again doesn't settle them.
  if (refused && refused->value("code", "") == "unreachable") refused.reset();
}

std::optional<nlohmann::json> ModelRelay::RefusalSince(Clock::time_point since) {
  std::lock_guard lock(mu);
  if (refused && refusedAt >= since) return refused;
  return std::nullopt;
}

cloudArea& CloudOf(server::Host& h) {
  return h.CloudSlot.Get<cloudArea>([] { return new cloudArea; });
}

void modelError(server::Response& res, int status, std::string_view kind, std::string_view message) {
  res.result(static_cast<unsigned>(status));
  res.set(server::http::field::content_type, "application/json");
  res.set(server::http::field::cache_control, "no-store");
  res.body() = nlohmann::json{{"type", "error"}, {"error", {{"type", kind}, {"message", message}}}}
                   .dump() +
               "\n";
  // Must follow the body, as it sets the length header from it.
  res.prepare_payload();
}

void StartUp(server::Host& h, std::function<void(server::Host&, const std::string&)> forget) {
  auto relay = std::make_shared<ModelRelay>(h);
  CloudOf(h).Model = relay;
  // The slots hold the host by plain pointer, so it must outlive them, while the relay is shared
  // and lives as long as any slot does.
  server::Host* host = &h;
  h.Near.Model = server::ModelSlots{
      .Offered = [host] { return ModelOffered(*host); },
      .Ready = [host] { return ModelReady(*host); },
      .Ensure = [relay] { return relay->Ensure(); },
      .Spent = [relay](const std::string& turn) { return relay->Spent(turn); },
      .RefusalSince = [relay](Clock::time_point since) { return relay->RefusalSince(since); },
  };
  h.Near.AccountChanged = [forget = std::move(forget)](server::Host& host, const std::string& why) {
    modelAccountChanged(host, why, forget);
  };
}

}  // namespace tulvo::model
