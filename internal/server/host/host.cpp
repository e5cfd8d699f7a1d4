/*
 * Holds the state that requests work on: the registry of open projects, the lookups by id, name or
 * path, and two small primitives that threads wait on. A Server joins the host to a project that
 * may be missing or have no engine loaded, and several of its methods have a fallback for that.
 * The registry, the window counts and the primitives each change their state under a mutex.
 */
#include "internal/server/host/host.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "internal/engine/session/engine.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace fs = std::filesystem;

void gate::Take() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return free_ > 0; });
  --free_;
}

bool gate::TakeUnless(std::stop_token stop) {
  std::unique_lock lock(mu_);
  // False means that a stop was requested while nothing was free, and then nothing is taken. A
  // free slot is taken even after the request.
  if (!cv_.wait(lock, stop, [&] { return free_ > 0; })) return false;
  --free_;
  return true;
}

void gate::Give() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  cv_.notify_one();
}

void Poke::Send() {
  {
    std::lock_guard lock(mu_);
    // A flag and not a count: several Sends before a Wait wake it once, and a Send with nobody
    // waiting is kept for the next Wait.
    pending_ = true;
  }
  cv_.notify_one();
}

bool Poke::Wait(std::chrono::steady_clock::duration d) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, d, [&] { return pending_; })) return false;
  pending_ = false;
  return true;
}

std::shared_ptr<engine::Engine> Server::Engine() const {
  if (!proj) return nullptr;
  // The returned pointer keeps this engine alive even if the project's is replaced meanwhile. Two
  // calls may give different engines, so take it once per task.
  return proj->Eng.load();
}

std::string Server::Dir() const {
  if (auto e = Engine()) return e->Dir();
  if (proj && !proj->Where.empty()) return proj->Where;
  return (fs::path(host->App) / "no-project").string();
}

std::string Server::File(std::string_view url) const {
  if (url.empty()) return {};
  fs::path p{std::string(url)};
  if (p.is_absolute()) return std::string(url);
  // A source's URL comes from the project file; one that climbs out of the
  // folder must not reach other files.
  fs::path rel = p.lexically_normal();
  // Normalising moves any climb to the front: "a/../../b" becomes "../b" and is refused, while
  // "a/../b" becomes "b" and stays in the folder.
  if (rel.empty() || *rel.begin() == "..") return {};
  return (fs::path(Dir()) / rel).string();
}

std::string Server::SelfURL() const {
  std::string_view a = host->Addr;
  if (a.starts_with(":") || a.starts_with("0.0.0.0:"))
    return "http://127.0.0.1:" + std::string(a.substr(a.rfind(':') + 1));
  return "http://" + std::string(a);
}

std::string Server::CurrentTimeline() const {
  auto e = Engine();
  if (!e) return {};
  // The remembered timeline may be gone, so its id counts only while the engine still finds it.
  if (auto cur = proj->Cur.load(); cur && !cur->empty() && e->Get(*cur)) return *cur;
  auto all = e->Timelines();
  return all.empty() ? std::string() : all.front()->id;
}

std::function<void()> Server::HoldWaking() const {
  // waking stays locked until the returned function is called, and the project must live until
  // then.
  proj->waking.lock();
  Proj* p = proj;
  return [p] { p->waking.unlock(); };
}

std::function<void()> Server::ShownIn(const std::string& window) const {
  Proj* p = proj;
  {
    std::lock_guard lock(p->wmu);
    // A count, because one window may show the project more than once: after two calls, the first
    // release leaves 1 and the second erases the label.
    ++p->wins[window];
  }
  return [p, window] {
    std::lock_guard lock(p->wmu);
    auto it = p->wins.find(window);
    if (it != p->wins.end() && --it->second < 1) p->wins.erase(it);
  };
}

std::vector<std::string> Server::Windows() const {
  std::lock_guard lock(proj->wmu);
  std::vector<std::string> out;
  for (auto& [label, n] : proj->wins) out.push_back(label);
  return out;
}

void openProjects::Start() {
  std::lock_guard lock(mu_);
  // An empty registry differs from one that hasn't started, and Started tells them apart.
  if (!open_) open_.emplace();
}

bool openProjects::Started() {
  std::lock_guard lock(mu_);
  return open_.has_value();
}

void openProjects::Add(std::shared_ptr<Proj> p) {
  std::lock_guard lock(mu_);
  if (!open_) open_.emplace();
  // An added project becomes the shown one. The id is copied first, as p is null after the move.
  last_ = p->Id;
  (*open_)[p->Id] = std::move(p);
}

bool openProjects::Remove(const Proj& p) {
  std::lock_guard lock(mu_);
  if (!open_) return false;
  auto it = open_->find(p.Id);
  // The id may meanwhile belong to another Proj; comparing addresses keeps that one from being
  // removed instead.
  if (it == open_->end() || it->second.get() != &p) return false;
  open_->erase(it);
  if (last_ == p.Id) last_.clear();
  return true;
}

void openProjects::Show(const std::string& id) {
  std::lock_guard lock(mu_);
  // The id isn't checked here; Shown answers null while no open project has it.
  last_ = id;
}

std::shared_ptr<Proj> openProjects::Shown() {
  std::lock_guard lock(mu_);
  if (last_.empty() || !open_) return nullptr;
  auto it = open_->find(last_);
  return it == open_->end() ? nullptr : it->second;
}

bool openProjects::Taken(const std::string& id) {
  std::lock_guard lock(mu_);
  return open_ && open_->count(id);
}

std::shared_ptr<Proj> openProjects::Get(const std::string& id) {
  std::lock_guard lock(mu_);
  if (!open_) return nullptr;
  auto it = open_->find(id);
  return it == open_->end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Proj>> openProjects::All() {
  std::lock_guard lock(mu_);
  // Copies of the pointers let the caller walk the list without the lock, and keep the projects
  // alive if they are removed meanwhile.
  std::vector<std::shared_ptr<Proj>> out;
  if (open_)
    for (auto& [id, p] : *open_) out.push_back(p);
  return out;
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::vector<std::shared_ptr<Proj>> ListProjects(Host& h) {
  auto all = h.Reg.All();
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a->Opened < b->Opened; });
  return all;
}

std::shared_ptr<Proj> ByID(Host& h, const std::string& id) { return h.Reg.Get(id); }

namespace {

std::string folded(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The path with "." and ".." resolved and no trailing separator.
std::string cleaned(const std::string& path) {
  // "/a/b/../" normalises to "/a/", so the slash is still to be cut; the size check leaves "/"
  // whole.
  std::string s = fs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// An id wins over a name, and a key that isn't an absolute path is compared as a name, ignoring
// case.
std::shared_ptr<Proj> Find(Host& h, const std::string& key) {
  if (key.empty()) return nullptr;
  if (auto p = ByID(h, key)) return p;
  if (!fs::path(key).is_absolute()) {
    std::shared_ptr<Proj> found;
    int n = 0;
    for (auto& p : ListProjects(h))
      if (folded(Name(*p)) == folded(key)) {
        found = p;
        ++n;
      }
    // A name that two projects share finds neither, rather than picking one.
    return n == 1 ? found : nullptr;
  }
  // "/work/a/" and "/work/a/project.tulvo" both become "/work/a". The comparison is by text, so
  // Where must be in the same cleaned form.
  fs::path want = cleaned(key);
  if (want.filename() == "project.tulvo") want = want.parent_path();
  for (auto& p : ListProjects(h))
    if (p->Where == want.string()) return p;
  return nullptr;
}

std::string Name(const Proj& p) {
  if (auto e = p.Eng.load()) return e->Project()->name;
  return fs::path(p.Where).filename().string();
}

std::string AbsPath(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  auto abs = fs::absolute(path, ec);
  return ec ? path : abs.string();
}

errs::Result<std::shared_ptr<const engine::Timeline>> MakeTimeline(const Server& s,
                                                                   const std::string& name,
                                                                   const std::string& from,
                                                                   int64_t width, int64_t height,
                                                                   double fps) {
  const std::string n = textfmt::TrimSpace(name);
  if (n.empty()) return errs::Error(errs::Kind::invalid, "a timeline needs a name");
  // Zero passes, for the sides as for fps, and goes to the engine as given. The test is != 0
  // because -1 % 2 is -1 in C++.
  auto badSide = [](int64_t v) { return v % 2 != 0 || v < 0 || v > 16384; };
  if (badSide(width) || badSide(height) || fps < 0 || fps > 240)
    return errs::Error(
        errs::Kind::invalid,
        "a frame is up to 16384 pixels each way, in even numbers, at up to 240 frames a second");
  return s.Engine()->NewTimelineAs(n, from, width, height, fps);
}

// Each byte gives two hex digits, so 16 bytes make 32 characters.
std::string NewSecret(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), int(b.size())) != 1) std::abort();  // no secure randomness: no safe token
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

}  // namespace tulvo::server
