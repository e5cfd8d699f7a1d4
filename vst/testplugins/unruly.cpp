// Modules that misbehave as ones of other makers may, one way each, chosen
// by UNRULY when the bundle is built: abort as they are loaded, print on
// standard output whenever they are asked for their factory, or never
// return from processing a block.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "vst/testplugins/kit.h"

namespace tulvo::vst::kit {
namespace {

enum { abortsAtLoad = 1, prints, hangs };

constexpr Uid kUnruly = make_uid(0x7A1B0401, 0x11112222, 0x33334444, UNRULY);

class Quiet : public Effect {
 protected:
  void run(float** in, float** out, int32 n) override {
    if (UNRULY == hangs)
      for (;;) pause();
    for (int32 i = 0; i < n; ++i) {
      out[0][i] = in[0][i];
      out[1][i] = in[1][i];
    }
  }
};

FUnknown* makeQuiet() { return static_cast<IComponent*>(new Quiet); }

Factory factory("Tulvo Tests",
                {{kUnruly, kVstAudioEffectClass, "Tulvo Test " UNRULY_NAME, "Fx", makeQuiet}});

}  // namespace
}  // namespace tulvo::vst::kit

TULVO_EXPORT bool ModuleEntry(void*) {
  if (UNRULY == tulvo::vst::kit::abortsAtLoad) std::abort();
  return true;
}
TULVO_EXPORT bool ModuleExit() { return true; }
TULVO_EXPORT tulvo::vst3::IPluginFactory* GetPluginFactory() {
  if (UNRULY == tulvo::vst::kit::prints) {
    std::printf("{\"ok\":true,\"plugins\":[]}\n");
    std::fflush(stdout);
  }
  return &tulvo::vst::kit::factory;
}
