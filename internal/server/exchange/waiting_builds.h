// Timeline imports that wait for their media: one task each, which builds
// the timeline once none of its imports is queued or working and tells the
// project's pages. They are journalled in cache/timeline_imports.json,
// with a copy of each file, so that a restart still builds them.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "internal/interchange/xtimeline.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"

namespace tulvo::engine {
class Engine;
}

namespace tulvo::exchange {

// One waiting build in the journal.
struct WaitingBuild {
  std::string id;      // names the file's copy beside the journal
  std::string file;    // the file's own name, which chose its reader
  std::string folder;  // where its relative media paths were found; empty for an upload
  double fps = 0;      // the rate an EDL was read at; 0: the project's

  static constexpr auto fields() {
    using namespace jsonform;
    using W = WaitingBuild;
    return std::tuple{field("id", &W::id), field("file", &W::file), field("folder", &W::folder),
                      field("fps", &W::fps)};
  }
};

class Builds {
 public:
  explicit Builds(server::Server s) : s_(s) {}
  ~Builds() { Stop(); }

  // Journals the build and starts its task.
  void Start(std::shared_ptr<engine::Engine> e, interchange::Xtimeline x, std::string_view bytes,
             const std::string& file, const std::string& folder, double fps,
             std::vector<std::string> media);
  // Starts the journal's builds again, queueing what of their media is
  // neither in the project nor on its way.
  void Resume();
  // Ends the tasks without building; the journal stays for the next start.
  void Stop();

 private:
  void run(std::stop_token stop, std::shared_ptr<engine::Engine> e, interchange::Xtimeline x,
           std::vector<std::string> media, std::string id);
  void launch(std::shared_ptr<engine::Engine> e, interchange::Xtimeline x,
              std::vector<std::string> media, std::string id);
  void forget(const std::string& id);
  void save();
  std::string dir() const;

  server::Server s_;
  std::mutex mu_;
  std::vector<WaitingBuild> journal_;
  std::list<std::jthread> tasks_;
  bool stopped_ = false;
};

// The project's waiting builds.
Builds& BuildsOf(const server::Server& s);
// Ends the project's tasks (its work is ending) and forgets them.
void StopBuilds(const server::Server& s);
// Builds what the project's journal still holds.
void ResumeBuilds(const server::Server& s);

// Builds the timeline and tells the project's pages, unless the project
// has another engine by then; built runs between the two.
void BuildLater(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                const interchange::Xtimeline& x, const std::function<void()>& built = {});

}  // namespace tulvo::exchange
