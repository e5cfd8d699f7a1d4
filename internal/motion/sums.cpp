/*
 * Keeps one table of frame sums per folder in memory, backed by an append-only file of JSON lines.
 * SumsOf creates a folder's table and replays its file once; after that Add changes memory first
 * and then appends, and Steady reads memory only. smu guards the map of tables, while each table's
 * mu_ guards its own sums and its appends.
 */
#include "internal/motion/sums.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/jsonform/writer.h"
#include "internal/safefile/read.h"

namespace tulvo::motion {

namespace {

std::mutex smu;
std::map<std::string, std::unique_ptr<Sums>>& sets() {
  // Never deleted, so references from SumsOf stay valid even while static objects are destroyed at
  // exit.
  static auto* table = new std::map<std::string, std::unique_ptr<Sums>>;
  return *table;
}

std::string lineOf(int64_t frame, const std::string& sum) {
  std::string line = "{\"frame\":" + std::to_string(frame) + ",\"sum\":";
  jsonform::appendString(line, sum);
  line += "}\n";
  return line;
}

}  // namespace

void Sums::Add(int64_t frame, const std::string& sum) {
  std::lock_guard lock(mu_);
  auto it = sums_.find(frame);
  if (it != sums_.end() && it->second == sum) return;
  // Memory is updated before the file is touched, so Steady knows the sum even when the open or
  // write fails.
  sums_[frame] = sum;
  int fd = ::open((dir_ + "/sums.jsonl").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string line = lineOf(frame, sum);
  std::string_view rest = line;
  // write may take only part of the line, so the rest is offered again; mu_ is held throughout,
  // which keeps other threads' lines out of the middle.
  while (!rest.empty()) {
    ssize_t put = ::write(fd, rest.data(), rest.size());
    if (put <= 0) break;
    rest.remove_prefix(static_cast<size_t>(put));
  }
  ::close(fd);
}

std::pair<int64_t, int64_t> Sums::Steady(int64_t f, int64_t n) {
  std::lock_guard lock(mu_);
  auto at = sums_.find(f);
  if (at == sums_.end()) return {f, f + 1};
  const std::string& sum = at->second;
  auto same = [&](int64_t frame) {
    auto it = sums_.find(frame);
    return it != sums_.end() && it->second == sum;
  };
  // The run grows both ways from f. With equal sums on frames 2 to 6, f = 4 and n = 5 give {2, 5}.
  int64_t from = f;
  while (from - 1 >= 0 && same(from - 1)) --from;
  int64_t to = f + 1;
  while (to < n && same(to)) ++to;
  return {from, to};
}

Sums& SumsOf(const std::string& dir) {
  std::lock_guard lock(smu);
  auto& slot = sets()[dir];
  if (slot) return *slot;
  // The sums are filled without mu_ because smu is still held and nobody else has a reference to
  // this table yet.
  slot = std::make_unique<Sums>(dir);
  if (auto bytes = safefile::Read(dir + "/sums.jsonl")) {
    std::string_view text = *bytes;
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view piece = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      // With exceptions off, a broken line parses to a discarded value, which is not an object and
      // is skipped.
      auto line = nlohmann::json::parse(piece, nullptr, false);
      if (!line.is_object()) continue;
      auto frame = line.find("frame");
      auto sum = line.find("sum");
      if (frame == line.end() || !frame->is_number_integer() || sum == line.end() ||
          !sum->is_string())
        continue;
      std::string value = sum->get<std::string>();
      // A later line for the same frame replaces the earlier one, matching how Add appends changed
      // sums.
      if (!value.empty()) slot->sums_[frame->get<int64_t>()] = std::move(value);
    }
  }
  return *slot;
}

}  // namespace tulvo::motion
