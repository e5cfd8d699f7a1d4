import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, settle } from "../fakes/fake-backend";
import { initialState, merge, readNow } from "../state/store";
import { refreshHistory } from "./timelines";
import { step, timeline } from "../lib/records.fixture";

let backend: ReturnType<typeof fakeBackend>;
const steps = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => step({ rev: from + i }));

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), history: undefined, tl: timeline({ id: "t1" }), rev: 1 });
});
afterEach(() => vi.unstubAllGlobals());

describe("history refresh", () => {
  it("asks for everything first, then only what is new, keeping the last 500 steps", async () => {
    const first = refreshHistory();
    (await backend.requests(1))[0].answer(200, { revision: 498, steps: steps(1, 498) });
    await first;
    expect(backend.calls[0].url).toBe("api/timelines/t1/history");
    const second = refreshHistory();
    const call = (await backend.requests(2))[1];
    expect(call.url).toBe("api/timelines/t1/history?since=498");
    call.answer(200, { revision: 505, steps: steps(497, 505) });
    await second;
    const history = readNow().history!;
    expect(history).toMatchObject({ revision: 505, of: "t1" });
    expect(history.steps).toHaveLength(500);
    expect(history.steps[0]).toEqual(step({ rev: 6 }));
    expect(history.steps.at(-1)).toEqual(step({ rev: 505 }));
    expect(new Set(history.steps.map((s) => s.rev)).size).toBe(500);
  });

  it("an answer older than the revision asked from replaces the history by the whole one", async () => {
    merge({ history: { revision: 40, steps: steps(1, 40), back: [], of: "t1" } });
    const run = refreshHistory();
    (await backend.requests(1))[0].answer(200, { revision: 3, steps: [] });
    await settle();
    expect(backend.calls[1].url).toBe("api/timelines/t1/history");
    backend.calls[1].answer(200, { revision: 3, steps: steps(1, 3) });
    await run;
    expect(readNow().history).toMatchObject({ revision: 3, steps: steps(1, 3) });
  });

  it("a history for a timeline no longer open is not stored", async () => {
    const run = refreshHistory();
    merge({ tl: timeline({ id: "t2" }) });
    (await backend.requests(1))[0].answer(200, { revision: 2, steps: steps(1, 2) });
    await run;
    expect(readNow().history).toBeUndefined();
  });
});
