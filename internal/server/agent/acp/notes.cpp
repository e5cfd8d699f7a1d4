// What each session of a program has been given: its bindings, whether it
// knows the session, and the style and mode notes already said.
#include "internal/server/agent/acp/conn.h"

namespace tulvo::acp {

void AcpConn::bind(const std::string& session, UpdateHandler handler) {
  std::lock_guard lock(mu_);
  binds_[session] = std::move(handler);
}

bool AcpConn::knows(const std::string& session) {
  std::lock_guard lock(mu_);
  return sessions_.contains(session);
}

void AcpConn::know(const std::string& session) {
  std::lock_guard lock(mu_);
  sessions_.insert(session);
}

std::string AcpConn::styleNote(const std::string& session, const std::string& note) {
  std::lock_guard lock(mu_);
  std::string& given = styled_[session];
  if (given == note) return "";
  given = note;
  return note.empty() ? std::string(kStyleEmptied) : note;
}

std::string AcpConn::modeNote(const std::string& session, const std::string& mode) {
  std::lock_guard lock(mu_);
  std::string& last = moded_[session];
  const std::string was = last;
  last = mode;
  if (was == mode) return "";
  if (mode == "lite") return std::string(kLiteNote);
  if (was == "lite") return std::string(kProNote);
  return "";
}

}  // namespace tulvo::acp
