/*
 * Loads VST3 libraries and carries one effect from class id to working instance and back.
 * load_module keeps each path's outcome in a process-wide cache without a lock, so calls belong on
 * one thread. open_instance builds on it, setup_buses and list_params need the opened instance,
 * and close_instance takes apart whatever was reached, even after a failure. Steps that can fail
 * return a text for the user, empty when all went well.
 */
#include "vst/src/host/modules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "internal/helperside/helperside.h"
#include "vst/src/host/host_objects.h"

namespace tulvo::vst {
namespace {

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The library a module path names: a bundle's Linux library, or the file.
std::string library_of(const std::string& path) {
  if (!is_folder(path)) return path;
  auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Drops five characters, the length of ".vst3", without checking what they are. The folder
  // /p/Gain.vst3 gives /p/Gain.vst3/Contents/x86_64-linux/Gain.so.
  std::string stem = name.size() < 5 ? name : name.substr(0, name.size() - 5);
  return path + "/Contents/x86_64-linux/" + stem + ".so";
}

void load_into(Module& m, const std::string& path) {
  std::string library = library_of(path);
  // A FIFO or a device would hold the loader for ever.
  if (std::string why = helperside::NotAFile(library); !why.empty()) {
    m.error = why;
    return;
  }
  // RTLD_NOW makes missing functions fail here, with a reason, rather than in the middle of a
  // render. RTLD_LOCAL keeps one plug-in's symbols from serving another's lookups.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    m.error = "it could not be loaded: " + std::string(why ? why : "the loader gave no reason");
    std::fprintf(stderr, "tulvo-vst: %s\n", m.error.c_str());
    return;
  }
  // The entry function is optional: a library without it goes on, and only one that answers false
  // is turned down.
  if (void* entry = ::dlsym(handle, kModuleEntryName)) {
    if (!reinterpret_cast<ModuleEntryProc>(entry)(handle)) {
      m.error = "it would not start";
      return;
    }
  }
  void* get = ::dlsym(handle, kGetPluginFactoryName);
  if (!get) {
    m.error = "it isn't a VST3 plug-in";
    return;
  }
  IPluginFactory* factory = reinterpret_cast<GetFactoryProc>(get)();
  if (!factory) {
    m.error = "it has no factory";
    return;
  }
  void* f3 = nullptr;
  // Only factories with the third interface can take the host context. They get it before any
  // class is made from them, and the reference from the query is given back at once.
  if (factory->queryInterface(kIPluginFactory3Iid.data(), &f3) == kResultOk && f3) {
    auto* third = static_cast<IPluginFactory3*>(f3);
    third->setHostContext(Host::the().application());
    third->release();
  }
  // Set last, so a non-null factory means every step above succeeded; open_instance relies on
  // that.
  m.factory = factory;
}

// Returns null when the interface is refused. Otherwise the result carries a reference of its own,
// which the caller has to release.
template <class I>
I* ask(FUnknown* from, const Uid& iid) {
  void* obj = nullptr;
  if (from->queryInterface(iid.data(), &obj) != kResultOk) return nullptr;
  return static_cast<I*>(obj);
}

double rounded(double v) { return std::round(v); }  // halves away from zero

}  // namespace

const Module& load_module(const std::string& path) {
  static std::map<std::string, std::unique_ptr<Module>> cache;
  // Only the first ask for a path adds an entry, so a failure is remembered like a success.
  // Entries are never erased, which keeps the returned reference valid.
  auto [it, added] = cache.try_emplace(path);
  if (added) {
    it->second = std::make_unique<Module>();
    load_into(*it->second, path);
  }
  return *it->second;
}

std::string open_instance(const PluginInfo& record, Instance& in) {
  const Module& m = load_module(record.file);
  if (!m.factory) return m.error;
  void* obj = nullptr;
  if (m.factory->createInstance(record.cid.data(), kIComponentIid.data(), &obj) != kResultOk ||
      !obj)
    return "it would not make an instance";
  in.component = static_cast<IComponent*>(obj);
  if (in.component->initialize(Host::the().application()) != kResultOk) return "it would not start";
  in.processor = ask<IAudioProcessor>(in.component, kIAudioProcessorIid);
  if (!in.processor) return "it has no audio processor";
  // An effect made as a single object answers for its controller too. It was initialized as the
  // component, so separate stays false and it is neither initialized nor terminated a second time.
  in.controller = ask<IEditController>(in.component, kIEditControllerIid);
  if (!in.controller) {
    TUID controllerId{};
    // An effect without a controller is still usable: the answer is the empty text, controller
    // stays null and list_params lists nothing.
    if (in.component->getControllerClassId(controllerId) != kResultOk) return "";
    obj = nullptr;
    if (m.factory->createInstance(controllerId, kIEditControllerIid.data(), &obj) != kResultOk ||
        !obj)
      return "";
    in.controller = static_cast<IEditController*>(obj);
    in.separate = true;
    if (in.controller->initialize(Host::the().application()) != kResultOk)
      return "its controller would not start";
    // The two halves are joined only when both have a connection point. If the controller has
    // none, the component's is released here, because close_instance would not know of it.
    if (auto* cp = ask<IConnectionPoint>(in.component, kIConnectionPointIid)) {
      if (auto* kp = ask<IConnectionPoint>(in.controller, kIConnectionPointIid)) {
        in.componentPoint = cp;
        in.controllerPoint = kp;
        cp->connect(kp);
        kp->connect(cp);
      } else {
        cp->release();
      }
    }
    auto* state = new Stream;
    if (in.component->getState(state) == kResultOk) {
      // getState leaves the position behind the last byte written; without the rewind the
      // controller would read nothing.
      state->seek(0, kIBSeekSet, nullptr);
      in.controller->setComponentState(state);
    }
    state->release();
  }
  in.controller->setComponentHandler(Host::the().handler());
  return "";
}

std::string setup_buses(Instance& in, BusLayout& layout) {
  int32 ins = in.component->getBusCount(kAudio, kInput);
  int32 outs = in.component->getBusCount(kAudio, kOutput);
  if (outs < 1) return "it has no sound out";
  if (ins < 1) return "it makes sound rather than changing it (an instrument)";
  // The main buses ask for stereo. Further buses ask for the arrangement they already have, and
  // stereo is the fallback where the plug-in fills in nothing.
  std::vector<SpeakerArrangement> inArr(static_cast<std::size_t>(ins), kStereo);
  std::vector<SpeakerArrangement> outArr(static_cast<std::size_t>(outs), kStereo);
  for (int32 k = 1; k < ins; ++k) in.processor->getBusArrangement(kInput, k, inArr[k]);
  for (int32 k = 1; k < outs; ++k) in.processor->getBusArrangement(kOutput, k, outArr[k]);
  // The plug-in may change what it was handed: the counts come from a copy.
  std::vector<SpeakerArrangement> askedIn = inArr, askedOut = outArr;
  if (in.processor->setBusArrangements(inArr.data(), ins, outArr.data(), outs) != kResultOk) {
    // A refusal isn't final: the effect is still accepted if its main input and output are stereo
    // as they stand.
    SpeakerArrangement firstIn = 0, firstOut = 0;
    in.processor->getBusArrangement(kInput, 0, firstIn);
    in.processor->getBusArrangement(kOutput, 0, firstOut);
    if (firstIn != kStereo || firstOut != kStereo) return "it doesn't take stereo";
  }
  // Only the first bus each way is switched on. The others are switched off but stay in the
  // layout, which has an entry for every bus.
  for (int32 k = 0; k < ins; ++k) in.component->activateBus(kAudio, kInput, k, k == 0);
  for (int32 k = 0; k < outs; ++k) in.component->activateBus(kAudio, kOutput, k, k == 0);
  layout.inputs.clear();
  layout.outputs.clear();
  // An arrangement has one bit for each speaker, so counting bits gives channels: 2 for stereo.
  for (SpeakerArrangement a : askedIn) layout.inputs.push_back(std::popcount(a));
  for (SpeakerArrangement a : askedOut) layout.outputs.push_back(std::popcount(a));
  return "";
}

void list_params(PluginInfo& record, Instance& in) {
  record.params.clear();
  if (!in.controller) return;
  // A parameter with any one of these flags is left out, and so takes no part in the numbering of
  // equal names.
  constexpr int32 skipped = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden |
                            ParameterInfo::kIsProgramChange | ParameterInfo::kIsBypass;
  IEditController* c = in.controller;
  int32 count = c->getParameterCount();
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo info{};
    if (c->getParameterInfo(i, info) != kResultOk || (info.flags & skipped)) continue;
    ParamInfo p;
    p.label = utf16_to_utf8(info.title);
    p.units = utf16_to_utf8(info.units);
    p.id = info.id;
    p.stepCount = info.stepCount;
    // stepCount is one less than the number of values, so 1 means two states. This test comes
    // first, so a two-entry list is a bool as well.
    if (info.stepCount == 1) {
      p.kind = "bool";
      p.def = info.defaultNormalizedValue;
    } else if (info.stepCount >= 2 && (info.flags & ParameterInfo::kIsList)) {
      p.kind = "choice";
      // Turns the 0 to 1 default into an index: with stepCount 4 and a default of 0.5 it is 2, the
      // third of five choices.
      p.def = rounded(info.stepCount * info.defaultNormalizedValue);
      for (int32 j = 0; j <= info.stepCount; ++j) {
        // Zeroed for each value, so a text the plug-in doesn't fill in becomes an empty choice and
        // later indexes still match.
        String128 text{};
        c->getParamStringByValue(info.id, static_cast<double>(j) / info.stepCount, text);
        p.choices.push_back(utf16_to_utf8(text));
      }
    } else {
      p.kind = info.stepCount >= 2 ? "int" : "number";
      // The range is the controller's plain value at both ends of the normalized scale, in the
      // same units as the default.
      p.min = c->normalizedParamToPlain(info.id, 0);
      p.max = c->normalizedParamToPlain(info.id, 1);
      p.def = c->normalizedParamToPlain(info.id, info.defaultNormalizedValue);
    }
    record.params.push_back(std::move(p));
  }
  make_param_keys(record.params);
}

// Works on a half-opened instance, since each pointer is checked, and the reset at the end makes a
// second call do nothing. The order matters: the halves are disconnected while both are alive, and
// each object is terminated before its last reference here goes.
void close_instance(Instance& in) {
  if (in.componentPoint && in.controllerPoint) {
    in.componentPoint->disconnect(in.controllerPoint);
    in.controllerPoint->disconnect(in.componentPoint);
  }
  if (in.componentPoint) in.componentPoint->release();
  if (in.controllerPoint) in.controllerPoint->release();
  if (in.controller) {
    // A controller that is the component itself is terminated once, through the component below.
    if (in.separate) in.controller->terminate();
    in.controller->release();
  }
  if (in.processor) in.processor->release();
  if (in.component) {
    in.component->terminate();
    in.component->release();
  }
  in = Instance{};
}

std::string utf16_to_utf8(const char16* text) {
  std::string out;
  // Appends one code point as one to four bytes, six bits in each byte after the first: U+00E9
  // becomes C3 A9.
  auto put = [&out](char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  // Stops at the zero or after 128 characters, so a text that fills its whole array needs no
  // ending zero.
  for (int k = 0; k < 128 && text[k]; ++k) {
    char32_t u = text[k];
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < 128 && text[k + 1] >= 0xDC00 && text[k + 1] < 0xE000) {
      // A surrogate pair makes one code point: D83D DE00 gives 10000 + F400 + 200 = 1F600, all in
      // hex. The extra step then passes over the second half.
      put(0x10000 + ((u - 0xD800) << 10) + (text[k + 1] - 0xDC00));
      ++k;
    } else {
      put(u);
    }
  }
  return out;
}

// Makes the names by which requests address parameters. ASCII letters and digits are kept in lower
// case and each run of other bytes becomes one underscore, none at either end: "Dry/Wet Mix (%)"
// gives dry_wet_mix.
void make_param_keys(std::vector<ParamInfo>& params) {
  std::map<std::string, int> made;
  for (ParamInfo& p : params) {
    std::string key;
    for (unsigned char c : p.label) {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (alnum)
        key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      else if (!key.empty() && key.back() != '_')
        key += '_';
    }
    while (!key.empty() && key.back() == '_') key.pop_back();
    if (key.empty()) key = "param";
    // Equal keys are numbered in list order: gain, then gain_2. The names therefore depend on the
    // order in which the plug-in lists its parameters.
    int n = ++made[key];
    p.name = n == 1 ? key : key + "_" + std::to_string(n);
  }
}

}  // namespace tulvo::vst
