import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

// The page's benchmarks in `bench/page/`, run by `make bench` against the
// release backend; one file at a time, so they do not share the machine.
export default defineConfig({
  test: {
    dir: resolve(import.meta.dirname, "../bench/page"),
    include: ["*_bench.ts"],
    environment: "node",
    testTimeout: 600_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
