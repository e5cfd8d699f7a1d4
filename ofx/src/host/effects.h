// Effects (a plug-in's descriptor or an instance), their clips, the images
// a plug-in borrows of a clip's picture, and the image effect suite. The
// host serves one kind of picture: 32-bit float RGBA, premultiplied.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ofx/src/host/params.h"

namespace tulvo::ofx {

class Clip : public PropSet {
 public:
  ~Clip() override = default;
  std::string name;
  // The render's buffer for "Source" and "Output" while a render runs:
  // width × height RGBA floats.
  float* picture = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

class Effect : public PropSet {
 public:
  ~Effect() override = default;
  Clip* findClip(const std::string& name) const;
  ParamSet params;
  std::map<std::string, std::unique_ptr<Clip>> clips;
};

class Image : public PropSet {
 public:
  ~Image() override = default;
};

std::unique_ptr<Effect> newEffect();

inline OfxImageEffectHandle effectHandle(Effect* effect) {
  return reinterpret_cast<OfxImageEffectHandle>(static_cast<PropSet*>(effect));
}

extern const OfxImageEffectSuiteV1 imageEffectSuite;

}  // namespace tulvo::ofx
