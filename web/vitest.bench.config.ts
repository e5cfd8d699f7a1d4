import { defineConfig } from "vitest/config";

// The page's benchmarks: node programs that print what they measure and
// fail when a goal is missed.
export default defineConfig({
  test: { environment: "node", include: ["bench/**/*.bench.ts"], testTimeout: 120_000 },
});
