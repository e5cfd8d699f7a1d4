// The project's audit log: log/audit.jsonl, one JSON line per answered
// request of the routes that change timelines.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::server {

struct AuditRec {
  std::string execution_id;
  std::string time;
  std::string by;
  std::string run;
  std::string tool;
  std::string timeline;
  nlohmann::json args;
  std::string status;
  std::string error;
  std::string proposal;
  int64_t revision = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    using A = AuditRec;
    return std::tuple{field("execution_id", &A::execution_id),
                      field("time", &A::time),
                      field("by", &A::by),
                      omitEmpty("run", &A::run),
                      field("tool", &A::tool),
                      omitEmpty("timeline", &A::timeline),
                      omitEmpty("args", &A::args),
                      field("status", &A::status),
                      omitEmpty("error", &A::error),
                      omitEmpty("proposal", &A::proposal),
                      omitEmpty("revision", &A::revision)};
  }
};

// A new execution id: "x", the Unix time in milliseconds in base 36, "-"
// and a process-wide count.
std::string ExecID();

// Appends the line with time set to now; arguments over 16 KiB become the
// text of their length. Failures are logged; nothing without an engine.
// The file stays open for the project's next lines, and is opened again
// when it was moved away.
void Audit(const Server& s, AuditRec rec);
// Lets go of the audit log of the project in dir, at its close or park.
void CloseAudit(const std::string& dir);

}  // namespace tulvo::server
