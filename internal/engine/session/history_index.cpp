// Reading history/<id>/index.json, and finding the log entries that repeat
// an undo or redo entry, so that an open makes one step of the two.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/engine/session/history.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {

errs::Status readIndex(std::string_view text, diskHistory& h, std::vector<size_t>* twins) {
  h = diskHistory{};
  if (twins) twins->clear();
  if (errs::Status s = jsonform::fromJSON(text, h); !s) return s;
  if (!twins) return {};

  const size_t undos = h.undo.size();
  auto entry = [&](size_t k) -> const diskStep& {
    return k < undos ? h.undo[k] : h.redo[k - undos];
  };
  std::unordered_map<int64_t, size_t> byRev;  // the first entry of each revision
  for (size_t k = 0; k < undos + h.redo.size(); ++k) byRev.try_emplace(entry(k).rev, k);
  twins->assign(h.log.size(), 0);
  for (size_t n = 0; n < h.log.size(); ++n) {
    StepInfo& i = h.log[n];
    auto it = byRev.find(i.rev);
    if (it == byRev.end()) continue;
    const diskStep& d = entry(it->second);
    if (d.label != i.label || d.by != i.by || d.agent != i.agent || d.time != i.time ||
        d.ops != i.ops)
      continue;
    (*twins)[n] = it->second + 1;
    i.ops.clear();  // its step holds them
  }
  return {};
}

}  // namespace tulvo::engine
