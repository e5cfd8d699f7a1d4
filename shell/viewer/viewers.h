// The native viewers' registry and records, shared by the viewer commands
// and each viewer's render thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/errs/error.h"
#include "shell/viewer/view_file.h"
#include "shell/viewer/viewer_gpu.h"

namespace tulvo::shell {

struct ViewerState {
  std::string error;
  std::shared_ptr<ViewFile> file;
  double x = 0, y = 0, w = 0, h = 0, scale = 1.0;
  uint64_t changes = 0, presented = 0;
  uint32_t width = 0, height = 0, slots = 0, ask = 0;
  int32_t frame = 0, dir = 0;
  bool shown = false, closed = false;
};

struct Viewer {
  std::mutex mu;
  ViewerState state;
  std::condition_variable wakeup;
  std::mutex childMu;
  void* child = nullptr;  // the window's layer widget

  // Each stores under the lock, counts a change and wakes the render thread.
  void place(double x, double y, double w, double h, double scale, bool shown);
  void close();
  void attach(std::shared_ptr<ViewFile> file);
  void show(uint32_t ask, int32_t frame, int32_t dir);
};

class Viewers {
 public:
  // A shared hold of the viewer, or "no such viewer".
  errs::Result<std::shared_ptr<Viewer>> get(const std::string& id);
  // Registers v under id; answers the viewer it replaced, if any.
  std::shared_ptr<Viewer> put(const std::string& id, std::shared_ptr<Viewer> v);
  std::shared_ptr<Viewer> take(const std::string& id);

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Viewer>> m_;
};

// What a render thread presents into: a window's layer, or an image alone.
class ViewerTarget {
 public:
  virtual ~ViewerTarget() = default;
  // The forms the target shows.
  virtual std::vector<ViewFormat> Formats() const = 0;
  // Shows w × h pixels of 4 bytes, rows packed, once the previous ones
  // were painted.
  virtual errs::Status Present(std::span<const uint8_t> pixels, uint32_t w, uint32_t h) = 0;
};

// The render thread's body, until the viewer is closed.
void viewer_render_loop(std::shared_ptr<Viewer> v, std::shared_ptr<ViewerTarget> target);

}  // namespace tulvo::shell
