#include "internal/server/projects/generated_media.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/fd.h"
#include "internal/project/ff.h"
#include "internal/project/generated_args.h"
#include "internal/safefile/write.h"
#include "internal/server/core/unsafe_name.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/server/projects/asking.h"
#include "internal/server/projects/imports.h"
#include "internal/server/projects/made.h"
#include "internal/server/projects/uploads.h"
#include "internal/textfmt/base64.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::projects {

namespace fs = std::filesystem;

namespace {

const engine::Bin generatedBin{.id = "generated", .name = "Generated"};

// The answer: the import, the file's full path and how many frames or
// sample frames the body held.
struct Made {
  int64_t count = 0;
  Import import;
  std::string path;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("count", &Made::count), field("import", &Made::import),
                      field("path", &Made::path)};
  }
};

std::string defaultName(std::string_view kind) {
  if (kind == "image") return "Image";
  if (kind == "frames") return "Frames";
  return "Sound";
}

// The asked name as a file name: every run of unsafe characters one blank,
// blanks and dots off both ends; the kind's name when nothing is left.
std::string fileName(std::string name, std::string_view kind) {
  RE2::GlobalReplace(&name, core::UnsafeName(), " ");
  const size_t first = name.find_first_not_of(" .");
  if (first == std::string::npos) return defaultName(kind);
  return name.substr(first, name.find_last_not_of(" .") - first + 1);
}

std::string candidate(const std::string& folder, const std::string& name, int n,
                      const std::string& ext) {
  return folder + "/" + NumberedName(name, n, ext);
}

// The first free name from n on (neither it nor its ".part" there), with
// its ".part" made here and now: two requests never share one.
errs::Result<std::pair<std::string, int>> reserve(const std::string& folder,
                                                  const std::string& name, const std::string& ext,
                                                  int n) {
  for (;; ++n) {
    const std::string path = candidate(folder, name, n, ext);
    std::error_code ec;
    if (fs::exists(path, ec)) continue;
    if (ec) return errs::Error::System("look at", path, ec);
    const std::string part = path + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return std::pair{path, n};
    }
    if (errno != EEXIST)
      return errs::Error::System("make", part, std::error_code(errno, std::generic_category()));
  }
}

// Moves the finished ".part" onto its name, never over a file that took the
// name meanwhile: the next free name then. The path the file got.
errs::Result<std::string> publish(const std::string& part, const std::string& folder,
                                  const std::string& name, const std::string& ext, int n) {
  for (std::string path = part.substr(0, part.size() - 5);;) {
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
      return path;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the exclusive rename: a link is exclusive too.
      if (::link(part.c_str(), path.c_str()) == 0) {
        ::unlink(part.c_str());
        return path;
      }
    }
    if (errno != EEXIST)
      return errs::Error::System("rename", part, std::error_code(errno, std::generic_category()));
    for (std::error_code ec;;) {
      path = candidate(folder, name, ++n, ext);
      if (!fs::exists(path, ec) && !ec && !fs::exists(path + ".part", ec) && !ec) break;
      if (ec) return errs::Error::System("look at", path, ec);
    }
  }
}

// The recipe a request carries: standard base64 of its JSON; none when it
// is not that.
std::optional<engine::Recipe> recipeOf(std::string_view header) {
  auto text = textfmt::FromBase64(header);
  if (!text) return std::nullopt;
  engine::Recipe recipe;
  auto j = jsonform::parse(*text);
  if (!j || !j->is_object() || !jsonform::fromValue(*j, recipe)) return std::nullopt;
  return recipe;
}

// A spooled body stops while this much room is left on the project's disk,
// asked each time this much more has come.
constexpr uint64_t kFreeMargin = uint64_t(512) << 20;
constexpr int64_t kFreeCheckEvery = int64_t(64) << 20;

bool roomLeft(const std::string& folder) {
  struct statvfs fsInfo {};
  if (::statvfs(folder.c_str(), &fsInfo) != 0) return true;
  return uint64_t(fsInfo.f_bavail) * fsInfo.f_frsize >= kFreeMargin;
}

// A nameless file in the folder; where its file system has none, a named
// one removed at once.
errs::Result<osproc::Fd> spoolIn(const std::string& folder) {
  osproc::Fd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return errs::Error::System("make a file in", folder,
                               std::error_code(errno, std::generic_category()));
  std::string name = folder + "/.spool-XXXXXX";
  fd = osproc::Fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd)
    return errs::Error::System("make a file in", folder,
                               std::error_code(errno, std::generic_category()));
  ::unlink(name.c_str());
  return fd;
}

std::string firstLine(const std::string& text) {
  std::string trimmed = textfmt::TrimSpace(text);
  return trimmed.substr(0, trimmed.find('\n'));
}

}  // namespace

void GenerateMedia(const server::Server& s, server::Response& res, server::Request& req) {
  auto e = s.Engine();
  if (!e) return server::Fail(res, 409, "no project is open");
  std::map<std::string, std::string> params;
  for (const char* key : {"kind", "w", "h", "pix", "fps", "rate", "channels", "format"})
    if (std::string v = req.Query(key); !v.empty()) params[key] = v;
  auto made = project::GeneratedArgs(params);
  if (!made) return server::Fail(res, 400, made.error().message());
  const std::string kind = params["kind"];

  const std::string folder = e->Dir() + "/" + kGeneratedFolder;
  if (auto st = safefile::MakeDirs(folder, 0755); !st)
    return server::Fail(res, 500, st.error().message());

  // A body sent as a stream (raw bytes can be far more than the cap) is
  // spooled into a nameless file beside the media, never held whole.
  osproc::Fd spool;
  int64_t n = 0;
  if (req.ReadSome) {
    auto spooled = spoolIn(folder);
    if (!spooled) return server::Fail(res, 500, spooled.error().message());
    spool = std::move(*spooled);
    std::vector<char> buf(1 << 20);
    for (;;) {
      auto got = req.ReadSome(buf.data(), buf.size());
      if (!got) return server::Fail(res, 400, got.error().message());
      if (*got == 0) break;
      n += static_cast<int64_t>(*got);
      // A still is one picture: more is refused as it comes, not after.
      if (kind == "image" && n > made->unit) break;
      if (!WriteAll(spool.get(), buf.data(), *got))
        return server::Fail(res, 500,
                            errs::Error::System("write", "the spooled body",
                                                std::error_code(errno, std::generic_category()))
                                .message());
      if (n % kFreeCheckEvery < int64_t(*got) && !roomLeft(folder))
        return server::Fail(res, 507,
                            fmt::format("the media would fill the project's disk: fewer than {} "
                                        "MiB are left beside it",
                                        kFreeMargin >> 20));
    }
    ::lseek(spool.get(), 0, SEEK_SET);
  } else {
    n = static_cast<int64_t>(req.msg.body().size());
  }
  // The whole body counts: FFmpeg stops reading after one picture.
  if (n == 0 || n % made->unit != 0 || (kind == "image" && n != made->unit))
    return server::Fail(
        res, 400,
        fmt::format("{} bytes is not a whole number of frames or samples of {} bytes", n,
                    made->unit));

  const std::string name = fileName(req.Query("name"), kind);
  auto reserved = reserve(folder, name, made->ext, 1);
  if (!reserved) return server::Fail(res, 500, reserved.error().message());
  const std::string part = reserved->first + ".part";
  struct Cleanup {
    std::string path;
    ~Cleanup() { ::unlink(path.c_str()); }
  } cleanup{part};

  std::vector<std::string> args = std::move(made->args);
  args.push_back("file:" + part);
  project::Fed fed = [&] {
    server::HangUpWatch watch(req);
    if (spool) return project::FFFedFrom(watch.Token(), std::move(args), spool.get());
    return project::FFFed(watch.Token(), std::move(args), req.msg.body());
  }();
  spool = osproc::Fd();
  if (!fed.status) {
    std::string why = firstLine(fed.report);
    if (why.empty()) why = fed.status.error().message();
    return server::Fail(res, 400, "the media could not be made: " + why);
  }
  auto path = publish(part, folder, name, made->ext, reserved->second);
  if (!path) return server::Fail(res, 500, path.error().message());

  std::optional<engine::Recipe> recipe = recipeOf(req.Header("X-Tulvo-Recipe"));
  // A generator's run knows the recipe of all it makes.
  const std::string_view token = req.Header("X-Tulvo-Script");
  // Media a script makes keep the script's code, unless their recipe has some.
  if (!token.empty())
    if (auto live = server::Scripts().Find(token)) {
      if (!recipe && live->Recipe) recipe = live->Recipe;
      if ((!recipe || recipe->code.empty()) && !live->Code.empty()) {
        if (!recipe) recipe.emplace();
        recipe->code = live->Code;
      }
    }
  Imports& imports = ImportsOf(s);
  std::shared_ptr<Import> imp;
  Made answer{.count = n / made->unit, .path = *path};
  {
    std::lock_guard lock(imports.Mu);
    imp = imports.QueueFile(e, *path, generatedBin);
    imp->recipe = recipe;
    answer.import = *imp;
  }
  // Media a script makes are its own, noted for clean-up when an agent's
  // run started it; the page's go with the proposal they were made for.
  std::optional<LiveScript> script;
  if (!token.empty() && LiveScripts()) script = LiveScripts()(token);
  if (script) {
    NoteMade(s, script->Run, "media", answer.import.id, fs::path(*path).filename().string());
    // The run drops it unless what the script did is kept.
    if (auto live = server::Scripts().Find(token)) live->Remember(answer.import.id, *path);
  } else if (std::string proposal = req.Query("proposal"); !proposal.empty())
    e->AddMedia(proposal, {answer.import.id});
  imports.Emit(imp);
  if (answer.import.status == "queued") imports.Queue.Send(imp);
  server::WriteJSON(res, answer);
}

void GeneratedModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("POST /api/media/generate",
             server::need(s, [s](server::Response& res, server::Request& req) {
               GenerateMedia(s, res, req);
             }));
}

}  // namespace tulvo::projects
