/*
 * Builds state machines from their declarations, answers whether a status may go from one word to
 * another, and keeps a process-wide list of the machines for publishing. New checks a declaration
 * and then copies its published form into the registry under a mutex; All returns a sorted copy of
 * that list. The move tests build on each other: Can decides, Check adds the log line and Move
 * adds the store.
 */
#include "internal/lifecycle/machine.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "internal/logtail/log.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::lifecycle {
namespace {

using textfmt::Quote;

// Holds copies, not pointers to machines, so an entry outlives the machine it describes.
struct Registry {
  std::mutex mu;
  std::vector<Info> machines;  // in the order they were declared
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

State On(std::string id, std::string doc, std::vector<std::string> to) {
  return State{std::move(id), std::move(doc), true, std::move(to)};
}

State At(std::string id, std::string doc, std::vector<std::string> to) {
  return State{std::move(id), std::move(doc), false, std::move(to)};
}

Machine Machine::New(std::string name, std::string doc, std::string field,
                     std::vector<State> states) {
  Machine m;
  m.name_ = std::move(name);
  m.doc_ = std::move(doc);
  m.field_ = std::move(field);
  m.states_ = std::move(states);
  // by_ holds indexes into states_ rather than pointers, so they stay right when a Machine is
  // copied.
  for (std::size_t i = 0; i < m.states_.size(); ++i) {
    const std::string& id = m.states_[i].ID;
    if (!m.by_.emplace(id, i).second)
      logtail::Fatal(fmt::format("lifecycle {}: {} twice", m.name_, Quote(id)));
  }
  // This needs a second pass, since a state may move to one declared after it.
  for (const State& s : m.states_)
    for (const std::string& to : s.To)
      if (!m.by_.contains(to))
        logtail::Fatal(fmt::format("lifecycle {}: {} moves to {}, which isn't one of its states",
                                   m.name_, Quote(s.ID), Quote(to)));

  Info info{m.name_, m.doc_, m.field_, {}};
  for (const State& s : m.states_)
    info.states.push_back(StateInfo{s.ID, s.Doc, s.Active, s.To.empty(), s.To});
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.machines.push_back(std::move(info));
  return m;
}

std::vector<std::string> Machine::States() const {
  std::vector<std::string> ids;
  ids.reserve(states_.size());
  for (const State& s : states_) ids.push_back(s.ID);
  return ids;
}

const State* Machine::state(std::string_view id) const {
  auto it = by_.find(id);
  return it == by_.end() ? nullptr : &states_[it->second];
}

bool Machine::Active(std::string_view id) const {
  const State* s = state(id);
  return s && s->Active;
}

bool Machine::Final(std::string_view id) const {
  const State* s = state(id);
  return s && s->To.empty();
}

bool Machine::Can(std::string_view from, std::string_view to) const {
  // Has(to) settles both cases: an undeclared word can't be a starting point, nor can it stay as
  // it is.
  if (from.empty() || from == to) return Has(to);
  const State* s = state(from);
  return s && std::find(s->To.begin(), s->To.end(), to) != s->To.end();
}

bool Machine::Check(std::string_view from, std::string_view to) const {
  if (Can(from, to)) return true;
  logtail::Log(fmt::format("lifecycle {}: no move from {} to {}", name_, Quote(from), Quote(to)));
  return false;
}

bool Machine::Move(std::string& status, std::string_view to) const {
  // The check reads the old word from status, so it must come before the assign.
  bool ok = Check(status, to);
  status.assign(to);
  return ok;
}

std::vector<Info> All() {
  std::vector<Info> all;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    all = r.machines;
  }
  // Nothing stops two machines from sharing a name; the stable sort keeps such machines in the
  // order they were declared.
  std::stable_sort(all.begin(), all.end(),
                   [](const Info& a, const Info& b) { return a.name < b.name; });
  return all;
}

}  // namespace tulvo::lifecycle
