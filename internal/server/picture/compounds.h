// Compound clips rendered for the rest of the system: each compound
// source's nested timeline becomes a plate (colour over alpha as grey) and
// a sound file in the project's cache, recorded on the source, whenever the
// nested timelines change.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::picture {

// "<id>.<revision>.<length>" of the timeline, then "+" and the signature of
// each compound its clips hold, in clip order. A timeline that is missing
// or already in seen gives the empty text; seen collects the ids visited.
std::string Signature(engine::Engine& e, const std::string& timeline, std::set<std::string>& seen);

// "+" and the signature of each compound the timeline's clips hold, in clip
// order: what of the timeline's pictures its own record does not tell.
std::string CompoundSignatures(engine::Engine& e, const engine::Timeline& t,
                               std::set<std::string>& seen);

// The file name a signature gives: "." as "_", "+" as "-"; past 80
// characters its 64-bit FNV-1a hash in hexadecimal.
std::string PlateName(const std::string& sig);

// FFmpeg's inputs and a filter graph whose output is "[aout]": a
// timeline's sound over [from, to).
struct SoundInputs {
  std::vector<std::string> inputs;
  std::string graph;
};
using SoundGraphFunc = std::function<errs::Result<SoundInputs>(
    const server::Server&, std::shared_ptr<engine::Engine>, std::shared_ptr<const engine::Timeline>,
    int64_t from, int64_t to)>;

class Compounds {
 public:
  explicit Compounds(server::Server s) : S(s) {}

  // Brings the source's files and record up to date.
  errs::Status refresh(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                       const std::string& sid);
  // Renders the plate of the nested timeline into out.
  errs::Status proxy(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                     std::shared_ptr<const engine::Timeline> t, const std::string& out);
  // Refreshes every compound source once edits have been quiet for 1.2 s;
  // returns when the project's engine is no longer e or stop is asked for.
  void Watch(std::stop_token stop, std::shared_ptr<engine::Engine> e);

  server::Server S;
  // The sound of a timeline, which the render jobs make; while it is empty
  // compounds get their plates and no sound.
  SoundGraphFunc SoundGraph;

 private:
  errs::Status refreshIn(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                         const std::string& sid, std::set<std::string>& going);
  errs::Status sound(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                     std::shared_ptr<const engine::Timeline> t, const engine::Source& src,
                     int64_t n, const std::string& out);

  std::mutex mu_;
  std::map<std::string, std::string> last_;  // project folder "|" source id → signature
  std::map<std::string, std::shared_ptr<std::mutex>> busy_;  // source id → its render
};

}  // namespace tulvo::picture
