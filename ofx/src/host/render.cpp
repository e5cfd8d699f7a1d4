// One picture through one plug-in, with the plug-in's instance kept alive
// between renders of one size.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "ofx/src/host/entry.h"
#include "ofx/src/host/host.h"
#include "ofx/src/host/plugins.h"
#include "ofx/src/host/small_suites.h"

namespace tulvo::ofx {
namespace {

char* answer(const std::string& text) { return heapText(text.data(), text.size()); }

void endInstance(PluginRecord& r) {
  if (r.sequenceBegun)
    send(r, kOfxImageEffectActionEndSequenceRender, effectHandle(r.instance.get()));
  send(r, kOfxActionDestroyInstance, effectHandle(r.instance.get()));
  r.instance.reset();
  r.sequenceBegun = false;
}

// The instance's project size, frame rate and region of definition for a
// picture of width × height drawn at the setting's scale.
struct Placed {
  std::vector<double> project, rate, region;
};

Placed placedOf(int32_t width, int32_t height, const RenderSetting& s) {
  const double pw = s.projectWidth > 0 ? s.projectWidth : width;
  const double ph = s.projectHeight > 0 ? s.projectHeight : height;
  const double sx = s.scaleX > 0 ? s.scaleX : 1, sy = s.scaleY > 0 ? s.scaleY : 1;
  return {{pw, ph}, {s.fps > 0 ? s.fps : 24}, {0, 0, width / sx, height / sy}};
}

// Whether the live instance was made for this picture and setting.
bool madeFor(const Effect& e, const Placed& placed) {
  const Property* project = e.find(kOfxImageEffectPropProjectSize);
  const Property* rate = e.find(kOfxImageEffectPropFrameRate);
  const Clip* source = e.findClip(kOfxImageEffectSimpleSourceClipName);
  const Property* region = source ? source->find(kOfxImagePropRegionOfDefinition) : nullptr;
  return project && rate && region && project->doubles == placed.project &&
         rate->doubles == placed.rate && region->doubles == placed.region;
}

bool startInstance(PluginRecord& r, int32_t width, int32_t height, const Placed& placed) {
  auto instance = newEffect();
  Effect& e = *instance;
  e.props = r.descriptor->props;
  e.setString(kOfxPropType, kOfxTypeImageEffectInstance);
  e.setString(kOfxImageEffectPropContext, r.context);
  e.setInts(kOfxPropIsInteractive, {0});
  e.setDoubles(kOfxImageEffectPropProjectSize, placed.project);
  e.setDoubles(kOfxImageEffectPropProjectExtent, placed.project);
  e.setDoubles(kOfxImageEffectPropProjectOffset, {0, 0});
  e.setDoubles(kOfxImageEffectPropPixelAspectRatio, {1});
  e.setDoubles(kOfxImageEffectInstancePropEffectDuration, {1000000});
  e.setDoubles(kOfxImageEffectPropFrameRate, placed.rate);
  e.setString(kOfxImageEffectPropPreMultiplication, kOfxImageAlphaPremultiplied);
  for (const auto& defined : r.descriptor->params.params) {
    auto p = std::make_unique<Param>();
    p->props = defined->props;
    p->type = defined->type;
    p->name = defined->name;
    resetToDefault(*p);
    e.params.params.push_back(std::move(p));
  }
  for (const auto& [name, defined] : r.descriptor->clips) {
    auto c = std::make_unique<Clip>();
    c->props = defined->props;
    c->name = name;
    c->setString(kOfxImageEffectPropComponents, kOfxImageComponentRGBA);
    c->setString(kOfxImageClipPropUnmappedComponents, kOfxImageComponentRGBA);
    c->setString(kOfxImageEffectPropPixelDepth, kOfxBitDepthFloat);
    c->setString(kOfxImageClipPropUnmappedPixelDepth, kOfxBitDepthFloat);
    c->setString(kOfxImageEffectPropPreMultiplication, kOfxImageAlphaPremultiplied);
    c->setDoubles(kOfxImagePropPixelAspectRatio, {1});
    c->setDoubles(kOfxImageEffectPropFrameRate, placed.rate);
    c->setDoubles(kOfxImageEffectPropUnmappedFrameRate, placed.rate);
    c->setDoubles(kOfxImageEffectPropFrameRange, {0, 1000000});
    c->setDoubles(kOfxImageEffectPropUnmappedFrameRange, {0, 1000000});
    c->setString(kOfxImageClipPropFieldOrder, kOfxFieldNone);
    bool connected =
        name == kOfxImageEffectSimpleSourceClipName || name == kOfxImageEffectOutputClipName;
    c->setInts(kOfxImageClipPropConnected, {connected ? 1 : 0});
    c->setInts(kOfxImageClipPropContinuousSamples, {0});
    c->setDoubles(kOfxImagePropRegionOfDefinition, placed.region);
    c->width = width;
    c->height = height;
    e.clips.emplace(name, std::move(c));
  }
  r.instance = std::move(instance);
  r.instanceWidth = width;
  r.instanceHeight = height;
  OfxStatus s = send(r, kOfxActionCreateInstance, effectHandle(r.instance.get()));
  if (s == kOfxStatOK || s == kOfxStatReplyDefault) return true;
  r.instance.reset();
  return false;
}

// Rows of width × 16 bytes, the first row of from landing last in to.
void copyFlipped(const float* from, float* to, int32_t width, int32_t height) {
  size_t row = size_t(width) * 4;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(to + size_t(height - 1 - y) * row, from + size_t(y) * row, row * sizeof(float));
}

// A picture between two pages no one may touch, ending where the second
// begins: a plug-in that writes past either end faults inside its call
// instead of corrupting the host. Its pages come zeroed from the system, so
// an output never written reads as transparent black.
struct GuardedPicture {
  explicit GuardedPicture(size_t bytes) : bytes(bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    inner = (bytes + page - 1) / page * page;
    mapped = inner + 2 * page;
    void* map = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    base = static_cast<char*>(map);
    if (mprotect(base + page, inner, PROT_READ | PROT_WRITE) != 0) {
      munmap(base, mapped);
      throw std::bad_alloc();
    }
    data = reinterpret_cast<float*>(base + page + inner - bytes);
  }
  ~GuardedPicture() { munmap(base, mapped); }
  GuardedPicture(const GuardedPicture&) = delete;
  GuardedPicture& operator=(const GuardedPicture&) = delete;
  // Whether addr lies in one of the two guard pages.
  bool guards(const void* addr) const {
    const char* at = static_cast<const char*>(addr);
    const size_t page = (mapped - inner) / 2;
    return (at >= base && at < base + page) || (at >= base + page + inner && at < base + mapped);
  }
  size_t bytes, inner = 0, mapped = 0;
  char* base = nullptr;
  float* data = nullptr;
};

// The source buffer is written whole before a plug-in sees it, so one kept
// from the last render of the same size serves without being cleared.
GuardedPicture& sourceBuffer(size_t bytes) {
  static std::unique_ptr<GuardedPicture> kept;
  if (!kept || kept->bytes != bytes) {
    kept.reset();
    kept = std::make_unique<GuardedPicture>(bytes);
  }
  return *kept;
}

// The pictures of the render under way, for the fault handler; the handler
// reads them only while a plug-in's call runs.
std::atomic<const GuardedPicture*> guardedSource{nullptr}, guardedOutput{nullptr};
std::atomic<PictureFault> faultReport{nullptr};
struct sigaction earlierSegv, earlierBus;

void onFault(int sig, siginfo_t* info, void* context) {
  const GuardedPicture* in = guardedSource.load();
  const GuardedPicture* out = guardedOutput.load();
  if ((in && in->guards(info->si_addr)) || (out && out->guards(info->si_addr))) {
    if (PictureFault report = faultReport.load()) report();
    _exit(70);
  }
  // Not ours: as the fault would have been handled without this handler.
  const struct sigaction& earlier = sig == SIGSEGV ? earlierSegv : earlierBus;
  if (earlier.sa_flags & SA_SIGINFO && earlier.sa_sigaction) {
    earlier.sa_sigaction(sig, info, context);
    return;
  }
  if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN && earlier.sa_handler) {
    earlier.sa_handler(sig);
    return;
  }
  signal(sig, SIG_DFL);
}

void watchFaults() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction act {};
    act.sa_sigaction = onFault;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    sigaction(SIGSEGV, &act, &earlierSegv);
    sigaction(SIGBUS, &act, &earlierBus);
  });
}

// Marks the pictures as those of the call under way until it ends.
struct Guarding {
  Guarding(const GuardedPicture& in, const GuardedPicture& out) {
    guardedSource = &in;
    guardedOutput = &out;
  }
  ~Guarding() { guardedSource = guardedOutput = nullptr; }
};

}  // namespace

void onPictureFault(PictureFault report) { faultReport = report; }

char* renderPlugin(const char* idText, const char* paramText, int32_t width, int32_t height,
                   const float* input, float* output, double time, const RenderSetting& setting) {
  initHost();
  std::string id = idText ? idText : "";
  PluginRecord* record = nullptr;
  for (const auto& r : plugins)
    if (r->id == id && r->error.empty()) {
      record = r.get();
      break;
    }
  if (!record) return answer("no such plug-in, or it can't be used");
  PluginRecord& r = *record;
  const Placed placed = placedOf(width, height, setting);
  // A new rate, project or scale is told as a new instance, as a new size is.
  if (r.instance &&
      (r.instanceWidth != width || r.instanceHeight != height || !madeFor(*r.instance, placed)))
    endInstance(r);
  if (!r.instance && !startInstance(r, width, height, placed)) return answer("it would not start");
  const double scaleX = setting.scaleX > 0 ? setting.scaleX : 1;
  const double scaleY = setting.scaleY > 0 ? setting.scaleY : 1;
  Effect& e = *r.instance;
  for (const auto& p : e.params.params) resetToDefault(*p);
  applyParamText(e.params, paramText ? paramText : "");

  size_t floats = size_t(width) * size_t(height) * 4;
  GuardedPicture& source = sourceBuffer(floats * sizeof(float));
  GuardedPicture result(floats * sizeof(float));
  copyFlipped(input, source.data, width, height);
  watchFaults();
  Guarding guarding(source, result);
  Clip* sourceClip = e.findClip(kOfxImageEffectSimpleSourceClipName);
  Clip* outputClip = e.findClip(kOfxImageEffectOutputClipName);
  sourceClip->picture = source.data;
  outputClip->picture = result.data;
  struct Unset {
    Clip *a, *b;
    ~Unset() { a->picture = b->picture = nullptr; }
  } unset{sourceClip, outputClip};
  {
    std::lock_guard hold(messageLock);
    lastError.clear();
  }
  PropSet renderArgs;
  renderArgs.setDoubles(kOfxPropTime, {time});
  renderArgs.setString(kOfxImageEffectPropFieldToRender, kOfxFieldNone);
  renderArgs.setInts(kOfxImageEffectPropRenderWindow, {0, 0, width, height});
  renderArgs.setDoubles(kOfxImageEffectPropRenderScale, {scaleX, scaleY});
  renderArgs.setInts(kOfxImageEffectPropSequentialRenderStatus, {0});
  renderArgs.setInts(kOfxImageEffectPropInteractiveRenderStatus, {0});
  renderArgs.setInts(kOfxImageEffectPropRenderQualityDraft, {0});
  PropSet identityArgs = renderArgs;
  PropSet identityResult;
  identityResult.setString(kOfxPropName, "");
  identityResult.setDoubles(kOfxPropTime, {time});
  if (send(r, kOfxImageEffectActionIsIdentity, effectHandle(&e), &identityArgs, &identityResult) ==
      kOfxStatOK) {
    std::memcpy(output, input, floats * sizeof(float));
    return nullptr;
  }
  if (!r.sequenceBegun) {
    PropSet sequenceArgs;
    sequenceArgs.setDoubles(kOfxImageEffectPropFrameRange, {time, time + 1000000});
    sequenceArgs.setDoubles(kOfxImageEffectPropFrameStep, {1});
    sequenceArgs.setInts(kOfxPropIsInteractive, {0});
    sequenceArgs.setDoubles(kOfxImageEffectPropRenderScale, {scaleX, scaleY});
    send(r, kOfxImageEffectActionBeginSequenceRender, effectHandle(&e), &sequenceArgs);
    r.sequenceBegun = true;
  }
  if (OfxStatus s = send(r, kOfxImageEffectActionRender, effectHandle(&e), &renderArgs)) {
    std::lock_guard hold(messageLock);
    if (!lastError.empty()) return answer(lastError);
    return answer("it failed (status " + std::to_string(s) + ")");
  }
  copyFlipped(result.data, output, width, height);
  return nullptr;
}

}  // namespace tulvo::ofx
