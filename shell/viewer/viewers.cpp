/*
 * Hands orders to render threads through a locked state and keeps the viewers by id. Viewer's
 * methods raise the change count before they notify, so a waiting thread can tell news from a
 * stray wakeup. Viewers locks only its map; a viewer's state has its own lock.
 */
#include "shell/viewer/viewers.h"

#include <algorithm>

namespace tulvo::shell {

void Viewer::place(double x, double y, double w, double h, double scale, bool shown) {
  std::lock_guard l(mu);
  state.x = x, state.y = y, state.w = w, state.h = h;
  // A scale of 0.2 is kept as 0.5.
  state.scale = std::clamp(scale, 0.5, 4.0);
  state.shown = shown;
  ++state.changes;
  wakeup.notify_all();
}

void Viewer::close() {
  std::lock_guard l(mu);
  state.closed = true;
  ++state.changes;
  wakeup.notify_all();
}

void Viewer::attach(std::shared_ptr<ViewFile> file) {
  std::lock_guard l(mu);
  // The file must not be null; its sizes are read before the move empties the pointer.
  const ViewHeader& h = file->Header();
  state.width = h.width, state.height = h.height, state.slots = h.slots;
  state.file = std::move(file);
  ++state.changes;
  wakeup.notify_all();
}

void Viewer::show(uint32_t ask, int32_t frame, int32_t dir) {
  std::lock_guard l(mu);
  state.ask = ask, state.frame = frame, state.dir = dir;
  ++state.changes;
  wakeup.notify_all();
}

errs::Result<std::shared_ptr<Viewer>> Viewers::get(const std::string& id) {
  std::lock_guard l(mu_);
  auto it = m_.find(id);
  if (it == m_.end()) return errs::Error("no such viewer");
  return it->second;
}

std::shared_ptr<Viewer> Viewers::put(const std::string& id, std::shared_ptr<Viewer> v) {
  std::lock_guard l(mu_);
  auto& slot = m_[id];
  // A new id starts with an empty slot, so null comes back.
  return std::exchange(slot, std::move(v));
}

std::shared_ptr<Viewer> Viewers::take(const std::string& id) {
  std::lock_guard l(mu_);
  auto it = m_.find(id);
  if (it == m_.end()) return nullptr;
  auto v = std::move(it->second);
  m_.erase(it);
  return v;
}

}  // namespace tulvo::shell
