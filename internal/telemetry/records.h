// What the telemetry client keeps, queues and tells the page, in their JSON
// forms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"

namespace tulvo::telemetry {

// The person's privacy choice, kept in telemetry.json.
struct Choice {
  // Empty until a choice gives the install its identity. Flush posts nothing while it is empty,
  // and Send then makes an id for that one report.
  std::string install_id;
  bool crash = false;
  bool usage = false;
  std::optional<bool> milestones;  // absent until answered
  // Saved with the choice, so it outlasts the process.
  std::vector<std::string> reached;
  std::string asked_at;
  // Still 0, and so left out of the file, before a choice is made.
  int64_t policy = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    // The quoted names are the keys on disk: after a rename, files already written would no longer
    // match.
    return std::tuple{omitEmpty("install_id", &Choice::install_id),
                      field("crash", &Choice::crash),
                      field("usage", &Choice::usage),
                      omitEmpty("milestones", &Choice::milestones),
                      omitEmpty("reached", &Choice::reached),
                      omitEmpty("asked_at", &Choice::asked_at),
                      omitEmpty("policy", &Choice::policy)};
  }
};

// Which app sent an item.
struct App {
  std::string version;
  std::string os;
  std::string arch;
  // Left out of the JSON when empty, while the other three are written as they are.
  std::string mode;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("version", &App::version), field("os", &App::os),
                      field("arch", &App::arch), omitEmpty("mode", &App::mode)};
  }
};

struct Event {
  std::string name;
  int64_t time = 0;  // Unix milliseconds
  // Holds JSON values because a property may be a word, a number or a boolean. An empty map leaves
  // the key out.
  std::map<std::string, nlohmann::json> props;
  App app;
  // Empty for an item with no user. A non-empty one makes Flush ask for a token for the batch it
  // is in.
  std::string user;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("name", &Event::name), field("time", &Event::time),
                      omitEmpty("props", &Event::props), field("app", &Event::app),
                      omitEmpty("user", &Event::user)};
  }
};

// Callers fill this by position, so the order of the fields matters as much as their names.
struct Report {
  std::string kind;
  std::string type;
  // The limit depends on the way in: Send allows 2,000 code points, while a queued report is cut
  // to 500 bytes.
  std::string message;
  // Send scrubs the log and then cuts it to 8,192 bytes, in that order, so the cut can't split a
  // path before it is recognised.
  std::string stack;
  int64_t time = 0;  // Unix milliseconds
  App app;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("kind", &Report::kind),       field("type", &Report::type),
                      field("message", &Report::message), omitEmpty("stack", &Report::stack),
                      field("time", &Report::time),       field("app", &Report::app)};
  }
};

// One line of the queue: exactly one of the two.
struct Item {
  // Which one is set decides the batch: events are posted to /events and reports to /errors.
  std::optional<Event> event;
  std::optional<Report> report;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{omitEmpty("event", &Item::event), omitEmpty("report", &Item::report)};
  }
};

// What the page starts its own analytics client with.
struct Posthog {
  std::string key;
  std::string host;
  // The signed-in user's id, not the install's.
  std::string id;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("key", &Posthog::key), field("host", &Posthog::host),
                      field("id", &Posthog::id)};
  }
};

// What the page is told of the choice.
struct View {
  // While forced is true, these three read false whatever was chosen.
  bool crash = false;
  bool usage = false;
  bool milestones = false;
  // Apart from asked, because milestones can be unanswered when the rest of the choice is made.
  bool milestones_asked = false;
  bool asked = false;
  bool forced = false;
  std::string install_id;
  // Counts the queue's lines, events and reports together.
  int64_t waiting = 0;
  // Absent unless both a key and an address are set.
  std::optional<Posthog> posthog;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("crash", &View::crash),
                      field("usage", &View::usage),
                      field("milestones", &View::milestones),
                      field("milestones_asked", &View::milestones_asked),
                      field("asked", &View::asked),
                      field("forced", &View::forced),
                      omitEmpty("install_id", &View::install_id),
                      field("waiting", &View::waiting),
                      omitEmpty("posthog", &View::posthog)};
  }
};

}  // namespace tulvo::telemetry
