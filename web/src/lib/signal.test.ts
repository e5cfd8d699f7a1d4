import { describe, expect, it } from "vitest";

import { valueSignal } from "./signal";

describe("valueSignal", () => {
  it("tells each listener now and on every change, but not of the same value", () => {
    const clock = valueSignal(0);
    const seen: number[] = [];
    const off = clock.on((v) => seen.push(v));
    clock.set(1.5);
    clock.set(1.5);
    clock.set(2);
    off();
    clock.set(3);
    expect(seen).toEqual([0, 1.5, 2]);
    expect(clock.get()).toBe(3);
  });

  it("lets a listener unsubscribe while being told", () => {
    const s = valueSignal("a");
    const seen: string[] = [];
    const off = s.on((v) => {
      seen.push(v);
      if (v === "b") off();
    });
    s.on((v) => seen.push(`second ${v}`));
    s.set("b");
    s.set("c");
    expect(seen).toEqual(["a", "second a", "b", "second b", "second c"]);
  });
});
