import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { timeline } from "../lib/records.fixture";
import { trackRenderCache } from "../player/render-cache";
import { CacheBars } from "./cache-bars";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

it("a failed stretch's bar says its render failed and why; a live one has none", async () => {
  vi.useFakeTimers();
  vi.stubGlobal("fetch", async () =>
    Response.json({
      segments: [
        { from: 0, to: 10, hash: "a", state: "failed", error: "no plug-in named blur" },
        { from: 10, to: 20, hash: "b", state: "needed", why: "an OFX plug-in" },
        { from: 20, to: 30, hash: "c", state: "live" },
      ],
    }),
  );
  const tl = timeline({ id: "bars" });
  trackRenderCache(tl);
  const { container } = render(<CacheBars tl={tl} ppf={2} />);
  await vi.advanceTimersByTimeAsync(300);
  const bars = [...container.querySelectorAll("[data-cache]")].map((b) => [b.getAttribute("data-cache"), b.getAttribute("title")]);
  expect(bars).toEqual([
    ["failed", "The render failed: no plug-in named blur"],
    ["needed", "an OFX plug-in"],
  ]);
});
