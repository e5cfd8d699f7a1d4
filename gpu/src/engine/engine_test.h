// The tests' engines on the software adapter, and moving floats and bytes
// in and out of their buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/src/engine/render_engine.h"

namespace tulvo::gpu::testing {

// An engine on the software adapter; its start-up failing ends the program.
inline RenderEngine* madeEngine(bool wideStores) {
  setenv("TULVO_GPU_SOFTWARE", "1", 1);
  auto made = RenderEngine::make(wideStores);
  if (!made) {
    std::fprintf(stderr, "no engine: %s\n", made.error().message().c_str());
    std::abort();
  }
  return std::move(made).value().release();
}

// Built once per test program: pipelines take a while on the software adapter.
// Never destroyed: the software driver stays loaded, and what it keeps for the
// whole process stays reachable instead of reading as a leak at exit.
inline RenderEngine& testEngine() {
  static RenderEngine* engine = madeEngine(true);
  return *engine;
}

// The same, its kernels storing 32-bit words, as on a device without 64-bit
// integers.
inline RenderEngine& narrowEngine() {
  static RenderEngine* engine = madeEngine(false);
  return *engine;
}

template <class T>
std::span<const std::byte> bytesOf(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

// Waits for the request and copies n values of buffer b back.
template <class T>
std::vector<T> readBack(RenderEngine& engine, const GpuBuffer& b, std::size_t n) {
  const GpuBuffer& staging = engine.Take(Slot::staging, n * sizeof(T));
  Recording rec = engine.Record();
  rec.Copy(b, 0, staging, 0, n * sizeof(T));
  engine.Submit(rec);
  engine.Finish();
  std::vector<T> out(n);
  std::memcpy(out.data(), engine.Staged(n * sizeof(T)).data(), n * sizeof(T));
  return out;
}

// The slot at exactly the values' size, holding them, in a command buffer of its own.
template <class T>
const GpuBuffer& filled(RenderEngine& engine, Slot s, const std::vector<T>& values) {
  const GpuBuffer& b = engine.Take(s, values.size() * sizeof(T));
  Recording rec = engine.Record();
  rec.Upload(b, 0, bytesOf(values));
  engine.Submit(rec);
  return b;
}

// Each value within tol of the one wanted.
inline void expectNear(const std::vector<float>& got, const std::vector<float>& want,
                       float tol = 1e-5f) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

}  // namespace tulvo::gpu::testing
