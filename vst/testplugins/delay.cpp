// A delay of 64 samples that says so as its latency, with no controller.
#include "vst/testplugins/kit.h"

namespace tulvo::vst::kit {
namespace {

constexpr Uid kDelay = make_uid(0x7A1B0101, 0x11112222, 0x33334444, 0x55556666);
constexpr int32 kSamples = 64;

class Delay : public Effect {
 public:
  // The base class answers this value from getLatencySamples, so it must match the ring's length,
  // which is the true lag in samples.
  Delay() { latency_ = kSamples; }

 protected:
  void run(float** in, float** out, int32 n) override {
    for (int32 i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        // The old sample is read before its slot is overwritten, and the input is stored before
        // the output is written, so a host may pass the same buffer for both.
        float earlier = ring_[c][at_];
        ring_[c][at_] = in[c][i];
        out[c][i] = earlier;
      }
      // Both channels share one position, so it moves on after both are served. Slot 0 is written
      // at sample 0 and read again at sample 64.
      at_ = (at_ + 1) % kSamples;
    }
  }

 private:
  // The zeros are what the first 64 output samples carry.
  float ring_[2][kSamples] = {};
  int32 at_ = 0;
};

FUnknown* makeDelay() { return static_cast<IComponent*>(new Delay); }

Factory factory("Tulvo Tests",
                {{kDelay, kVstAudioEffectClass, "Tulvo Test Delay", "Fx|Delay", makeDelay}});

}  // namespace
}  // namespace tulvo::vst::kit

TULVO_KIT_MODULE(tulvo::vst::kit::factory)
