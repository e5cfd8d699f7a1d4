// One render job as the journal, the HTTP answers and the event stream
// carry it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/core/lifecycles.h"

namespace tulvo::engine {
class Engine;
struct Timeline;
}  // namespace tulvo::engine

namespace tulvo::jobs {

struct Job {
  std::string id;  // "j" and the job number
  std::string kind = "render";
  std::string timeline;
  std::string name;  // the timeline's name when queued
  int64_t rev = 0;
  std::string preset;
  std::vector<int64_t> range;  // first frame and end frame (exclusive)
  int64_t w = 0, h = 0;
  core::JobStatus status;
  double progress = 0;
  std::string path;  // the output file, or a sequence's folder
  std::string file;  // the last element of path, once finished
  int64_t size = 0;
  std::string error;
  std::string hint;
  std::string note;
  std::string created;   // RFC 3339 in UTC
  std::string finished;  // RFC 3339 in UTC, once ended
  nlohmann::json qc;     // the measured quality, kept as read until it is measured here
  int64_t reused = 0;
  std::string encoder;
  std::string engine;
  nlohmann::json deliver;  // the delivery settings, kept as asked
  std::string thread;
  int64_t resumed = 0;
  std::vector<std::string> proxy;

  // Not sent.
  std::function<void()> cancel;  // while it runs
  bool paused = false;           // a pause cut it short
  bool overwrite = false;        // may replace a file found at its path
  std::shared_ptr<const engine::Timeline> tl;
  std::shared_ptr<engine::Engine> eng;

  // Moves the status through the machine "render"; an undeclared move is
  // logged and still made.
  void To(std::string_view next) { core::RenderLife().Move(status, next); }
  // Ended: lets go of what it rendered from, so the jobs listed keep no
  // timeline or project alive.
  void LetGo() {
    tl.reset();
    eng.reset();
  }

  static constexpr auto fields() {
    using namespace jsonform;
    using J = Job;
    return std::tuple{field("id", &J::id),
                      field("kind", &J::kind),
                      field("timeline", &J::timeline),
                      field("name", &J::name),
                      field("rev", &J::rev),
                      field("preset", &J::preset),
                      field("range", &J::range),
                      field("w", &J::w),
                      field("h", &J::h),
                      field("status", &J::status),
                      field("progress", &J::progress),
                      omitEmpty("path", &J::path),
                      omitEmpty("file", &J::file),
                      omitEmpty("size", &J::size),
                      omitEmpty("error", &J::error),
                      omitEmpty("hint", &J::hint),
                      omitEmpty("note", &J::note),
                      field("created", &J::created),
                      omitEmpty("finished", &J::finished),
                      omitEmpty("qc", &J::qc),
                      omitEmpty("reused", &J::reused),
                      omitEmpty("encoder", &J::encoder),
                      omitEmpty("engine", &J::engine),
                      omitEmpty("deliver", &J::deliver),
                      omitEmpty("thread", &J::thread),
                      omitEmpty("resumed", &J::resumed),
                      omitEmpty("proxy", &J::proxy)};
  }
};

// The job number behind the leading "j" of an id; 0 for an id of any other
// form.
int64_t JobNumber(std::string_view id);

}  // namespace tulvo::jobs
