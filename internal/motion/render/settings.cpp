/*
 * Turns environment variables and the processor count into drawing limits, finds the renderer
 * script on disk, and writes a render's result as JSON. Each processor-based limit has a pure half
 * that takes the count as an argument and a thin half that asks the system. Nothing is cached, so
 * each call reads the environment or disk afresh.
 */
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/logtail/log.h"
#include "internal/motion/render/renderer.h"
#include "internal/safefile/write.h"

namespace tulvo::motionrender {

namespace fs = std::filesystem;

// The setting counts only when the whole text is a positive number, capped at 16: "40" gives 16.
// "0", "4x" and "" fall back to a quarter of the processors within 1 to 4, so 12 processors give
// 3.
int motionWorkersFor(std::string_view setting, unsigned processors) {
  long long n = 0;
  auto [end, ec] = std::from_chars(setting.data(), setting.data() + setting.size(), n);
  if (ec == std::errc() && end == setting.data() + setting.size() && n > 0)
    return int(std::min<long long>(n, 16));
  if (ec == std::errc::result_out_of_range && !setting.starts_with('-')) return 16;
  return std::clamp(int(processors / 4), 1, 4);
}

int motionWorkers() {
  const char* v = std::getenv("TULVO_MOTION_WORKERS");
  return motionWorkersFor(v ? v : "", std::thread::hardware_concurrency());
}

// The lower bound matters on small machines and when hardware_concurrency answers 0 for an unknown
// count: both still get one slot.
int motionSlotsFor(unsigned processors) { return std::max(1, std::min(3, int(processors / 4))); }

int motionSlots() { return motionSlotsFor(std::thread::hardware_concurrency()); }

std::string motionBrowserDir(const std::string& app) {
  if (const char* v = std::getenv("TULVO_MOTION_BROWSERS"); v && *v) return v;
  return (fs::path(app) / "browsers").string();
}

std::string FindMotionRenderer(const std::string& given, const std::string& agentScript,
                               const std::string& web) {
  std::error_code ec;
  // A given path wins outright and is not checked for existence.
  if (!given.empty()) {
    fs::path abs = fs::absolute(given, ec);
    return ec ? given : abs.string();
  }
  std::vector<fs::path> candidates;
  if (!agentScript.empty())
    candidates.push_back(fs::path(agentScript).parent_path() / "motion.mjs");
  if (!web.empty()) candidates.push_back(fs::path(web) / "../../agent/dist/motion.mjs");
  if (fs::path self = fs::read_symlink("/proc/self/exe", ec); !ec) {
    candidates.push_back(self.parent_path() / "../agent/dist/motion.mjs");
    candidates.push_back(self.parent_path() / "agent/motion.mjs");
  }
  // Order is preference: the first existing candidate is returned, with its ".." folded, so web
  // /a/b/web yields /a/agent/dist/motion.mjs.
  for (const fs::path& c : candidates)
    if (fs::exists(c, ec)) return c.lexically_normal().string();
  return "";
}

void writeMotionNotes(const std::string& folder, const MotionResult& r) {
  nlohmann::ordered_json notes = {
      {"blocked", r.blocked}, {"drawn", r.drawn}, {"errors", r.errors}, {"gl", r.gl},
      {"missing", r.missing}, {"ms", r.ms},       {"notes", r.notes},   {"probe", r.probe}};
  if (auto st = safefile::Write((fs::path(folder) / "render.json").string(), notes.dump(), 0644);
      !st)
    logtail::Logf("motion: couldn't write the render's notes: {}", st.error().message());
}

}  // namespace tulvo::motionrender
