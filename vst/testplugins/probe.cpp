// An effect that writes what the host told it instead of sound: on the
// left, the position of each sample in the run (or -1 when the block's
// context or mode is not what an offline render sends); on the right, the
// block's length plus 1000 for each parameter change in the first block
// and 100000 for each in a later one.
#include "vst/testplugins/kit.h"

namespace tulvo::vst::kit {
namespace {

constexpr Uid kProbe = make_uid(0x7A1B0401, 0x11112222, 0x33334444, 0x55556666);
constexpr Uid kProbeController = make_uid(0x7A1B0402, 0x11112222, 0x33334444, 0x55556666);

class Probe : public Effect {
 public:
  Probe() { controller_ = &kProbeController; }

  tresult process(ProcessData& data) override {
    const ProcessContext* c = data.processContext;
    bool offline = data.processMode == kOffline && data.symbolicSampleSize == kSample32 && c &&
                   c->state == (ProcessContext::kTempoValid | ProcessContext::kTimeSigValid) &&
                   c->tempo == 120 && c->timeSigNumerator == 4 && c->timeSigDenominator == 4 &&
                   c->continousTimeSamples == c->projectTimeSamples && data.numSamples <= 512;
    int32 changes =
        data.inputParameterChanges ? data.inputParameterChanges->getParameterCount() : 0;
    if (c && c->projectTimeSamples == 0)
      first_ += changes;
    else
      later_ += changes;
    float** out = data.outputs[0].channelBuffers32;
    for (int32 i = 0; i < data.numSamples; ++i) {
      out[0][i] = offline ? static_cast<float>(c->projectTimeSamples + i) : -1.0f;
      out[1][i] = static_cast<float>(data.numSamples + 1000 * first_ + 100000 * later_);
    }
    return kResultOk;
  }

 protected:
  void run(float**, float**, int32) override {}

 private:
  int32 first_ = 0;
  int32 later_ = 0;
};

FUnknown* makeProbe() { return static_cast<IComponent*>(new Probe); }
FUnknown* makeController() {
  return static_cast<IEditController*>(new Controller(
      {{.id = 1, .title = u"Level", .stepCount = 0, .def = 0.5, .min = 0, .max = 1 / 3.0}}));
}

Factory factory("Tulvo Tests",
                {
                    {kProbe, kVstAudioEffectClass, "Tulvo Test Probe", "Fx", makeProbe},
                    {kProbeController, kVstComponentControllerClass, "Tulvo Test Probe Controller",
                     "", makeController},
                });

}  // namespace
}  // namespace tulvo::vst::kit

TULVO_KIT_MODULE(tulvo::vst::kit::factory)
