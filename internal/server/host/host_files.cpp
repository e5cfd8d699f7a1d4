// host.json and open.json in the data folder.
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "internal/jsonform/writer.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/host/projects.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

// The contents of host.json. The pid tells which process wrote the file, and dropHostFile depends
// on it. An empty token is left out of the JSON altogether.
struct HostFile {
  std::string url;
  std::string token;
  int64_t pid = 0;
  std::string version;
  std::string started;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("url", &HostFile::url), omitEmpty("token", &HostFile::token),
                      field("pid", &HostFile::pid), field("version", &HostFile::version),
                      field("started", &HostFile::started)};
  }
};

std::string hostPath(const Host& h) {
  return (std::filesystem::path(h.App) / "host.json").string();
}
std::string openPath(const Host& h) {
  return (std::filesystem::path(h.App) / "open.json").string();
}

}  // namespace

void writeHostFile(Host& h) {
  // A Server without a project is enough here, since the address belongs to the host.
  HostFile f{Server{&h, nullptr}.SelfURL(), h.Token, int64_t(::getpid()), h.Version,
             textfmt::RFC3339(h.Started)};
  std::string path = hostPath(h);
  // Mode 0600 keeps the token readable by the owner alone. A failed write is only logged, and the
  // host runs on without the file.
  if (auto st = safefile::Write(path, jsonform::layOut(jsonform::toJSON(f)), 0600); !st)
    logtail::Logf("host: couldn't write {}: {}", path, st.error().message());
}

void dropHostFile(Host& h) {
  std::string path = hostPath(h);
  HostFile f;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  // Removes the file only when it names this process. If another host has since written its own
  // pid there, that host's file stays, as does one that can't be read.
  if (!safefile::ReadJSON(path, f) || f.pid != int64_t(::getpid())) return;
  // The error_code form doesn't throw on failure, and the result is ignored.
  std::filesystem::remove(path, ec);
}

// Rewrites the whole list from the projects open now, so a closed project drops out at the next
// call. The mode is 0644, as no token is stored here.
void saveOpen(Host& h) {
  std::vector<openEntry> list;
  for (auto& p : ListProjects(h)) list.push_back({p->Where, p->Id, Name(*p)});
  std::string path = openPath(h);
  if (auto st = safefile::Write(path, jsonform::layOut(jsonform::toJSON(list)), 0644); !st)
    logtail::Logf(
        "host: couldn't write {} (the open projects won't come back at the next start): {}", path,
        st.error().message());
}

std::vector<openEntry> readOpen(Host& h) {
  std::vector<openEntry> list;
  // A failed read returns a fresh empty list, so entries parsed before the failure can't reach the
  // caller.
  if (!safefile::ReadJSON(openPath(h), list)) return {};
  return list;
}

}  // namespace tulvo::server
