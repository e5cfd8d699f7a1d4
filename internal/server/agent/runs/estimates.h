// What a house-agent turn is likely to cost at each effort: the credits of
// finished turns, kept per project in its runs and per machine in
// turns.json, weighed into a typical cost and a range.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"

namespace tulvo::runs {

// One finished turn as turns.json keeps it.
struct Turn {
  std::string effort;
  double credits = 0;
  std::string ended;

  static constexpr auto fields() {
    using namespace jsonform;
    using T = Turn;
    return std::tuple{field("effort", &T::effort), field("credits", &T::credits),
                      field("ended", &T::ended)};
  }
};

// One estimate: the typical cost, the range, how many turns it rests on and
// where they come from ("project" or "computer").
struct Guess {
  double credits = 0;
  double low = 0;
  double high = 0;
  int64_t turns = 0;
  std::string from;

  static constexpr auto fields() {
    using namespace jsonform;
    using G = Guess;
    return std::tuple{field("credits", &G::credits), field("low", &G::low),
                      field("high", &G::high), field("turns", &G::turns), field("from", &G::from)};
  }
};

// Machine-wide turns kept, the newest.
inline constexpr std::size_t kTurnsKept = 100;

std::string TurnsPath(const std::string& app);
// The turns in the file; a damaged file is set aside and logged, and what
// could be read of it is kept.
std::vector<Turn> readTurns(const std::string& path);
// Appends the turn to turns.json in the app folder, keeping the newest
// kTurnsKept.
void NoteTurnIn(const std::string& app, const Turn& t);

// The estimate of credits in the order their turns ended; none from fewer
// than three.
std::optional<Guess> Weigh(const std::vector<double>& credits, std::string_view from);
// Every effort's estimate: the project's turns win over the machine's.
std::map<std::string, Guess> Estimates(const std::vector<Turn>& project,
                                       const std::vector<Turn>& machine);

// GET /api/agent/estimate.
void Estimate(const server::Server& s, server::Response& res, server::Request& req);

}  // namespace tulvo::runs
