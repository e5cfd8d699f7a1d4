/*
 * Turns paths into plug-in records. find_plugins gathers candidates by name, runs add_module on
 * each in a child process first, and repeats it in this process only if the child came through.
 * add_module loads the module and appends a record for each effect class it keeps, and describe
 * opens an instance for a moment to learn its parameters and latency. Modules that can't be
 * loaded, or that fail in the child, get a record holding the error text instead.
 */
#include "vst/src/host/scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "internal/helperside/helperside.h"
#include "vst/src/host/modules.h"
#include "vst/src/host/plugin_list.h"

namespace tulvo::vst {

using namespace vst3;

namespace {

// How long one module may take to load and describe its plug-ins.
constexpr std::chrono::seconds kScanStepLimit{30};

// stat follows symbolic links, so a link to a bundle counts as a folder and a dangling link as
// nothing. folder is set only when the result is true.
bool exists(const std::string& path, bool& folder) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  folder = S_ISDIR(st.st_mode);
  return true;
}

bool is_folder(const std::string& path) {
  bool folder = false;
  return exists(path, folder) && folder;
}

// Each step runs only while the error is still empty, because in.processor may be used only after
// a successful open. close_instance runs in either case.
void describe(PluginInfo& record) {
  Instance in;
  record.error = open_instance(record, in);
  BusLayout layout;
  if (record.error.empty()) record.error = setup_buses(in, layout);
  if (record.error.empty() && in.processor->canProcessSampleSize(kSample32) != kResultOk)
    record.error = "it doesn't take 32-bit float sound";
  if (record.error.empty()) {
    list_params(record, in);
    // Asked before any sample rate has been set; render_open asks again for itself once the
    // instance is active.
    record.latency = static_cast<std::int32_t>(in.processor->getLatencySamples());
  }
  close_instance(in);
}

void add_module(const std::string& path) {
  auto& list = plugin_list();
  const Module& m = load_module(path);
  // Without a factory there is no class id to build an id from, so the path takes its place and
  // the file name serves as the name.
  if (!m.factory) {
    auto record = std::make_unique<PluginInfo>();
    record->id = "vst3:" + path;
    auto slash = path.rfind('/');
    record->name = slash == std::string::npos ? path : path.substr(slash + 1);
    record->file = path;
    record->error = m.error;
    list.push_back(std::move(record));
    return;
  }
  PFactoryInfo factoryInfo{};
  m.factory->getFactoryInfo(&factoryInfo);
  IPluginFactory2* second = nullptr;
  void* obj = nullptr;
  // Factories without this interface leave second null, and their records keep an empty group and
  // version. On success the reference is released after the loop.
  if (m.factory->queryInterface(kIPluginFactory2Iid.data(), &obj) == kResultOk)
    second = static_cast<IPluginFactory2*>(obj);
  int32 classes = m.factory->countClasses();
  for (int32 i = 0; i < classes; ++i) {
    PClassInfo info{};
    if (m.factory->getClassInfo(i, &info) != kResultOk) continue;
    // The bounded length guards against a category that fills its field without a closing zero.
    if (std::string(info.category, ::strnlen(info.category, sizeof info.category)) !=
        kVstAudioEffectClass)
      continue;
    auto record = std::make_unique<PluginInfo>();
    std::memcpy(record->cid.data(), info.cid, 16);
    record->id = plugin_id(info.cid);
    record->name = trimmed_text(info.name, sizeof info.name);
    record->vendor = trimmed_text(factoryInfo.vendor, sizeof factoryInfo.vendor);
    record->file = path;
    if (second) {
      PClassInfo2 info2{};
      if (second->getClassInfo2(i, &info2) == kResultOk) {
        record->group = trimmed_text(info2.subCategories, sizeof info2.subCategories);
        record->version = trimmed_text(info2.version, sizeof info2.version);
        // The factory's vendor stays unless the class names one of its own.
        if (info2.vendor[0] != 0) record->vendor = trimmed_text(info2.vendor, sizeof info2.vendor);
      }
    }
    const std::string& g = record->group;
    // Leaves out pure instruments before an instance is made: a group of "Instrument|Synth" is
    // skipped, "Fx|Instrument" is kept. An empty group is kept as well.
    if (g.find("Instrument") != std::string::npos && g.find("Fx") == std::string::npos) continue;
    // The record is appended even when describe fails, and then carries the error.
    describe(*record);
    list.push_back(std::move(record));
  }
  if (second) second->release();
}

}  // namespace

// At least one character must stand before the extension, so "/.vst3" is no plug-in. A path that
// doesn't exist still counts, which lets the load attempt report it. A folder counts only with a
// Contents folder inside; otherwise walk_folder can enter it like any other.
bool looks_like_plugin(const std::string& path) {
  if (path.size() < 6 || !path.ends_with(".vst3") || path[path.size() - 6] == '/') return false;
  bool folder = false;
  if (!exists(path, folder) || !folder) return true;
  return is_folder(path + "/Contents");
}

// depth is the number of further levels that may be entered, so 3 reaches files three folders
// below the start. A candidate is not entered, and a folder that can't be opened adds nothing.
void walk_folder(const std::string& folder, int depth, std::vector<std::string>& candidates) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
  }
  // readdir gives no fixed order; sorting makes the list the same on each scan.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string p = folder + "/" + name;
    if (looks_like_plugin(p))
      candidates.push_back(p);
    else if (depth > 0 && is_folder(p))
      walk_folder(p, depth - 1, candidates);
  }
}

void find_plugins(const std::vector<std::string>& paths) {
  std::vector<std::string> candidates;
  for (const std::string& path : paths) {
    if (looks_like_plugin(path))
      candidates.push_back(path);
    else if (is_folder(path))
      walk_folder(path, 3, candidates);
  }
  for (const std::string& c : candidates) {
    // Compares files, not ids: a path that has left a record, even a failed one, is not tried
    // again in this process. As the list grows inside this loop, a path found twice in one call is
    // skipped the second time.
    bool listed = std::any_of(plugin_list().begin(), plugin_list().end(),
                              [&](const auto& p) { return p->file == c; });
    if (listed) continue;
    // Loaded and described first in a child: a module that crashes or
    // hangs there costs only its own record, not the whole scan.
    const std::string why = helperside::Why(
        helperside::InChild([&] { add_module(c); }, kScanStepLimit), kScanStepLimit);
    if (why.empty()) {
      // What the child appended went into its own copy of the list, so the work is done again
      // here.
      add_module(c);
      continue;
    }
    std::fprintf(stderr, "tulvo-vst: %s: %s\n", c.c_str(), why.c_str());
    auto record = std::make_unique<PluginInfo>();
    record->id = "vst3:" + c;
    record->name = helperside::BundleName(c, ".vst3");
    record->file = c;
    record->error = why;
    plugin_list().push_back(std::move(record));
  }
}

std::string trimmed_text(const char* field, std::size_t max) {
  std::size_t n = 0;
  while (n < max && field[n]) ++n;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(field, n);
}

std::string plugin_id(const int8* cid) {
  auto w = uid_words(cid);
  // Room for 32 hex digits and the closing zero.
  char hex[40];
  std::snprintf(hex, sizeof hex, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
  return std::string("vst3:") + hex;
}

}  // namespace tulvo::vst
