// Inverts in four bands on the host's worker threads, checking on each
// that the host says which worker it is; a wrong answer fails the render.
#include "ofx/plugins/test_plugin.h"

using namespace testplugin;

namespace {

constexpr unsigned bands = 4;

// One Work is shared by all the bands. The pictures are split by rows and need no lock; done and
// wrong are changed only while lock is held.
struct Work {
  Picture* source;
  Picture* output;
  OfxMutexHandle lock;
  unsigned done = 0;
  bool wrong = false;
};

// Each band ends where the next begins, so no row is missed or written twice even when the height
// does not divide evenly. Ten rows split into 0-1, 2-4, 5-6 and 7-9.
OfxStatus band(unsigned index, unsigned count, void* arg) {
  auto* work = static_cast<Work*>(arg);
  // Starts at a value no band has as its index, so a call that writes nothing counts as a wrong
  // answer.
  unsigned told = ~0u;
  threads->multiThreadIndex(&told);
  bool right = count == bands && told == index && threads->multiThreadIsSpawnedThread() == 1;
  int h = work->source->height;
  for (int y = int(index) * h / int(count); y < int(index + 1) * h / int(count); ++y)
    for (int x = 0; x < work->source->width; ++x)
      for (int c = 0; c < 4; ++c) work->output->at(x, y)[c] = 1 - work->source->at(x, y)[c];
  threads->mutexLock(work->lock);
  ++work->done;
  work->wrong |= !right;
  threads->mutexUnLock(work->lock);
  return kOfxStatOK;
}

OfxStatus render(const void* handle) {
  Picture source(handle, kOfxImageEffectSimpleSourceClipName);
  Picture output(handle, kOfxImageEffectOutputClipName);
  Work work{&source, &output, nullptr};
  threads->mutexCreate(&work.lock, 0);
  // The bands point into this stack frame, so multiThread must not return before they have all
  // finished. Only then may the mutex go and the counters be read without it.
  threads->multiThread(band, bands, &work);
  threads->mutexDestroy(work.lock);
  // Besides the workers' own findings, this checks that every band ran and that the calling thread
  // is not itself reported as a spawned one.
  if (work.done != bands || work.wrong || threads->multiThreadIsSpawnedThread() != 0) {
    messages->message(nullptr, kOfxMessageError, nullptr, "the workers were not told who they are");
    return kOfxStatFailed;
  }
  return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  if (is(action, kOfxActionDescribe)) return describe(handle, "Threaded invert");
  if (is(action, kOfxImageEffectActionDescribeInContext)) return defineClips(handle);
  if (is(action, kOfxImageEffectActionRender)) return render(handle);
  return kOfxStatReplyDefault;
}

OfxPlugin plugin = {kOfxImageEffectPluginApi, 1, "test.threaded", 1, 0, setHost, mainEntry};

}  // namespace

TEST_PLUGIN_EXPORT int OfxGetNumberOfPlugins() { return 1; }
TEST_PLUGIN_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
