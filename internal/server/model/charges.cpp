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

constexpr std::string_view kKey = "tulvo_credits";

// Where the key begins in the text, found by its '_', rare in text and in
// the stream's other keys; npos when it is not there.
std::size_t keyIn(std::string_view text) {
  constexpr std::size_t kBefore = kKey.find('_');
  for (std::size_t at = kBefore; (at = text.find('_', at)) != std::string_view::npos; ++at)
    if (text.substr(at - kBefore).starts_with(kKey)) return at - kBefore;
  return std::string_view::npos;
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
  // A line begun in an earlier chunk is ended first.
  if (!buf_.empty()) {
    const std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos) {
      buf_.append(bytes);
      return;
    }
    buf_.append(bytes.substr(0, nl));
    line(buf_);
    buf_.clear();
    bytes.remove_prefix(nl + 1);
  }
  // Of the whole lines only those naming the credits are read; the rest of
  // the stream is text, passed over at the speed of a byte search.
  const std::size_t end = bytes.rfind('\n') + 1;  // 0 without one
  std::string_view whole = bytes.substr(0, end);
  for (std::size_t at; (at = keyIn(whole)) != std::string_view::npos;) {
    const std::size_t from = whole.rfind('\n', at) + 1;  // 0 on the first line
    const std::size_t to = whole.find('\n', at);        // there is one: whole ends with it
    line(whole.substr(from, to - from));
    whole.remove_prefix(to + 1);
  }
  buf_.append(bytes.substr(end));
}

void Charges::line(std::string_view l) {
  if (l.ends_with('\r')) l.remove_suffix(1);
  if (!l.starts_with("data:")) return;
  l.remove_prefix(5);
  if (keyIn(l) == std::string_view::npos) return;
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
