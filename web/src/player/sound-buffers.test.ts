import { describe, expect, it } from "vitest";
import { SoundBuffers } from "./sound-buffers";

// A buffer of n float samples on one channel: 4n bytes.
const samples = (n: number) => ({ duration: n / 48000, length: n, numberOfChannels: 1 });

describe("decoded sound buffers", () => {
  it("drop the least recently used once the bytes pass the cap", () => {
    const kept = new SoundBuffers(400);
    kept.put("a", samples(40));
    kept.put("b", samples(40));
    kept.get("a");
    kept.put("c", samples(40));
    expect(["a", "b", "c"].filter((x) => kept.has(x))).toEqual(["a", "c"]);
    expect(kept.bytes).toBe(320);
  });

  it("keep the play under way and the newest over the cap, and trim once the play stops", () => {
    const kept = new SoundBuffers(400);
    kept.put("a", samples(60));
    kept.hold(["a"]);
    kept.put("b", samples(60));
    expect([kept.has("a"), kept.has("b"), kept.bytes]).toEqual([true, true, 480]);
    kept.hold([]);
    expect([kept.has("a"), kept.has("b"), kept.bytes]).toEqual([false, true, 240]);
  });

  it("count a reversed copy with its buffer, made once", () => {
    const kept = new SoundBuffers(1000);
    kept.put("a", samples(50));
    let made = 0;
    const make = () => {
      made++;
      return samples(50);
    };
    const first = kept.reversed("a", make);
    expect(kept.reversed("a", make)).toBe(first);
    expect([made, kept.bytes]).toEqual([1, 400]);
    expect(kept.reversed("gone", make)).toBeUndefined();
  });
});
