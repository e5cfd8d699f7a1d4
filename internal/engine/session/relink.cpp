// Pointing a source at another file of the artist's choice.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/safefile/open.h"

namespace tulvo::engine {
namespace {

// The file's size in bytes and its change time in nanoseconds since 1970,
// joined by "-"; only a regular file that can be opened has one.
errs::Result<std::string> stampOf(const std::string& path) {
  auto fd = safefile::Open(path, O_RDONLY);
  if (!fd) return fd.error();
  struct stat st {};
  const int got = ::fstat(*fd, &st);
  ::close(*fd);
  if (got != 0)
    return errs::Error::System("fstat", path, std::error_code(errno, std::generic_category()));
  const int64_t ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return fmt::format("{}-{}", int64_t(st.st_size), ns);
}

}  // namespace

errs::Status Engine::Relink(const std::string& id, const std::string& path) {
  const engine::Sources src = Src();
  const Source* stored = src.find(id);
  if (!stored) return errs::Error(errs::Kind::notFound, fmt::format("no source {}", id));
  auto stamp = stampOf(path);
  if (!stamp) return stamp.error();
  Source s = *stored;
  s.original = path;
  s.stamp = std::move(*stamp);
  // The bin that holds it, the later one when several do, so that adding
  // it back changes no bin.
  Bin bin;
  bin.id = "media";
  bin.name = "Media";
  const std::shared_ptr<const engine::Project> project = Project();
  for (const Bin& b : project->bins)
    for (const std::string& listed : b.sources)
      if (listed == id) bin = b;
  AddSources(bin, {s});
  return {};
}

}  // namespace tulvo::engine
