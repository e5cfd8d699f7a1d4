/*
 * Backs three C function tables for plug-ins: heap memory, threads with mutexes, and messages. Two
 * thread-local values tell a worker its index and that it was spawned; multiThread reads the
 * second to avoid starting threads from its own workers. Messages from several threads meet at
 * messageLock, under which an error text is left for the render.
 */
#include "ofx/src/host/small_suites.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace tulvo::ofx {

std::mutex messageLock;

namespace {

thread_local unsigned threadIndex = 0;
thread_local bool spawnedThread = false;

// Zero bytes become one, because malloc(0) may return null, which here means out of memory.
OfxStatus memoryAlloc(void*, size_t nBytes, void** out) {
  *out = std::malloc(nBytes ? nBytes : 1);
  return *out ? kOfxStatOK : kOfxStatErrMemory;
}

OfxStatus memoryFree(void* data) {
  std::free(data);
  return kOfxStatOK;
}

OfxStatus multiThread(OfxThreadFunctionV1* func, unsigned nThreads, void* customArg) {
  if (!func) return kOfxStatErrBadHandle;
  // A worker that calls this again runs the pieces in turn on its own thread. With nThreads 0
  // there is still one call, func(0, 1, customArg).
  if (nThreads < 2 || spawnedThread) {
    unsigned n = nThreads ? nThreads : 1;
    for (unsigned i = 0; i < n; ++i) func(i, n, customArg);
    return kOfxStatOK;
  }
  std::vector<std::thread> workers;
  // With room reserved no emplace_back reallocates; a bad_alloc there would destroy joinable
  // threads, which ends the process.
  workers.reserve(nThreads);
  bool started = true;
  for (unsigned i = 0; i < nThreads && started; ++i) {
    try {
      workers.emplace_back([=] {
        threadIndex = i;
        spawnedThread = true;
        func(i, nThreads, customArg);
      });
    } catch (const std::system_error&) {
      started = false;  // the system has no thread to spare: the work is not done
    }
  }
  // Workers already running are joined even after a failed start, for the same reason.
  for (std::thread& w : workers) w.join();
  return started ? kOfxStatOK : kOfxStatFailed;
}

// An unknown count, 0, becomes 1, and 64 becomes 32.
OfxStatus numCPUs(unsigned* n) {
  unsigned c = std::thread::hardware_concurrency();
  *n = c == 0 ? 1 : c > 32 ? 32 : c;
  return kOfxStatOK;
}

OfxStatus index(unsigned* i) {
  *i = threadIndex;
  return kOfxStatOK;
}

int isSpawned() { return spawnedThread ? 1 : 0; }

std::recursive_mutex* asMutex(OfxMutexHandle h) { return reinterpret_cast<std::recursive_mutex*>(h); }

// Recursive, so the creating thread can lock it lockCount times; it must unlock as often before
// another thread gets in.
OfxStatus mutexCreate(OfxMutexHandle* out, int lockCount) {
  auto* m = new std::recursive_mutex;
  for (int i = 0; i < lockCount; ++i) m->lock();
  *out = reinterpret_cast<OfxMutexHandle>(m);
  return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle h) {
  delete asMutex(h);
  return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle h) {
  asMutex(h)->lock();
  return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle h) {
  asMutex(h)->unlock();
  return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle h) {
  return asMutex(h)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}

OfxStatus message(void*, const char* type, const char*, const char* format, ...) {
  char text[2048] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  std::lock_guard hold(messageLock);
  if (type && std::strcmp(type, kOfxMessageError) == 0) lastError = text;
  std::fprintf(stderr, "ofx %s: %s\n", type ? type : "message", text);
  return kOfxStatOK;
}

OfxStatus clearPersistentMessage(void*) { return kOfxStatOK; }

}  // namespace

const OfxMemorySuiteV1 memorySuite = {memoryAlloc, memoryFree};
const OfxMultiThreadSuiteV1 multiThreadSuite = {
    multiThread, numCPUs,     index,     isSpawned,   mutexCreate,
    mutexDestroy, mutexLock,  mutexUnLock, mutexTryLock,
};
const OfxMessageSuiteV1 messageSuiteV1 = {message};
// One function fills both message entries, so an error sent through either lands in lastError.
const OfxMessageSuiteV2 messageSuiteV2 = {message, message, clearPersistentMessage};

}  // namespace tulvo::ofx
