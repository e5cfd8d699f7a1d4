// One picture through one plug-in, with the plug-in's instance kept alive
// between renders of one size.
#include <sys/mman.h>

#include <cstring>
#include <mutex>
#include <new>

#include "ofx/src/host/entry.h"
#include "ofx/src/host/host.h"
#include "ofx/src/host/plugins.h"
#include "ofx/src/host/small_suites.h"

namespace tulvo::ofx {
namespace {

char* answer(const std::string& text) { return heapText(text.data(), text.size()); }

void endInstance(PluginRecord& r) {
  if (r.sequenceBegun) send(r, kOfxImageEffectActionEndSequenceRender, effectHandle(r.instance.get()));
  send(r, kOfxActionDestroyInstance, effectHandle(r.instance.get()));
  r.instance.reset();
  r.sequenceBegun = false;
}

bool startInstance(PluginRecord& r, int32_t width, int32_t height) {
  auto instance = newEffect();
  Effect& e = *instance;
  e.props = r.descriptor->props;
  e.setString(kOfxPropType, kOfxTypeImageEffectInstance);
  e.setString(kOfxImageEffectPropContext, r.context);
  e.setInts(kOfxPropIsInteractive, {0});
  e.setDoubles(kOfxImageEffectPropProjectSize, {double(width), double(height)});
  e.setDoubles(kOfxImageEffectPropProjectExtent, {double(width), double(height)});
  e.setDoubles(kOfxImageEffectPropProjectOffset, {0, 0});
  e.setDoubles(kOfxImageEffectPropPixelAspectRatio, {1});
  e.setDoubles(kOfxImageEffectInstancePropEffectDuration, {1000000});
  e.setDoubles(kOfxImageEffectPropFrameRate, {24});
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
    c->setDoubles(kOfxImageEffectPropFrameRate, {24});
    c->setDoubles(kOfxImageEffectPropUnmappedFrameRate, {24});
    c->setDoubles(kOfxImageEffectPropFrameRange, {0, 1000000});
    c->setDoubles(kOfxImageEffectPropUnmappedFrameRange, {0, 1000000});
    c->setString(kOfxImageClipPropFieldOrder, kOfxFieldNone);
    bool connected = name == kOfxImageEffectSimpleSourceClipName || name == kOfxImageEffectOutputClipName;
    c->setInts(kOfxImageClipPropConnected, {connected ? 1 : 0});
    c->setInts(kOfxImageClipPropContinuousSamples, {0});
    c->setDoubles(kOfxImagePropRegionOfDefinition, {0, 0, double(width), double(height)});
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

// The output buffer: zero pages from the system, so that a picture the
// plug-in never writes costs nothing and reads as transparent black.
struct ZeroPicture {
  explicit ZeroPicture(size_t bytes) : bytes(bytes) {
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    data = static_cast<float*>(map);
  }
  ~ZeroPicture() { munmap(data, bytes); }
  ZeroPicture(const ZeroPicture&) = delete;
  ZeroPicture& operator=(const ZeroPicture&) = delete;
  size_t bytes;
  float* data;
};

// The source buffer is written whole before a plug-in sees it, so one kept
// from the last render serves without being cleared or faulted in again.
std::vector<float>& sourceBuffer(size_t floats) {
  static std::vector<float> kept;
  kept.resize(floats);
  return kept;
}

}  // namespace

char* renderPlugin(const char* idText, const char* paramText, int32_t width, int32_t height,
                   const float* input, float* output, double time) {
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
  if (r.instance && (r.instanceWidth != width || r.instanceHeight != height)) endInstance(r);
  if (!r.instance && !startInstance(r, width, height)) return answer("it would not start");
  Effect& e = *r.instance;
  for (const auto& p : e.params.params) resetToDefault(*p);
  applyParamText(e.params, paramText ? paramText : "");

  size_t floats = size_t(width) * size_t(height) * 4;
  std::vector<float>& source = sourceBuffer(floats);
  ZeroPicture result(floats * sizeof(float));
  copyFlipped(input, source.data(), width, height);
  Clip* sourceClip = e.findClip(kOfxImageEffectSimpleSourceClipName);
  Clip* outputClip = e.findClip(kOfxImageEffectOutputClipName);
  sourceClip->picture = source.data();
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
  renderArgs.setDoubles(kOfxImageEffectPropRenderScale, {1, 1});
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
    sequenceArgs.setDoubles(kOfxImageEffectPropRenderScale, {1, 1});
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
