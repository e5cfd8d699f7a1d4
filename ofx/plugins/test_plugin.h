// What the test plug-ins share: the host's suites, fetched when the host
// is set, and the few steps every filter takes to describe itself and to
// reach its pictures. Each plug-in library builds its own copy.
#pragma once

#include <cstring>
#include <initializer_list>

#include "ofx/ofx_abi.h"

// extern "C" keeps the two entry names unmangled so that they can be looked up by name, and the
// visibility attribute exports them even from a library built with hidden symbols.
#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace testplugin {

// All five are null until setHost has run, and the helpers below use them without a check. So
// setHost must come before any action reaches mainEntry.
inline const OfxPropertySuiteV1* props;
inline const OfxParameterSuiteV1* params;
inline const OfxImageEffectSuiteV1* effects;
inline const OfxMultiThreadSuiteV1* threads;
inline const OfxMessageSuiteV2* messages;

// Each version number must match the struct the result is cast to, since the cast itself checks
// nothing. Messages are asked for at version 2 because the pointer is to the V2 table.
inline void setHost(OfxHost* host) {
  auto fetch = [&](const char* name, int version) { return host->fetchSuite(host->host, name, version); };
  props = static_cast<const OfxPropertySuiteV1*>(fetch(kOfxPropertySuite, 1));
  params = static_cast<const OfxParameterSuiteV1*>(fetch(kOfxParameterSuite, 1));
  effects = static_cast<const OfxImageEffectSuiteV1*>(fetch(kOfxImageEffectSuite, 1));
  threads = static_cast<const OfxMultiThreadSuiteV1*>(fetch(kOfxMultiThreadSuite, 1));
  messages = static_cast<const OfxMessageSuiteV2*>(fetch(kOfxMessageSuite, 2));
}

inline OfxPropertySetHandle propsOf(const void* handle) {
  OfxPropertySetHandle set = nullptr;
  effects->getPropertySet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &set);
  return set;
}

inline void setStrings(OfxPropertySetHandle set, const char* name,
                       std::initializer_list<const char*> values) {
  props->propSetStringN(set, name, int(values.size()), values.begin());
}

// The plug-in level description: label, grouping, contexts and depths.
inline OfxStatus describe(const void* handle, const char* label,
                          std::initializer_list<const char*> contexts = {kOfxImageEffectContextFilter},
                          std::initializer_list<const char*> depths = {kOfxBitDepthFloat}) {
  OfxPropertySetHandle set = propsOf(handle);
  props->propSetString(set, kOfxPropLabel, 0, label);
  props->propSetString(set, kOfxImageEffectPluginPropGrouping, 0, "Tests");
  setStrings(set, kOfxImageEffectPropSupportedContexts, contexts);
  setStrings(set, kOfxImageEffectPropSupportedPixelDepths, depths);
  return kOfxStatOK;
}

// Both definitions share one clip variable because the property sets handed back are not used.
// With output false only the source clip is defined.
inline OfxStatus defineClips(const void* handle, bool output = true) {
  auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  OfxPropertySetHandle clip;
  effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &clip);
  if (output) effects->clipDefine(effect, kOfxImageEffectOutputClipName, &clip);
  return kOfxStatOK;
}

// One clip's whole picture during a render.
struct Picture {
  OfxPropertySetHandle image = nullptr;
  float* data = nullptr;
  int width = 0, height = 0, rowBytes = 0;

  // Goes from clip name to clip handle to image, then reads the image's properties. The image is
  // held until the destructor, so the pixels may be used for as long as the Picture lives.
  Picture(const void* handle, const char* clipName) {
    OfxImageClipHandle clip;
    effects->clipGetHandle(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), clipName,
                           &clip, nullptr);
    // On failure data stays null and the sizes stay 0, which is what callers test.
    if (effects->clipGetImage(clip, 0, nullptr, &image) != kOfxStatOK) return;
    void* pixels = nullptr;
    int bounds[4] = {};
    props->propGetPointer(image, kOfxImagePropData, 0, &pixels);
    props->propGetIntN(image, kOfxImagePropBounds, 4, bounds);
    props->propGetInt(image, kOfxImagePropRowBytes, 0, &rowBytes);
    data = static_cast<float*>(pixels);
    // Bounds are x1, y1, x2, y2, so {0, 0, 2, 3} gives width 2 and height 3.
    width = bounds[2] - bounds[0];
    height = bounds[3] - bounds[1];
  }
  // Also runs after a failed clipGetImage, with image still null; this host's release deletes the
  // pointer, and deleting null does nothing.
  ~Picture() { effects->clipReleaseImage(image); }
  // A copy would release the same image a second time.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The pixel at (x, y), y counted up from the bottom row.
  float* at(int x, int y) const {
    // Rows are stepped in bytes and columns in floats, four to a pixel. With rowBytes 32, at(1, 2)
    // lies 64 bytes plus 4 floats from the start, at byte 80.
    return reinterpret_cast<float*>(reinterpret_cast<char*>(data) + size_t(y) * size_t(rowBytes)) +
           size_t(x) * 4;
  }
};

inline bool is(const char* action, const char* name) { return std::strcmp(action, name) == 0; }

}  // namespace testplugin
