import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

// The page in chromium against the real backend. Each file starts its own
// backend on a free port, its own browser and any dev server with its own
// cache, so files run side by side: three at once keep an eight-core
// machine busy without starving any one of them, and so in proportion.
export default defineConfig({
  test: {
    environment: "node",
    include: ["browser/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: true,
    maxWorkers: Math.max(1, Math.floor((availableParallelism() * 3) / 8)),
  },
});
