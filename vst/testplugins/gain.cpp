// A gain in dB with a polarity switch, a choice of channels and a count of
// halvings, and a controller of its own beside the processor.
#include "vst/testplugins/kit.h"

namespace tulvo::vst::kit {
namespace {

constexpr Uid kGain = make_uid(0x7A1B0001, 0x11112222, 0x33334444, 0x55556666);
constexpr Uid kGainController = make_uid(0x7A1B0002, 0x11112222, 0x33334444, 0x55556666);

// The ids join the controller's table to the processor's stored changes; an id that differs
// between the two would leave a control without effect.
enum : ParamID { kDb = 1, kInvert = 2, kChannels = 3, kHalvings = 4, kBypass = 5, kMeter = 6 };
constexpr double kLowDb = -48, kHighDb = 16;

class Gain : public Effect {
 public:
  // The base class keeps this pointer and copies the id out when the host asks for it, so it must
  // point at something that outlives the effect, as the namespace constant does.
  Gain() { controller_ = &kGainController; }

 protected:
  void run(float** in, float** out, int32 n) override {
    // Until the host sends a change, 0.75 stands in, the same default as in the controller's
    // table: -48 + 0.75 * 64 = 0 dB, a factor of 1.
    double db = kLowDb + value(kDb, 0.75) * (kHighDb - kLowDb);
    // The count of halvings runs from 0 to 4. A normalized 0.5 gives round(2) = 2, so the gain is
    // multiplied by 0.25.
    double g = std::pow(10.0, db / 20) * std::pow(0.5, std::round(value(kHalvings, 0) * 4));
    if (value(kInvert, 0) >= 0.5) g = -g;
    auto channels = std::lround(value(kChannels, 0) * 2);  // both, left, right
    // A normalized 0.5 rounds to 1 and silences the right side; 1.0 rounds to 2 and silences the
    // left.
    float gl = channels == 2 ? 0 : static_cast<float>(g);
    float gr = channels == 1 ? 0 : static_cast<float>(g);
    for (int32 i = 0; i < n; ++i) {
      out[0][i] = in[0][i] * gl;
      out[1][i] = in[1][i] * gr;
    }
  }
};

// The cast picks one of the effect's two FUnknown bases; without it the conversion is ambiguous.
FUnknown* makeGain() { return static_cast<IComponent*>(new Gain); }

FUnknown* makeController() {
  std::vector<Param> params = {
      {.id = kDb,
       .title = u"Gain",
       .units = u"dB",
       .stepCount = 0,
       .def = 0.75,
       .min = kLowDb,
       .max = kHighDb},
      {.id = kInvert, .title = u"Invert", .stepCount = 1, .def = 0},
      {.id = kChannels,
       .title = u"Channels",
       .stepCount = 2,
       .def = 0,
       .flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
       .choices = {u"Both", u"Left", u"Right"}},
      {.id = kHalvings, .title = u"Halvings", .stepCount = 4, .def = 0, .min = 0, .max = 4},
      {.id = kBypass,
       .title = u"Bypass",
       .stepCount = 1,
       .def = 0,
       .flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass},
      {.id = kMeter,
       .title = u"Meter",
       .stepCount = 0,
       .def = 0,
       .flags = ParameterInfo::kIsReadOnly},
  };
  return static_cast<IEditController*>(new Controller(std::move(params)));
}

// The controller is a class in its own right, so a host creates it separately, by the id that
// getControllerClassId hands out.
Factory factory("Tulvo Tests",
                {
                    {kGain, kVstAudioEffectClass, "Tulvo Test Gain", "Fx|Dynamics", makeGain},
                    {kGainController, kVstComponentControllerClass, "Tulvo Test Gain Controller",
                     "", makeController},
                });

}  // namespace
}  // namespace tulvo::vst::kit

TULVO_KIT_MODULE(tulvo::vst::kit::factory)
