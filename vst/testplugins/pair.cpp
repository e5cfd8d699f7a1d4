// One module with an effect (a polarity flip) and an instrument class.
#include "vst/testplugins/kit.h"

namespace tulvo::vst::kit {
namespace {

// The two ids differ in their first word alone, which is enough for createInstance to tell the
// classes apart.
constexpr Uid kFlip = make_uid(0x7A1B0201, 0x11112222, 0x33334444, 0x55556666);
constexpr Uid kSynth = make_uid(0x7A1B0202, 0x11112222, 0x33334444, 0x55556666);

class Flip : public Effect {
 protected:
  void run(float** in, float** out, int32 n) override {
    for (int32 i = 0; i < n; ++i) {
      // Negating both channels changes no level, so adding the output to its input gives silence.
      out[0][i] = -in[0][i];
      out[1][i] = -in[1][i];
    }
  }
};

class Synth : public Effect {
 public:
  // With zero here the class reports no audio input bus, and setBusArrangements accepts a call
  // with numIns 0 without reading the input array.
  Synth() { inputs_ = 0; }

 protected:
  void run(float**, float** out, int32 n) override {
    for (int32 i = 0; i < n; ++i) out[0][i] = out[1][i] = 0.25f;
  }
};

FUnknown* makeFlip() { return static_cast<IComponent*>(new Flip); }
FUnknown* makeSynth() { return static_cast<IComponent*>(new Synth); }

// Both rows share the category of audio effects, so a host has to read the subcategories to know
// the instrument. The order sets the indices: 0 for the flip, 1 for the synth.
Factory factory("Tulvo Tests", {
                                   {kFlip, kVstAudioEffectClass, "Tulvo Test Flip", "Fx", makeFlip},
                                   {kSynth, kVstAudioEffectClass, "Tulvo Test Synth",
                                    "Instrument|Synth", makeSynth},
                               });

}  // namespace
}  // namespace tulvo::vst::kit

TULVO_KIT_MODULE(tulvo::vst::kit::factory)
