// 100 edits of a ten-minute timeline whose sound needs the mixdown: each
// edit makes a new mixdown address, decoded while the clips sound one by
// one, as a play after each edit does. Goal: the decoded bytes never pass
// the cap (a ratio of at most 1.0).
import { expect, test } from "vitest";
import type { Clip, Timeline } from "../../web/src/lib/records";
import { clip, source, timeline, track } from "../../web/src/lib/records.fixture";
import { soundCap, SoundBuffers, type SoundBuffer } from "../../web/src/player/sound-buffers";
import { planSound } from "../../web/src/player/sound-plan";

const fps = 25;
const rate = 48000;
const stereo = (seconds: number): SoundBuffer => ({ duration: seconds, length: seconds * rate, numberOfChannels: 2 });

const sources = Object.fromEntries(
  Array.from({ length: 10 }, (_, i) => [`s${i}`, source({ id: `s${i}`, frames: 60 * fps, fps, audio: `cache/s${i}/audio.m4a` })]),
);

// Ten one-minute clips, one panned, so the timeline plays from the mixdown.
function cut(edit: number): Timeline {
  const clips: Clip[] = Array.from({ length: 10 }, (_, i) =>
    clip({ id: `c${i}`, track: "A1", src: `s${i}`, at: i * 60 * fps, len: 60 * fps, gain: i === edit % 10 ? -(edit % 7) : 0, pan: i === 0 ? 0.3 : 0 }),
  );
  return timeline({ id: "t1", fps, tracks: [track({ id: "A1", kind: "audio" })], clips });
}

test("decoded sound after 100 edits of a mixdown timeline stays under the cap", () => {
  const buffers = new SoundBuffers<SoundBuffer>();
  let most = 0;
  const started = performance.now();
  for (let edit = 0; edit < 100; edit++) {
    const tl = cut(edit);
    // The play after the edit: nothing held, the plan, then each wanted file decoded.
    buffers.hold([]);
    const plan = planSound(tl, sources, (edit * 37 * fps) % (600 * fps), (a) => buffers.get(a));
    buffers.hold(plan.clips.map((c) => c.address));
    for (const address of plan.wanted) {
      buffers.put(address, address.includes("/mixdown?") ? stereo(600) : stereo(60));
      most = Math.max(most, buffers.bytes);
    }
  }
  const ms = performance.now() - started;
  const ratio = most / soundCap;
  console.log(`sound cache: most ${(most / 2 ** 20).toFixed(0)} MiB of ${soundCap / 2 ** 20} MiB (ratio ${ratio.toFixed(2)}), ${(ms / 100).toFixed(2)} ms an edit`);
  expect(ratio).toBeLessThanOrEqual(1.0);
});
