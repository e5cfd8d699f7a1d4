// The plug-in side of the test plug-ins, built on our own VST3 header: a
// factory over a class table, an effect that is component and processor in
// one object, and a controller over a parameter table.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "vst/vst3_abi.h"

#define TULVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace tulvo::vst::kit {

using namespace tulvo::vst3;

// Text longer than cap - 1 units is cut so that the terminator always fits. cap must be at least
// 1, since cap - 1 would wrap round at zero.
inline void copy16(const std::u16string& from, char16* to, std::size_t cap) {
  std::size_t n = std::min(from.size(), cap - 1);
  std::copy_n(from.data(), n, to);
  to[n] = 0;
}

// The array reference lets the compiler supply the size, so a field of a struct cannot be passed
// with the wrong length. Longer text is cut at N - 1 characters.
template <std::size_t N>
void copy8(const std::string& from, char8 (&to)[N]) {
  std::size_t n = std::min(from.size(), N - 1);
  std::copy_n(from.data(), n, to);
  to[n] = 0;
}

// A reference count shared by every face of one object.
class Refs {
 public:
  // Both calls return the count after the change, which is what the interface's addRef and release
  // report.
  uint32 up() { return ++count_; }
  uint32 down() { return --count_; }

 private:
  // The count starts at 1, for the reference that whoever calls new holds and must release.
  std::atomic<uint32> count_{1};
};

// One pair of overrides serves the FUnknown of both bases, so references taken through either face
// add up in a single count. The count is copied into left because refs_ no longer exists once the
// object has deleted itself. Objects using this must come from new.
#define TULVO_KIT_COUNTED                         \
  uint32 addRef() override { return refs_.up(); } \
  uint32 release() override {                     \
    uint32 left = refs_.down();                   \
    if (left == 0) delete this;                   \
    return left;                                  \
  }                                               \
  Refs refs_;

// One row of a controller's table. Its position is the index the host enumerates by, while id is
// what later calls use.
struct Param {
  ParamID id;
  std::u16string title;
  std::u16string units;
  int32 stepCount;  // 0 a number, 1 a switch, more a count of steps
  double def;       // normalized
  // Flags given in a row replace this default rather than adding to it, so a row that sets its own
  // must repeat kCanAutomate to keep it.
  int32 flags = ParameterInfo::kCanAutomate;
  double min = 0;  // plain range of numbers and counts
  double max = 1;
  // When this is not empty it decides how the value is shown, and min and max are not used.
  // stepCount should be one less than the number of choices, as in 2 for three choices.
  std::vector<std::u16string> choices;  // list parameters
};

// Answers for a fixed table of parameters and keeps a current normalized value for each. These
// values are separate from the ones an Effect gathers in process, so setting one here does not by
// itself change the sound.
class Controller : public IEditController, public IConnectionPoint {
 public:
  explicit Controller(std::vector<Param> params) : params_(std::move(params)) {
    for (const Param& p : params_) values_[p.id] = p.def;
  }
  // The interfaces have no virtual destructor, so this one makes the delete in release reach a
  // derived class.
  virtual ~Controller() = default;

  tresult queryInterface(const TUID iid, void** obj) override {
    // FUnknown is answered with the same face as IEditController, so repeated questions for it
    // give one and the same address. The connection face is another base at another address, hence
    // the separate cast.
    if (same_uid(iid, kIEditControllerIid) || same_uid(iid, kIPluginBaseIid) ||
        same_uid(iid, kFUnknownIid)) {
      *obj = static_cast<IEditController*>(this);
    } else if (same_uid(iid, kIConnectionPointIid)) {
      *obj = static_cast<IConnectionPoint*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    // The caller receives a reference of its own and must release it; the failing path above adds
    // none.
    addRef();
    return kResultOk;
  }
  TULVO_KIT_COUNTED

  tresult initialize(FUnknown*) override { return kResultOk; }
  tresult terminate() override { return kResultOk; }
  tresult setComponentState(IBStream*) override { return kResultOk; }
  tresult setState(IBStream*) override { return kResultOk; }
  tresult getState(IBStream*) override { return kResultOk; }
  int32 getParameterCount() override { return static_cast<int32>(params_.size()); }
  tresult getParameterInfo(int32 index, ParameterInfo& info) override {
    // The index is checked before the cast to an unsigned type, where a negative one would become
    // huge.
    if (index < 0 || index >= getParameterCount()) return kInvalidArgument;
    const Param& p = params_[static_cast<std::size_t>(index)];
    info.id = p.id;
    copy16(p.title, info.title, 128);
    copy16(p.title, info.shortTitle, 128);
    copy16(p.units, info.units, 128);
    info.stepCount = p.stepCount;
    info.defaultNormalizedValue = p.def;
    info.unitId = 0;
    info.flags = p.flags;
    return kResultOk;
  }
  // The text goes into a buffer of 128 units, terminator included. An unknown id leaves the buffer
  // untouched.
  tresult getParamStringByValue(ParamID id, ParamValue v, String128 text) override {
    const Param* p = find(id);
    if (!p) return kInvalidArgument;
    if (!p->choices.empty()) {
      // With three choices and stepCount 2, a value of 0.5 gives 1, the second choice. The min on
      // the next line holds a value above 1 to the last choice.
      auto k = static_cast<std::size_t>(std::lround(v * p->stepCount));
      copy16(p->choices[std::min(k, p->choices.size() - 1)], text, 128);
    } else {
      // std::to_string writes six decimals, so a plain value of 2 reads "2.000000". Its characters
      // are plain ASCII, so widening them one by one is enough.
      std::string s = std::to_string(normalizedParamToPlain(id, v));
      copy16(std::u16string(s.begin(), s.end()), text, 128);
    }
    return kResultOk;
  }
  tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
  ParamValue normalizedParamToPlain(ParamID id, ParamValue v) override {
    const Param* p = find(id);
    // Unknown ids, lists and switches have no plain range of their own here and keep the
    // normalized value.
    if (!p || !p->choices.empty() || p->stepCount == 1) return v;
    double plain = p->min + v * (p->max - p->min);
    // A counted parameter lands on whole numbers: with min 0, max 4 and stepCount 4, an input of
    // 0.6 gives 2.4 and then 2.
    return p->stepCount > 1 ? std::round(plain) : plain;
  }
  ParamValue plainParamToNormalized(ParamID id, ParamValue plain) override {
    const Param* p = find(id);
    // The cases that pass through unchanged mirror normalizedParamToPlain, and an empty range
    // joins them so that the division below never has a zero divisor.
    if (!p || !p->choices.empty() || p->stepCount == 1 || p->max == p->min) return plain;
    return (plain - p->min) / (p->max - p->min);
  }
  // Indexing a map adds a missing key, so an unknown id answers 0 and is remembered from then on.
  ParamValue getParamNormalized(ParamID id) override { return values_[id]; }
  tresult setParamNormalized(ParamID id, ParamValue v) override {
    values_[id] = v;
    return kResultOk;
  }
  tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
  IPlugView* createView(FIDString) override { return nullptr; }

  tresult connect(IConnectionPoint*) override { return kResultOk; }
  tresult disconnect(IConnectionPoint*) override { return kResultOk; }
  tresult notify(IMessage*) override { return kResultOk; }

 private:
  // The result points into params_, which is not changed after construction, so it stays valid as
  // long as the controller. Null means that no row has this id.
  const Param* find(ParamID id) const {
    for (const Param& p : params_)
      if (p.id == id) return &p;
    return nullptr;
  }
  std::vector<Param> params_;
  std::map<ParamID, double> values_;
};

// A stereo-in stereo-out effect; run() does the sound of one block, with
// the parameters' normalized values as the first block's changes left them.
class Effect : public IComponent, public IAudioProcessor {
 public:
  // Lets release destroy the derived effect through this class.
  virtual ~Effect() = default;

  tresult queryInterface(const TUID iid, void** obj) override {
    // The component and the processor are two bases of one object with different addresses and
    // vtables, so a host must ask for the other face here rather than cast its pointer.
    if (same_uid(iid, kIComponentIid) || same_uid(iid, kIPluginBaseIid) ||
        same_uid(iid, kFUnknownIid)) {
      *obj = static_cast<IComponent*>(this);
    } else if (same_uid(iid, kIAudioProcessorIid)) {
      *obj = static_cast<IAudioProcessor*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  TULVO_KIT_COUNTED

  tresult initialize(FUnknown*) override { return kResultOk; }
  tresult terminate() override { return kResultOk; }
  tresult getControllerClassId(TUID classId) override {
    // An effect that set no controller_ answers kResultFalse and leaves classId as it was.
    if (!controller_) return kResultFalse;
    std::copy_n(controller_->data(), 16, classId);
    return kResultOk;
  }
  tresult setIoMode(IoMode) override { return kResultOk; }
  // Event buses count as none. There is one audio output, and the inputs are as many as the
  // derived class put in inputs_.
  int32 getBusCount(MediaType type, BusDirection dir) override {
    if (type != kAudio) return 0;
    return dir == kInput ? inputs_ : 1;
  }
  tresult getBusInfo(MediaType, BusDirection, int32, BusInfo&) override { return kResultFalse; }
  tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kResultFalse; }
  tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
  tresult setActive(TBool) override { return kResultOk; }
  tresult setState(IBStream*) override { return kResultOk; }
  tresult getState(IBStream*) override { return kResultOk; }

  tresult setBusArrangements(SpeakerArrangement* ins, int32 numIns, SpeakerArrangement* outs,
                             int32 numOuts) override {
    // The order of the tests matters: the counts are checked before the arrays are read, and ins
    // is not touched when there are no inputs.
    bool stereo = numIns == inputs_ && numOuts == 1 && (numIns == 0 || ins[0] == kStereo) &&
                  outs[0] == kStereo;
    return stereo ? kResultOk : kResultFalse;
  }
  tresult getBusArrangement(BusDirection, int32, SpeakerArrangement& arr) override {
    arr = kStereo;
    return kResultOk;
  }
  tresult canProcessSampleSize(int32 size) override {
    return size == kSample32 ? kResultOk : kResultFalse;
  }
  uint32 getLatencySamples() override { return latency_; }
  tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
  tresult setProcessing(TBool) override { return kResultOk; }
  // Changes are taken in before anything is rendered, so the whole block sounds with the new
  // values; the offset of a change inside the block is not used.
  tresult process(ProcessData& data) override {
    if (IParameterChanges* changes = data.inputParameterChanges) {
      for (int32 q = 0; q < changes->getParameterCount(); ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        int32 offset = 0;
        double v = 0;
        // The last point of a queue is the value the parameter ends the block with. For an empty
        // queue the index is -1, and nothing is stored unless the queue answers kResultOk.
        if (queue && queue->getPoint(queue->getPointCount() - 1, offset, v) == kResultOk)
          values_[queue->getParameterId()] = v;
      }
    }
    // This stands after the changes, so a call that carries parameters but no samples still
    // updates the values.
    if (data.numInputs < 1 || data.numOutputs < 1 || data.numSamples <= 0) return kResultOk;
    run(data.inputs[0].channelBuffers32, data.outputs[0].channelBuffers32, data.numSamples);
    return kResultOk;
  }
  uint32 getTailSamples() override { return 0; }

 protected:
  virtual void run(float** in, float** out, int32 n) = 0;
  // Holds just what the host has sent so far. The caller names the default itself, because the
  // processor cannot see the controller's table.
  double value(ParamID id, double otherwise) const {
    auto it = values_.find(id);
    return it == values_.end() ? otherwise : it->second;
  }

  // Borrowed, not owned; null stands for an effect without a controller.
  const Uid* controller_ = nullptr;
  int32 inputs_ = 1;
  uint32 latency_ = 0;

 private:
  std::map<ParamID, double> values_;
};

// One class the factory offers. make returns a new object whose single reference passes to the
// caller.
struct ClassEntry {
  Uid cid;
  const char* category;
  const char* name;
  const char* subCategories;
  FUnknown* (*make)();
};

// Serves one fixed table to the host: it counts and describes the classes by index, then creates
// one by its id.
class Factory : public IPluginFactory3 {
 public:
  Factory(const char* vendor, std::vector<ClassEntry> classes)
      : vendor_(vendor), classes_(std::move(classes)) {}

  tresult queryInterface(const TUID iid, void** obj) override {
    if (same_uid(iid, kIPluginFactory3Iid) || same_uid(iid, kIPluginFactory2Iid) ||
        same_uid(iid, kIPluginFactoryIid) || same_uid(iid, kFUnknownIid)) {
      *obj = static_cast<IPluginFactory3*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // Lifetime does not follow the count, so queryInterface need not add a reference and release
  // never deletes.
  uint32 addRef() override { return 1; }  // a static object of the module
  uint32 release() override { return 1; }
  tresult getFactoryInfo(PFactoryInfo* info) override {
    copy8(vendor_, info->vendor);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
  }
  int32 countClasses() override { return static_cast<int32>(classes_.size()); }
  tresult getClassInfo(int32 index, PClassInfo* info) override {
    if (index < 0 || index >= countClasses()) return kInvalidArgument;
    const ClassEntry& c = classes_[static_cast<std::size_t>(index)];
    std::copy_n(c.cid.data(), 16, info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copy8(c.category, info->category);
    copy8(c.name, info->name);
    return kResultOk;
  }
  tresult getClassInfo2(int32 index, PClassInfo2* info) override {
    if (index < 0 || index >= countClasses()) return kInvalidArgument;
    const ClassEntry& c = classes_[static_cast<std::size_t>(index)];
    std::copy_n(c.cid.data(), 16, info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copy8(c.category, info->category);
    copy8(c.name, info->name);
    copy8(c.subCategories, info->subCategories);
    copy8("1.0.0", info->version);
    copy8("VST 3.7", info->sdkVersion);
    return kResultOk;
  }
  // A host that tries this form first has to fall back to getClassInfo2, which carries the table's
  // names as 8-bit text.
  tresult getClassInfoUnicode(int32, PClassInfoW*) override { return kNotImplemented; }
  tresult setHostContext(FUnknown* context) override {
    host_ = context;
    return kResultOk;
  }
  tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
    *obj = nullptr;
    for (const ClassEntry& c : classes_) {
      // Despite its string type, cid is 16 raw bytes and may hold zeros, so it is compared by
      // length and not as text.
      if (!same_uid(cid, c.cid)) continue;
      FUnknown* made = c.make();
      tresult r = made->queryInterface(iid, obj);
      // make leaves the count at 1 and a successful query raises it to 2, so this release leaves
      // the caller's single reference. If the query failed, the count drops to 0 and the object is
      // destroyed.
      made->release();
      return r;
    }
    return kInvalidArgument;
  }

 private:
  std::string vendor_;
  std::vector<ClassEntry> classes_;
  FUnknown* host_ = nullptr;
};

}  // namespace tulvo::vst::kit

// Every test module's entry points, over its one factory.
#define TULVO_KIT_MODULE(factory)                       \
  TULVO_EXPORT bool ModuleEntry(void*) { return true; } \
  TULVO_EXPORT bool ModuleExit() { return true; }       \
  TULVO_EXPORT tulvo::vst3::IPluginFactory* GetPluginFactory() { return &(factory); }
