// The scan: finds plug-in libraries among folders and files, loads each
// library once per process, and lets every image-effect plug-in in it load
// and describe itself.
#include "ofx/src/host/plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "internal/helperside/helperside.h"
#include "ofx/src/host/describe.h"
#include "ofx/src/host/entry.h"
#include "ofx/src/host/host.h"

namespace tulvo::ofx {

OfxStatus send(const PluginRecord& record, const char* action, const void* handle, PropSet* in,
               PropSet* out) {
  if (!record.plugin->mainEntry) return kOfxStatFailed;
  return record.plugin->mainEntry(action, handle, in ? propHandle(in) : nullptr,
                                  out ? propHandle(out) : nullptr);
}

char* heapText(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) std::abort();
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void freeText(char* text) { std::free(text); }

namespace {

// How long one library may take to load and describe its plug-ins.
constexpr std::chrono::seconds scanStepLimit{30};

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Bundles in the folder and up to depth folders below it; plain library
// files met on the way are not taken.
void walkFolder(const std::string& folder, int depth, std::vector<std::string>& found) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    // The scan still answers; the log says why this folder gave nothing.
    std::fprintf(stderr, "ofx scan: the folder %s can't be read: %s\n", folder.c_str(),
                 std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string full = folder + "/" + name;
    if (name.size() >= 12 && endsWith(name, ".ofx.bundle")) {
      found.push_back(full + "/Contents/Linux-x86-64/" + name.substr(0, name.size() - 7));
      continue;
    }
    struct stat st;
    if (depth > 0 && stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      walkFolder(full, depth - 1, found);
  }
}

// The library's handle, loading it the first time its path is met; null
// when it won't load, with why in loadError.
void* loadLibrary(const std::string& path, std::string& loadError) {
  auto known = modules.find(path);
  if (known != modules.end()) return known->second;
  // A name without a folder is a file here, not one for the loader to
  // look for in the system's library folders.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = nullptr;
  // A FIFO or a device would hold the loader for ever.
  loadError = helperside::NotAFile(file);
  if (loadError.empty()) {
    handle = dlopen(file.c_str(), RTLD_NOW);
    if (!handle) {
      const char* why = dlerror();
      loadError = "it could not be loaded: " + std::string(why ? why : "the loader gave no reason");
      std::fprintf(stderr, "ofx scan: %s\n", loadError.c_str());
    }
  }
  modules.emplace(path, handle);
  return handle;
}

bool succeeded(OfxStatus s) { return s == kOfxStatOK || s == kOfxStatReplyDefault; }

void examine(OfxPlugin* plugin, const std::string& file) {
  if (!plugin || !plugin->pluginApi ||
      std::strcmp(plugin->pluginApi, kOfxImageEffectPluginApi) != 0 ||
      plugin->apiVersion != kOfxImageEffectPluginApiVersion)
    return;
  auto record = std::make_unique<PluginRecord>();
  PluginRecord& r = *record;
  r.id = plugin->pluginIdentifier ? plugin->pluginIdentifier : "";
  r.versionMajor = plugin->pluginVersionMajor;
  r.versionMinor = plugin->pluginVersionMinor;
  r.plugin = plugin;
  r.file = file;
  if (plugin->setHost) plugin->setHost(&ofxHost);
  r.pluginDescriptor = newEffect();
  Effect& described = *r.pluginDescriptor;
  described.setString(kOfxPropType, kOfxTypeImageEffect);
  described.setStrings(kOfxImageEffectPropSupportedContexts, {});
  described.setStrings(kOfxImageEffectPropSupportedPixelDepths, {});
  [&] {
    if (!succeeded(send(r, kOfxActionLoad, nullptr))) {
      r.error = "it would not load";
      return;
    }
    if (!succeeded(send(r, kOfxActionDescribe, effectHandle(&described)))) {
      r.error = "it would not describe itself";
      return;
    }
    r.label = described.stringOr(kOfxPropLabel, r.id);
    r.group = described.stringOr(kOfxImageEffectPluginPropGrouping, "");
    bool filter = false, general = false;
    if (const Property* contexts = described.find(kOfxImageEffectPropSupportedContexts);
        contexts && contexts->type == 's')
      for (const std::string& c : contexts->strings) {
        filter |= c == kOfxImageEffectContextFilter;
        general |= c == kOfxImageEffectContextGeneral;
      }
    if (!filter && !general) {
      r.error = "it isn't a filter (it makes or mixes pictures)";
      return;
    }
    if (const Property* depths = described.find(kOfxImageEffectPropSupportedPixelDepths);
        depths && depths->dimension() > 0 &&
        (depths->type != 's' || std::find(depths->strings.begin(), depths->strings.end(),
                                          kOfxBitDepthFloat) == depths->strings.end())) {
      r.error = "it doesn't take 32-bit float pictures";
      return;
    }
    r.context = filter ? kOfxImageEffectContextFilter : kOfxImageEffectContextGeneral;
    r.descriptor = newEffect();
    r.descriptor->props = described.props;
    PropSet inArgs;
    inArgs.setString(kOfxImageEffectPropContext, r.context);
    if (!succeeded(send(r, kOfxImageEffectActionDescribeInContext, effectHandle(r.descriptor.get()),
                        &inArgs))) {
      r.error = "it would not describe itself as a filter";
      return;
    }
    if (!r.descriptor->findClip(kOfxImageEffectSimpleSourceClipName) ||
        !r.descriptor->findClip(kOfxImageEffectOutputClipName))
      r.error = "it has no source and output";
  }();
  plugins.push_back(std::move(record));
}

// Lets every image-effect plug-in of a library load and describe itself.
void examineLibrary(const std::string& file) {
  std::string loadError;
  void* library = loadLibrary(file, loadError);
  if (!library) return;
  auto setHost = reinterpret_cast<OfxSetHostFn>(dlsym(library, "OfxSetHost"));
  auto count = reinterpret_cast<OfxGetNumberOfPluginsFn>(dlsym(library, "OfxGetNumberOfPlugins"));
  auto get = reinterpret_cast<OfxGetPluginFn>(dlsym(library, "OfxGetPlugin"));
  if (setHost) setHost(&ofxHost);
  if (!count || !get) return;
  for (int i = 0, n = count(); i < n; ++i) examine(get(i), file);
}

}  // namespace

char* scanPlugins(const char* folderText) {
  initHost();
  std::string_view text = folderText ? folderText : "";
  std::vector<std::string> candidates;
  for (size_t start = 0; start <= text.size();) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string line(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line.size() >= 5 && endsWith(line, ".ofx"))
      candidates.push_back(line);
    else
      walkFolder(line, 3, candidates);
  }
  for (const std::string& file : candidates) {
    if (std::any_of(plugins.begin(), plugins.end(), [&](const auto& r) { return r->file == file; }))
      continue;
    std::string loadError;
    if (!modules.count(file)) {
      // Loaded and described first in a child: a library that crashes or
      // hangs there costs only its own record, not the whole scan.
      loadError = helperside::NotAFile(file);
      if (loadError.empty())
        loadError = helperside::Why(
            helperside::InChild([&] { examineLibrary(file); }, scanStepLimit), scanStepLimit);
      if (!loadError.empty()) modules.emplace(file, nullptr);
    }
    if (loadError.empty() && loadLibrary(file, loadError)) {
      examineLibrary(file);
      continue;
    }
    auto failed = std::make_unique<PluginRecord>();
    failed->file = file;
    failed->label = helperside::BundleName(file, ".ofx.bundle");
    failed->error = loadError.empty() ? "it could not be loaded" : loadError;
    std::fprintf(stderr, "ofx scan: %s: %s\n", file.c_str(), failed->error.c_str());
    plugins.push_back(std::move(failed));
  }
  std::string answer = "[";
  for (size_t i = 0; i < plugins.size(); ++i) {
    if (i) answer += ',';
    answer += describePlugin(*plugins[i]);
  }
  answer += "]";
  return heapText(answer.data(), answer.size());
}

}  // namespace tulvo::ofx
