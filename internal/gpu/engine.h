// The backend's client of the GPU helper tulvo-gpu: one helper process for
// the whole backend, started at the first use of the GPU and never again
// once it has died, after which every frame is drawn on the CPU.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // helper dead for the rest of the process.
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

  // The exchange failed: no more exchanges with this helper.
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

// The live engine, or none. The first call decides, once per process,
// whether there is one; a helper that died is not started again.
Engine* Get();
// Why there is no engine, as decided at the first use (empty after a
// start that succeeded, even once the helper has died).
std::string Why();

}  // namespace tulvo::gpu
