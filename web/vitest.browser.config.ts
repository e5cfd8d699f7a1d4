import { defineConfig } from "vitest/config";

// The page in chromium against the real backend; one file at a time, since
// each starts its own backend and browser.
export default defineConfig({
  test: {
    environment: "node",
    include: ["browser/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
