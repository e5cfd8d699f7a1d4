// The backend's client of the GPU helper tulvo-gpu: one helper process for
// the whole backend, started at the first use of the GPU and again at the
// next use after it died, a bounded number of times; a frame the helper did
// not draw is drawn on the CPU.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/gpu/layer.h"
#include "internal/gpu/result_area.h"
#include "internal/plughost/process.h"
#include "internal/plughost/shared_file.h"
#include "internal/plughost/shared_map.h"

namespace tulvo::gpu {

struct wire;

// The protocol number this backend speaks with the helper.
inline constexpr std::int64_t Protocol = 4;

// The helper's answer to hello.
struct Info {
  std::int64_t Protocol = 0;
  std::string Adapter;     // the GPU adapter's name
  std::string Backend;     // the graphics API driving it
  std::string DeviceType;  // the adapter's kind
  std::int64_t MaxBuffer = 0;
};

// The packed output forms and their bytes a pixel.
extern const std::map<std::string, std::uint32_t, std::less<>> Packs;

// Bytes of one mark at a place of the shared file.
struct KeptBlob {
  std::uint64_t mark = 0, place = 0, size = 0;
};

class Engine {
 public:
  gpu::Info Info;

  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Draws one frame of w × h: canvas gets 3 floats a pixel and alpha, when
  // given, the coverage plane; with pack (a name of Packs) packed gets the
  // packed picture instead. Neither canvas nor pack makes a warm-up, which
  // only updates the helper's kept states. A failed exchange marks the
  // helper dead and ends it.
  errs::Status frame(std::uint32_t w, std::uint32_t h, const std::vector<Layer>& layers,
                     std::optional<std::span<float>> canvas, std::optional<std::span<float>> alpha,
                     std::string_view pack, std::span<std::byte> packed, bool cover);
  // Draws one frame of w × h into the caller's area, where its canvas is
  // read in place (ResultArea::Canvas) until the next frame into it; the
  // coverage, when alpha is given, is copied there. A failed frame leaves
  // the area's canvas undefined.
  errs::Status frame(std::uint32_t w, std::uint32_t h, const std::vector<Layer>& layers,
                     ResultArea& into, std::optional<std::span<float>> alpha);

  // Drops the helper's kept effect states whose key starts with prefix.
  void Forget(std::string_view prefix);

  // Ends the helper and deletes its shared file.
  void Close();

  bool isDead();

  // One exchange: the request line out, the answer line decoded. Errors
  // are returned as they are; nothing is marked.
  errs::Status ask(std::string_view request, nlohmann::json& answer);

  // Starts the program and greets it.
  friend errs::Result<std::unique_ptr<Engine>> start(const std::string& program);

 private:
  Engine(plughost::SharedFile shm, std::unique_ptr<plughost::Process> cmd)
      : shm_(std::move(shm)), map_(std::in_place, *shm_), cmd_(std::move(cmd)) {}

  // The exchange failed: no more exchanges with this helper, which is
  // ended (a hung one killed) and its shared file deleted. mu_ is held.
  void died(const errs::Error& why);

  // Writes the layers' blobs, places a result of `result` bytes (in `into`
  // when given) and asks for the frame; the result is read at request.out
  // while mu_ is held.
  errs::Status exchange(wire& request, const std::vector<Layer>& layers, std::uint64_t result,
                        ResultArea* into);

  std::mutex mu_;
  std::optional<plughost::SharedFile> shm_;
  std::optional<plughost::SharedMap> map_;  // of shm_, gone before it
  std::unique_ptr<plughost::Process> cmd_;
  bool dead_ = false;
  // Marked pictures the shared file still holds from earlier requests.
  std::vector<KeptBlob> kept_;
  std::shared_ptr<Areas> areas_ = std::make_shared<Areas>();
};

errs::Result<std::unique_ptr<Engine>> start(const std::string& program);

// The helper's program file, or empty text when there is none.
errs::Result<std::string> Helper();

// What the first use of the GPU decides: the engine, or why there is none.
struct FirstUse {
  std::unique_ptr<Engine> engine;
  std::string why;
};
FirstUse firstUse();

// How often a helper that died is started again: at most MaxRestarts times
// within any RestartWindow. One more death within it leaves the frames on
// the CPU for the rest of the run.
inline constexpr int MaxRestarts = 3;
inline constexpr std::chrono::minutes RestartWindow{10};

// The one GPU helper of a process: whether there is one is decided at the
// first use; one that died is started again at the next use, within the
// restart limit.
class Supervisor {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit Supervisor(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // The live engine, or none. Waits for a running exchange, as isDead.
  Engine* Get();
  // Why there is no engine: the first use's reason, a failed restart's, or
  // the restart limit's (empty while a helper runs).
  std::string Why();

 private:
  void decide();  // the first use, once; mu_ is held
  // A new helper in place of the dead one, unless the limit is reached.
  Engine* restart();

  Clock now_;
  std::mutex mu_;
  bool decided_ = false;
  bool gaveUp_ = false;
  // Every engine started, the last the current one: a caller may still
  // hold an earlier one, which stays dead and ended.
  std::vector<std::unique_ptr<Engine>> engines_;
  std::deque<std::chrono::steady_clock::time_point> restarts_;  // within the window
  std::string why_;
};

// The process's Supervisor's engine: the first call decides whether there
// is one; a helper that died is started again within the limit.
Engine* Get();
// The process's Supervisor's Why.
std::string Why();

}  // namespace tulvo::gpu
