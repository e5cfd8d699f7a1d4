// The playback render cache: the stretches of a timeline that the page
// can't play live are rendered ahead, one at a time, into small files
// under cache/render that the page plays instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::picture {

// "ready", "making", "needed", "live" or "failed".
using SegmentState = std::string;

// A stretch of a timeline with an unchanged set of layers.
struct Segment {
  int64_t From = 0;  // first timeline frame
  int64_t To = 0;    // the frame after the last
  std::string Hash;  // of everything that shapes its pictures
  std::string Why;   // why it can't play live
  SegmentState State;
  std::string URL;    // the rendered file, relative to the project folder, once ready
  std::string Error;  // what its render failed on, when failed

  static constexpr auto fields() {
    using namespace jsonform;
    using S = Segment;
    return std::tuple{field("from", &S::From),      field("to", &S::To),
                      field("hash", &S::Hash),      omitEmpty("why", &S::Why),
                      field("state", &S::State),    omitEmpty("url", &S::URL),
                      omitEmpty("error", &S::Error)};
  }
};

// The stretches between the layers' ends at W × H, without state or url; a
// stretch without layers is none.
std::vector<Segment> Segments(engine::Engine& e, const engine::Timeline& t, int w, int h);

class renderCache {
 public:
  ~renderCache();
  renderCache(const renderCache&) = delete;
  renderCache& operator=(const renderCache&) = delete;

  // The rendered file of the hash: its full path and its url.
  std::pair<std::string, std::string> file(const engine::Engine& e, const std::string& hash) const;
  // The segments with state and url at the timeline's view size; those
  // that can't play live (and with force, every one overlapping [from,
  // to)) are wanted. A stretch whose render failed is answered as failed
  // until force asks for it again.
  std::vector<Segment> View(std::shared_ptr<engine::Engine> e,
                            std::shared_ptr<const engine::Timeline> t, int64_t from, int64_t to,
                            bool force);
  // Asks for every segment overlapping [from, to) now; to ≤ 0 is the end.
  std::vector<Segment> MakeRange(std::shared_ptr<const engine::Timeline> t, int64_t from,
                                 int64_t to);

  // The handlers of /api/timelines/{id}/cache.
  void Get(server::Response& res, server::Request& req);
  void Post(server::Response& res, server::Request& req);
  void Clear(server::Response& res, server::Request& req);

 private:
  friend std::unique_ptr<renderCache> NewRenderCache(server::Server s);
  explicit renderCache(server::Server s);

  struct cacheWant {
    std::shared_ptr<engine::Engine> e;
    std::shared_ptr<const engine::Timeline> t;
    Segment sg;
    std::chrono::steady_clock::time_point first, last;
    bool forced = false;
  };
  // What a stretch's render failed on, kept short: the same pictures would
  // fail again, so views answer it rather than want the stretch.
  struct cacheFailure {
    std::string error;
    std::chrono::steady_clock::time_point at;
  };

  void work(std::stop_token stop);
  errs::Status make(std::stop_token stop, std::shared_ptr<engine::Engine> e,
                    std::shared_ptr<const engine::Timeline> t, const Segment& sg);
  void trim(const engine::Engine& e);

  server::Server s_;
  std::mutex mu_;
  std::set<std::string> making_;                // file paths being rendered
  std::map<std::string, cacheWant> want_;       // by hash
  std::map<std::string, cacheFailure> failed_;  // by hash, the latest few
  server::Poke kick_;
  std::jthread worker_;
};

// A cache for the project; its worker runs until the cache is gone.
std::unique_ptr<renderCache> NewRenderCache(server::Server s);

// The cache routes, which need an open project.
void RenderCacheModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::picture
