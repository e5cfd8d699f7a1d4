#include "internal/server/model/charges.h"

#include <nlohmann/json.hpp>

#include "internal/textfmt/textfmt.h"

namespace tulvo::model {

namespace {

// The tulvo_credits inside the value's usage; 0 when it has none.
double creditsOf(const nlohmann::json& j) {
  if (!j.is_object()) return 0;
  auto usage = j.find("usage");
  if (usage == j.end() || !usage->is_object()) return 0;
  auto c = usage->find("tulvo_credits");
  return c != usage->end() && c->is_number() ? c->get<double>() : 0;
}

}  // namespace

Charges::Charges(std::string_view contentType)
    : stream_(textfmt::Lower(contentType).starts_with("text/event-stream")) {}

void Charges::Write(std::string_view bytes) {
  if (!stream_) {
    if (tooBig_) return;
    if (buf_.size() + bytes.size() > kMaxCountedBody) {
      tooBig_ = true;
      buf_.clear();
      buf_.shrink_to_fit();
      return;
    }
    buf_.append(bytes);
    return;
  }
  // Only the partial line is kept between chunks.
  for (std::size_t nl; (nl = bytes.find('\n')) != std::string_view::npos;) {
    if (buf_.empty()) {
      line(bytes.substr(0, nl));
    } else {
      buf_.append(bytes.substr(0, nl));
      line(buf_);
      buf_.clear();
    }
    bytes.remove_prefix(nl + 1);
  }
  buf_.append(bytes);
}

void Charges::line(std::string_view l) {
  if (l.ends_with('\r')) l.remove_suffix(1);
  if (!l.starts_with("data:")) return;
  l.remove_prefix(5);
  if (l.find("tulvo_credits") == std::string_view::npos) return;
  auto j = nlohmann::json::parse(textfmt::TrimSpace(l), nullptr, false);
  if (!j.is_object()) return;
  auto type = j.find("type");
  if (type != j.end() && *type == "message_delta") total_ += creditsOf(j);
}

double Charges::Total() {
  if (stream_) {
    if (!buf_.empty()) {
      line(buf_);
      buf_.clear();
    }
    return total_;
  }
  if (tooBig_ || buf_.empty()) return 0;
  return creditsOf(nlohmann::json::parse(buf_, nullptr, false));
}

}  // namespace tulvo::model
