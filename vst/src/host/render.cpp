/*
 * Renders by opening a fresh instance, setting it up for offline work and passing the input
 * through it block by block. render_plugin closes the instance whichever step of render_open ended
 * the work. run_blocks puts the input after kLeadIn samples of silence and copies the output from
 * kLeadIn plus the latency on, so output frame 0 belongs to input frame 0. Parameter values become
 * normalized ones through to_normalized and travel with the first block.
 */
#include "vst/src/host/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vst/src/host/host_objects.h"

namespace tulvo::vst {
namespace {

// Also the block size announced in setupProcessing, so no process call may pass more samples than
// this.
constexpr int32 kBlock = 512;
constexpr std::int64_t kLeadIn = 8192;

// One buffer of a block's length per channel of every bus, made once.
struct Buses {
  std::vector<std::vector<float>> channels;
  std::vector<std::vector<float*>> pointers;
  std::vector<AudioBusBuffers> buffers;

  // Built in three stages, each pointing into the one before: samples, then channel pointers, then
  // bus structs. A copy of a Buses would still point at the samples of its source.
  explicit Buses(const std::vector<int>& counts) {
    for (int n : counts)
      for (int c = 0; c < n; ++c) channels.emplace_back(kBlock, 0.0f);
    std::size_t next = 0;
    for (int n : counts) {
      std::vector<float*> ps;
      for (int c = 0; c < n; ++c) ps.push_back(channels[next++].data());
      pointers.push_back(std::move(ps));
    }
    for (std::size_t b = 0; b < counts.size(); ++b) {
      AudioBusBuffers a{};
      a.numChannels = counts[b];
      a.channelBuffers32 = pointers[b].data();
      buffers.push_back(a);
    }
  }
};

// A block's input channel: silence, then samples from..to, then silence.
void fill(float* channel, const float* samples, std::int64_t from, std::int64_t to,
          std::int64_t n) {
  std::fill(channel, channel + from, 0.0f);
  if (to > from) std::copy(samples, samples + (to - from), channel + from);
  std::fill(channel + to, channel + n, 0.0f);
}

// Runs the blocks with the instance processing; the error text if a
// process call failed.
std::string run_blocks(Instance& in, const BusLayout& layout, const RenderArgs& args,
                       std::int64_t latency, Changes* first, Changes* empty) {
  Buses ins(layout.inputs), outs(layout.outputs);
  ProcessContext context{};
  context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
  context.sampleRate = args.rate;
  context.tempo = 120;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;
  const std::int64_t frames = args.frames;
  // Long enough for the delayed end of the sound to come out: 1000 frames with a latency of 64
  // make 9256 samples, 18 full blocks and one of 40.
  const std::int64_t total = frames + latency + kLeadIn;
  for (std::int64_t p = 0; p < total;) {
    auto n = static_cast<int32>(std::min<std::int64_t>(kBlock, total - p));
    // The block's samples [from, to) come from the input, the rest is silence.
    const std::int64_t from = std::clamp<std::int64_t>(kLeadIn - p, 0, n);
    // With 1000 frames and a latency of 64, the block at p = 8704 gets from = 0 and to = 488: its
    // first 488 samples are the end of the input and the last 24 are silence. The lower bound from
    // keeps the range from turning negative once the input is over.
    const std::int64_t to = std::clamp<std::int64_t>(kLeadIn + frames - p, from, n);
    // Past the input, no sample is read: the plane's start stands in.
    const std::int64_t j = to > from ? p + from - kLeadIn : 0;
    // Only the first input bus is fed; a mono one gets the left plane alone. Buffers of further
    // buses are not written here after their zero fill.
    fill(ins.pointers[0][0], args.inL + j, from, to, n);
    if (layout.inputs[0] >= 2) fill(ins.pointers[0][1], args.inR + j, from, to, n);
    // The plug-in sets these flags for its output, so those of the last block must not carry over.
    for (AudioBusBuffers& b : outs.buffers) b.silenceFlags = 0;
    context.projectTimeSamples = p;
    context.continousTimeSamples = p;
    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = static_cast<int32>(ins.buffers.size());
    data.numOutputs = static_cast<int32>(outs.buffers.size());
    data.inputs = ins.buffers.data();
    data.outputs = outs.buffers.data();
    // The values go in once, with the first block; later blocks get an empty list rather than a
    // null pointer.
    data.inputParameterChanges = p == 0 ? first : empty;
    data.processContext = &context;
    if (in.processor->process(data) != kResultOk) return "it failed while processing";
    const float* outLeft = outs.pointers[0][0];
    // A mono output is copied to both planes.
    const float* outRight = layout.outputs[0] >= 2 ? outs.pointers[0][1] : outLeft;
    // Block sample i is output sample p + i - kLeadIn - latency.
    const std::int64_t skip = kLeadIn + latency;
    // With a latency of 64, skip is 8256: the block at p = 8192 gives first_i = 64 and last_i =
    // 512, so its 448 samples go to output frames 0 to 447. Blocks that lie wholly in the lead-in
    // get an empty range.
    const std::int64_t first_i = std::clamp<std::int64_t>(skip - p, 0, n);
    const std::int64_t last_i = std::clamp<std::int64_t>(skip + frames - p, first_i, n);
    if (last_i > first_i) {
      const std::int64_t k = p + first_i - skip;
      std::copy(outLeft + first_i, outLeft + last_i, args.outL + k);
      std::copy(outRight + first_i, outRight + last_i, args.outR + k);
    }
    p += n;
  }
  return "";
}

// The order matters: the parameters must be listed before names are looked up, and VST3 wants
// setupProcessing while the component is still inactive. An early return leaves the closing to
// render_plugin.
std::string render_open(PluginInfo& record, Instance& in, const RenderArgs& args) {
  if (std::string e = open_instance(record, in); !e.empty()) return e;
  BusLayout layout;
  if (std::string e = setup_buses(in, layout); !e.empty()) return e;
  list_params(record, in);
  ProcessSetup setup{kOffline, kSample32, kBlock, args.rate};
  if (in.processor->setupProcessing(setup) != kResultOk)
    return "it would not take this sample rate";
  if (in.component->setActive(true) != kResultOk) return "it would not start processing";
  in.processor->setProcessing(true);
  auto latency = static_cast<std::int32_t>(in.processor->getLatencySamples());
  auto* first = new Changes;
  // A name that matches no listed parameter is passed over here.
  for (const auto& [name, value] : args.params) {
    for (const ParamInfo& p : record.params) {
      if (p.name != name) continue;
      double v = to_normalized(in, p, value);
      int32 index = 0;
      // Offset 0 of the first block lies at the start of the lead-in, so the plug-in has 8192
      // samples of silence to settle before the sound arrives.
      if (IParamValueQueue* q = first->addParameterData(p.id, index)) q->addPoint(0, v, index);
      if (in.controller) in.controller->setParamNormalized(p.id, v);
    }
  }
  auto* empty = new Changes;
  // A negative latency from a confused plug-in counts as none.
  std::string failed =
      run_blocks(in, layout, args, std::max<std::int32_t>(latency, 0), first, empty);
  // These objects are reference counted: release gives up the reference held here instead of
  // deleting them outright.
  first->release();
  empty->release();
  in.processor->setProcessing(false);
  in.component->setActive(false);
  return failed;
}

}  // namespace

std::string render_plugin(PluginInfo& record, const RenderArgs& args) {
  Instance in;
  std::string failed = render_open(record, in, args);
  close_instance(in);
  return failed;
}

double to_normalized(Instance& in, const ParamInfo& p, double value) {
  if (p.kind == "choice") {
    // A choice with a single entry would otherwise divide by zero.
    if (p.stepCount == 0) return 0;
    double index = std::clamp(std::round(value), 0.0, static_cast<double>(p.stepCount));
    return index / p.stepCount;
  }
  if (p.kind == "bool") return value >= 0.5 ? 1 : 0;
  double v = in.controller ? in.controller->plainParamToNormalized(p.id, value) : value;
  // Keeps an out-of-range value at the nearest end: 100 for a gain that stops at 16 dB gives 1.0.
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace tulvo::vst
