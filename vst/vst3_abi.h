// The VST3 plug-in interface as a Linux x86-64 module sees it: our own
// declaration of the published binary standard, shared by the host and the
// test plug-ins. Interfaces are abstract classes whose virtual functions
// stand in their slot order (the Itanium C++ ABI then lays the vtables out
// as every VST3 module expects); structs keep their natural alignment, as
// the standard leaves them outside Windows and macOS.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace tulvo::vst3 {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using char8 = char;
using char16 = char16_t;
using TBool = uint8;
using tresult = int32;
using FIDString = const char8*;
using TUID = int8[16];
using String128 = char16[128];
using TChar = char16;

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using TQuarterNotes = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using AttrID = const char8*;

// Result codes where the standard is not COM-compatible (every platform
// but Windows).
inline constexpr tresult kNoInterface = -1;
// Success is zero, so a result must be compared with kResultOk; used as a condition it would read
// the wrong way round.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
// A plain "no" rather than an error, but still not zero, so a test against kResultOk treats it
// like the failures.
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A class or interface id of four 32-bit words. Outside Windows the words
// lie in the 16 bytes most significant byte first, one after the other.
using Uid = std::array<int8, 16>;

// Being constexpr, it lets the ids be constants that are ready before any static object of a
// module is built.
constexpr Uid make_uid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  Uid u{};
  const uint32 words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) u[w * 4 + b] = static_cast<int8>((words[w] >> (24 - 8 * b)) & 0xFF);
  return u;
}

// The four words of an id, read back the way make_uid laid them down.
inline std::array<uint32, 4> uid_words(const int8* bytes) {
  // The words must start at zero, since the loop shifts earlier bytes up and ors the next one in.
  // The cast to uint8 matters because char is signed on this platform: a byte E8 would otherwise
  // widen to FFFFFFE8 and overwrite the bits gathered before it.
  std::array<uint32, 4> words{};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) words[w] = (words[w] << 8) | static_cast<uint8>(bytes[w * 4 + b]);
  return words;
}

// Reads exactly 16 bytes from a, which must point at that many. Ids may contain zero bytes, so a
// string comparison would stop too early.
inline bool same_uid(const int8* a, const Uid& b) { return std::memcmp(a, b.data(), 16) == 0; }

// The interface ids are part of the binary standard: host and module recognise an interface by
// these bytes alone, so one wrong digit makes queryInterface answer kNoInterface. This first one
// is the id of COM's IUnknown.
inline constexpr Uid kFUnknownIid = make_uid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIPluginBaseIid = make_uid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryIid = make_uid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Iid = make_uid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIPluginFactory3Iid = make_uid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIComponentIid = make_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorIid = make_uid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIEditControllerIid = make_uid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIConnectionPointIid =
    make_uid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIMessageIid = make_uid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
inline constexpr Uid kIAttributeListIid = make_uid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
inline constexpr Uid kIBStreamIid = make_uid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kIHostApplicationIid =
    make_uid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Uid kIComponentHandlerIid =
    make_uid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid kIComponentHandler2Iid =
    make_uid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
inline constexpr Uid kIParameterChangesIid =
    make_uid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIParamValueQueueIid =
    make_uid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

// Names a module exports and the class categories.
inline constexpr const char* kGetPluginFactoryName = "GetPluginFactory";
// These names are looked up as plain symbols, so a module has to export them with C linkage,
// unmangled.
inline constexpr const char* kModuleEntryName = "ModuleEntry";  // bool (void* handle)
inline constexpr const char* kModuleExitName = "ModuleExit";    // bool ()
// A class is recognised by this exact text in its category field, which has room for 31 characters
// and the terminator.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";

inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
// The process mode travels both in ProcessSetup and with each block in ProcessData.
inline constexpr int32 kOffline = 2;
// The sample size chooses which member of the union in AudioBusBuffers is in use.
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
// An arrangement is a set of bits, one for each speaker, so the number of bits set is the number
// of channels.
inline constexpr SpeakerArrangement kSpeakerL = 1 << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1 << 1;
// Mono is a speaker of its own at bit 19, not the left speaker alone, so comparing a one-channel
// bus with kSpeakerL would not match.
inline constexpr SpeakerArrangement kMono = 1 << 19;  // kSpeakerM
// Bits 0 and 1 together, the value 3.
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;

// Filled by the module into memory the host provides. The field sizes are fixed by the standard
// and include the terminators.
struct PFactoryInfo {
  enum {
    kNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    // Bit 2 has no name here, so these values cannot be renumbered in sequence.
    kUnicode = 1 << 4
  };
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

// The fields lie without gaps at 0, 16, 20 and 52, for 116 bytes in all.
struct PClassInfo {
  enum { kManyInstances = 0x7FFFFFFF };
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

// Begins with the same four fields as PClassInfo, at the same offsets, and goes on at 116 with
// classFlags. The whole is 440 bytes.
struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

// Shares its layout with PClassInfo2 just up to category: name takes 128 bytes here instead of 64,
// which moves what follows. The category and the subcategories stay 8-bit text.
struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

// direction and mediaType repeat what the caller asked for by; busType tells a main bus from an
// auxiliary one, and flags whether it is active by default.
struct BusInfo {
  enum { kDefaultActive = 1 << 0 };
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

// Describes a parameter in normalized terms: values run from 0 to 1 and stepCount tells how many
// steps divide that range, with 0 for a continuous one.
struct ParameterInfo {
  enum {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    // The values jump from bit 4 to bit 15, so a flag cannot be worked out from its place in the
    // list.
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;
  // The fields before it take 4 + 3 * 256 + 4 = 776 bytes, a multiple of 8, so the double needs no
  // padding.
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

// The three int32 fields end at 12 and sampleRate starts at 16, as natural alignment demands.
// Packing the struct would make the two sides read different bytes.
struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  // One bit for each channel, with bit 0 for the first, marks a channel as silent. Four bytes of
  // padding stand before this field.
  uint64 silenceFlags;
  // Both members are the same pointer to an array of channel pointers. symbolicSampleSize in
  // ProcessData says which to read; taking the wrong one would misread the samples.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

// Time and transport for one block. Several fields mean something only when their bit in state is
// set, so a reader tests the bit first: tempo needs kTempoValid, and the time signature needs
// kTimeSigValid.
struct ProcessContext {
  enum {
    kPlaying = 1 << 1,
    kCycleActive = 1 << 2,
    kRecording = 1 << 3,
    kSystemTimeValid = 1 << 8,
    kProjectTimeMusicValid = 1 << 9,
    kTempoValid = 1 << 10,
    kBarPositionValid = 1 << 11,
    kCycleValid = 1 << 12,
    kTimeSigValid = 1 << 13,
    kSmpteValid = 1 << 14,
    kClockValid = 1 << 15,
    kContTimeValid = 1 << 17,
    kChordValid = 1 << 18
  };
  uint32 state;
  double sampleRate;
  // The position of the block's first sample, so sample i of the block lies at this value plus i.
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

class IParameterChanges;
class IEventList;

// What one call of process works on. The memory belongs to the caller and is lent for the call.
// The five counts end at 20 and the pointers start at 24.
struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  // May be null, as may processContext, so a processor checks them before use.
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

// No interface has a virtual destructor: the standard's vtables hold none.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The three slots that open every vtable here: queryInterface is 0, addRef 1 and release 2. A
// successful query gives the caller a reference to release. Adding, removing or reordering a
// virtual function would send calls to the wrong slot.
class FUnknown {
 public:
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  virtual uint32 release() = 0;
};

// Adds slots 3 and 4, shared by components and controllers. Work that needs the host belongs
// between initialize and terminate.
class IPluginBase : public FUnknown {
 public:
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 countClasses() = 0;
  virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
  // cid and iid are passed as strings in type but point at 16 raw bytes each. The object arrives
  // with a reference that the caller owns.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// A newer version appends its slots after the older ones: the base factory ends at slot 6 and
// getClassInfo2 is 7. A pointer to the newer interface therefore works wherever the older one is
// expected.
class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  // Slot 9, the last of the factory's vtable.
  virtual tresult setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown {
 public:
  // The count really read comes back through numBytesRead and may be smaller than the count asked
  // for.
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  // mode is one of the kIBSeek values, and pos is counted from the place it names.
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
};

class IAttributeList : public FUnknown {
 public:
  virtual tresult setInt(AttrID id, int64 value) = 0;
  virtual tresult getInt(AttrID id, int64& value) = 0;
  virtual tresult setFloat(AttrID id, double value) = 0;
  virtual tresult getFloat(AttrID id, double& value) = 0;
  virtual tresult setString(AttrID id, const TChar* string) = 0;
  // The size is in bytes, not characters: a String128 buffer holds 256.
  virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
  virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
  // Unlike getString, this fills no buffer of the caller's; it sets data to point at the bytes and
  // sizeInBytes to their length.
  virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
 public:
  virtual FIDString getMessageID() = 0;
  virtual void setMessageID(FIDString id) = 0;
  virtual IAttributeList* getAttributes() = 0;
};

// The channel between a component and its controller when they are separate objects; each end is
// told of the other through connect.
class IConnectionPoint : public FUnknown {
 public:
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
};

class IHostApplication : public FUnknown {
 public:
  virtual tresult getName(String128 name) = 0;
  // Unlike the factory's method, the ids here have the array type TUID, which as a parameter is
  // still a pointer to 16 bytes.
  virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// Implemented by the host and called by the controller, the reverse of most interfaces here. One
// gesture is a beginEdit, any number of performEdit calls and an endEdit for the same id.
class IComponentHandler : public FUnknown {
 public:
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32 flags) = 0;
};

// Follows IPluginBase, so its own functions run from slot 5, getControllerClassId, to slot 13,
// getState.
class IComponent : public IPluginBase {
 public:
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID getParameterId() = 0;
  virtual int32 getPointCount() = 0;
  // The points of a queue are in order of sampleOffset, which counts from the start of the block.
  // Valid indices run from 0 to getPointCount() - 1.
  virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// Holds one queue for each parameter that changed. The index counts queues and is not a parameter
// id; the id comes from the queue's getParameterId.
class IParameterChanges : public FUnknown {
 public:
  virtual int32 getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32 index) = 0;
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

// Derives from FUnknown directly and not from IComponent, so process is slot 9 of a vtable of its
// own. An object that has both faces carries two vtable pointers.
class IAudioProcessor : public FUnknown {
 public:
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                     SpeakerArrangement* outputs, int32 numOuts) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32 getTailSamples() = 0;
};

// Declared by name alone, which is enough to pass a pointer to a view but not to call it.
class IPlugView;

// Deals in normalized values apart from the two conversions to and from plain ones.
// setComponentState takes the state of the component, while setState takes the controller's own.
class IEditController : public IPluginBase {
 public:
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  // A reference travels as an address in this ABI, so info is memory the caller provides, just
  // like the pointer arguments of the factory.
  virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                        String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);

}  // namespace tulvo::vst3
