// Declared state machines over status words. A machine documents and
// watches the moves of a record's status; it never blocks one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::lifecycle {

struct State {
  std::string ID;
  std::string Doc;
  bool Active = false;
  std::vector<std::string> To;  // empty: the state is final
};

// An active state (work is under way) and a state at rest.
State On(std::string id, std::string doc, std::vector<std::string> to);
State At(std::string id, std::string doc, std::vector<std::string> to);

// The published form of a state and of a machine, as describe prints them.
struct StateInfo {
  std::string id;
  std::string doc;
  bool active = false;
  bool final = false;
  std::vector<std::string> to;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("id", &StateInfo::id), field("doc", &StateInfo::doc),
                      field("active", &StateInfo::active), field("final", &StateInfo::final),
                      field("to", &StateInfo::to)};
  }
};

struct Info {
  std::string name;
  std::string doc;
  std::string field;
  std::vector<StateInfo> states;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{jsonform::field("name", &Info::name), jsonform::field("doc", &Info::doc),
                      jsonform::field("field", &Info::field),
                      jsonform::field("states", &Info::states)};
  }
};

class Machine {
 public:
  // Declares a machine and publishes it. A state declared twice or a move to
  // an undeclared state stops the process: declarations are fixed in code.
  static Machine New(std::string name, std::string doc, std::string field,
                     std::vector<State> states);

  const std::string& Name() const { return name_; }
  std::vector<std::string> States() const;
  // The declared state of a word, or null.
  const State* state(std::string_view id) const;
  bool Has(std::string_view id) const { return state(id) != nullptr; }
  bool Active(std::string_view id) const;
  bool Final(std::string_view id) const;

  // The move test: from "" to any declared state, or staying in a declared
  // state, is allowed; otherwise from must be declared and list to among its
  // moves. Can only answers; Check also logs an undeclared move; Move logs
  // it and then stores to in the field whatever the answer.
  bool Can(std::string_view from, std::string_view to) const;
  bool Check(std::string_view from, std::string_view to) const;
  bool Move(std::string& status, std::string_view to) const;

 private:
  Machine() = default;  // only New makes machines

  std::string name_, doc_, field_;
  std::vector<State> states_;
  // Looks words up without copying them into strings.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> by_;
};

// Every declared machine, sorted by name.
std::vector<Info> All();

}  // namespace tulvo::lifecycle
