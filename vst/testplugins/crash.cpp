// An effect that aborts the process that runs it, as a broken plug-in may.
#include <cstdlib>

#include "vst/testplugins/kit.h"

namespace tulvo::vst::kit {
namespace {

constexpr Uid kCrash = make_uid(0x7A1B0301, 0x11112222, 0x33334444, 0x55556666);

class Crash : public Effect {
 protected:
  void run(float**, float**, int32) override { std::abort(); }
};

FUnknown* makeCrash() { return static_cast<IComponent*>(new Crash); }

Factory factory("Tulvo Tests",
                {{kCrash, kVstAudioEffectClass, "Tulvo Test Crash", "Fx", makeCrash}});

}  // namespace
}  // namespace tulvo::vst::kit

TULVO_KIT_MODULE(tulvo::vst::kit::factory)
