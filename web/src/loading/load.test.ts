import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { currentNotices, dismiss } from "../kit/notices";
import { isHome, projectId, setProject } from "../state/address";
import { closeStream, listen } from "./events";
import { fakeBackend, Reply, serve, settle, type Call } from "../fakes/fake-backend";
import { FakeEventSource } from "../fakes/fake-event-source";
import { loadApp, resync } from "./load";
import { onTimelineArriving } from "./timelines";
import { holdReadsWith } from "./held-reads";
import { rememberTimeline, startEarlyReads, type AskFirstFrame } from "./early-reads";
import { raiseGeneration } from "../state/requests";
import { initialState, merge, readNow } from "../state/store";

let backend: ReturnType<typeof fakeBackend>;
const urls = () => backend.calls.map((c) => `${c.method} ${c.url}`);
const tl = { id: "t1", tracks: [], clips: [] };

// A route given as null is taken away, so the backend answers it with a 404.
function start(routes: Record<string, ((call: Call) => unknown) | null>): void {
  const all: Record<string, ((call: Call) => unknown) | null> = {
    "GET api/runtime": () => ({ components: [{ name: "ffmpeg", kind: "tool" }, { name: "house", kind: "agent" }] }),
    "GET api/timelines/t1/history": () => ({ revision: 1, steps: [] }),
    "GET api/timelines/t1": () => ({ timeline: tl, revision: 1 }),
    "GET api/jobs": () => ({ jobs: [] }),
    "GET api/background": () => [],
    "GET api/imports": () => [{ id: "i1" }],
    "GET api/agent/runs": () => [],
    "GET api/proposals": () => [],
    "GET api/agents": () => ({ harnesses: [], default: "" }),
    ...routes,
  };
  for (const key of Object.keys(all)) if (all[key] === null) delete all[key];
  serve(backend, all as Record<string, (call: Call) => unknown>);
}

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("EventSource", FakeEventSource);
  FakeEventSource.made = [];
  closeStream();
  setProject("p1");
  merge(initialState());
  currentNotices().forEach((n) => dismiss(n.id));
});
afterEach(() => {
  closeStream();
  vi.unstubAllGlobals();
});

describe("loading the app", () => {
  it("a project with no timeline gets one named Timeline 1, and the stream opens", async () => {
    start({
      "GET api/app": () => ({ project: { id: "p1", name: "Demo", path: "/work/Demo" }, open: [{ id: "p1" }] }),
      "GET api/project": () => ({ project: { id: "p1" }, path: "/m/p1", timelines: [] }),
      "POST api/timelines": () => ({ id: "t1" }),
      "GET api/timelines": () => [{ id: "t1" }],
    });
    await loadApp();
    await settle();
    const created = backend.calls.find((c) => c.method === "POST" && c.url === "api/timelines");
    expect(created?.body).toMatchObject({ name: "Timeline 1" });
    expect(readNow()).toMatchObject({ path: "/m/p1", rev: 1, imports: [{ id: "i1" }], open: [{ id: "p1" }] });
    expect(readNow().runtime).toEqual([{ name: "ffmpeg", kind: "tool" }]);
    expect(FakeEventSource.made).toHaveLength(1);
  });

  it("a project address whose project the backend no longer names moves to home", async () => {
    start({ "GET api/app": () => ({ project: null, open: [] }) });
    await loadApp();
    expect(projectId()).toBeUndefined();
    expect(isHome()).toBe(true);
    expect(urls()).not.toContain("GET api/project");
  });

  it("a backend that cannot be reached shows offline", async () => {
    const down = (() => Promise.reject(new TypeError("Failed to fetch"))) as unknown as typeof fetch;
    vi.stubGlobal("fetch", down);
    await loadApp();
    expect(readNow().offline).toBe(true);
  });

  it("a timeline that cannot be read leaves the page unopened with a sentence", async () => {
    start({
      "GET api/app": () => ({ project: { id: "p1", name: "Demo", path: "/work/Demo" }, open: [] }),
      "GET api/project": () => ({ project: { id: "p1" }, path: "/m/p2", timelines: [{ id: "t9" }] }),
    });
    await loadApp();
    expect(readNow().unopened).toBe("Its timeline couldn’t be read. The editor couldn’t find that.");
  });

  it("a load whose answers come after the page left the project says nothing of them", async () => {
    start({
      "GET api/app": () => ({ project: { id: "p1", name: "Demo", path: "/work/Demo" }, open: [] }),
      "GET api/project": () => ({ project: { id: "p1" }, path: "/m/p1", timelines: [{ id: "t1" }] }),
      "GET api/timelines/t1": () => {
        raiseGeneration();
        return { timeline: tl, revision: 1 };
      },
    });
    await loadApp();
    expect(readNow().unopened).toBeUndefined();
    expect(currentNotices()).toEqual([]);
  });

  // What reaches the artist: the warnings the root shows, and the notices.
  function told(): () => string[] {
    const warnings: string[] = [];
    onTestFinished(listen((e) => e.type === "warning" && warnings.push(String(e.error))));
    return () => [...warnings, ...currentNotices().map((n) => `${n.title} ${n.description ?? ""}`)];
  }

  const openProject = {
    "GET api/app": () => ({ project: { id: "p1", name: "Demo", path: "/work/Demo" }, open: [] }),
    "GET api/project": () => ({ project: { id: "p1" }, path: "/m/p1", timelines: [{ id: "t1" }] }),
  };

  it.each([
    ["has no route", null, "The editor couldn’t find that."],
    ["takes another method", () => new Reply(405, "Method Not Allowed"), "This editor can’t do that yet."],
  ])("an imports list that %s is told, and the project opens", async (_name, route, line) => {
    start({ ...openProject, "GET api/imports": route });
    const shown = told();
    await loadApp();
    expect(readNow()).toMatchObject({ unopened: undefined, rev: 1 });
    expect(shown()).toEqual([`Its renders and imports couldn’t be read. ${line}`]);
  });

  it("a list the backend fails to read is told in the page's words, with its reason", async () => {
    start({ ...openProject, "GET api/imports": () => new Reply(500, { error: "disk full" }) });
    const shown = told();
    await loadApp();
    expect(readNow().unopened).toBeUndefined();
    expect(shown()).toEqual(["Its renders and imports couldn’t be read. Disk full."]);
    expect(currentNotices()[0].data).toEqual({ bad: true });
  });

  it("hands the timeline on as it arrives, and draws it once the hand-off settles", async () => {
    start(openProject);
    let settled: () => void = () => undefined;
    const handed: Array<{ id: string; drawn: boolean }> = [];
    onTimelineArriving((arrived) => {
      handed.push({ id: arrived.id, drawn: readNow().tl !== undefined });
      return new Promise((done) => (settled = done));
    });
    onTestFinished(() => onTimelineArriving(() => undefined));
    const loading = loadApp();
    await settle();
    expect(handed).toEqual([{ id: "t1", drawn: false }]);
    expect(readNow().tl).toBeUndefined();
    settled();
    await loading;
    expect(readNow().tl?.id).toBe("t1");
  });

  it("draws the timeline before the reads it does not need are asked for, and ends once they land", async () => {
    start(openProject);
    const held: Array<() => void> = [];
    holdReadsWith((run) => held.push(run));
    onTestFinished(() => holdReadsWith((run) => run()));
    let ended = false;
    const loading = loadApp().then(() => (ended = true));
    await settle();
    const later = ["GET api/runtime", "GET api/agent/runs", "GET api/proposals", "GET api/jobs", "GET api/background", "GET api/imports", "GET api/timelines/t1/history"];
    const asked = (read: string) => urls().some((u) => u.startsWith(read));
    expect(readNow().tl?.id).toBe("t1");
    expect(later.filter(asked)).toEqual([]);
    expect(ended).toBe(false);
    held.splice(0).forEach((run) => run());
    await loading;
    await settle();
    expect(later.filter(asked)).toEqual(later);
    expect(readNow()).toMatchObject({ imports: [{ id: "i1" }], runtime: [{ name: "ffmpeg", kind: "tool" }], history: { revision: 1 } });
  });

  it("reads the proposals with the project", async () => {
    start({ ...openProject, "GET api/proposals": () => [{ id: "p1", timeline: "t1", status: "open", after: tl }] });
    await loadApp();
    await settle();
    expect(readNow().proposal?.id).toBe("p1");
  });

  it.each([["the agent's runs", "GET api/agent/runs"], ["the proposals", "GET api/proposals"]])(
    "a failed read of %s is told, and the project still opens",
    async (_, route) => {
      start({ ...openProject, [route]: () => new Reply(500, { error: "thread store unreadable" }) });
      const shown = told();
      await loadApp();
      await settle();
      expect(readNow()).toMatchObject({ unopened: undefined, rev: 1 });
      expect(shown()).toEqual(["The agent’s conversations couldn’t be read Thread store unreadable."]);
    },
  );
});

describe("reading again after a break", () => {
  beforeEach(() => merge({ project: { id: "p1" }, tl: { ...tl, id: "t1" } as never }));

  it("tells the first read that failed, once", async () => {
    start({
      "GET api/app": () => ({ project: { id: "p1" }, open: [] }),
      "GET api/project": () => ({ project: { id: "p1" } }),
      "GET api/agent/runs": () => [],
      "GET api/proposals": () => [],
      "GET api/imports": () => new Reply(500, { error: "the journal is broken" }),
    });
    await resync();
    expect(currentNotices().map((n) => [n.title, n.description])).toEqual([
      ["The editor couldn’t catch up with changes made meanwhile", "The journal is broken."],
    ]);
  });

  it("says nothing when every read lands", async () => {
    start({ "GET api/app": () => ({ project: { id: "p1" }, open: [] }), "GET api/project": () => ({ project: { id: "p1" } }), "GET api/agent/runs": () => [], "GET api/proposals": () => [] });
    await resync();
    expect(currentNotices()).toEqual([]);
    expect(readNow().imports).toEqual([{ id: "i1" }]);
  });
});

// The first frames asked for early, by timeline.
let asks: string[] = [];
const asker = async (): Promise<AskFirstFrame> => (early) => asks.push(early.id);
beforeEach(() => (asks = []));

describe("the reads asked for before the editor loads", () => {
  const app = { "GET api/app": () => ({ project: { id: "p1", name: "Demo", path: "/work/Demo" }, open: [] }) };
  const count = (call: string) => urls().filter((u) => u === call).length;

  it("are taken by the first load, each asked for once, the remembered timeline among them", async () => {
    rememberTimeline("/m/p1", "t2");
    onTestFinished(() => localStorage.clear());
    start({
      ...app,
      "GET api/project": () => ({ project: { id: "p1" }, path: "/m/p1", timelines: [{ id: "t1" }, { id: "t2" }] }),
      "GET api/timelines/t2": () => ({ timeline: { ...tl, id: "t2" }, revision: 4 }),
    });
    startEarlyReads(asker, "/p/p1/");
    await settle();
    expect(urls()).toEqual(["GET api/app", "GET api/project", "GET api/timelines/t2"]);
    expect(asks).toEqual(["t2"]);
    await loadApp();
    expect(readNow()).toMatchObject({ path: "/m/p1", rev: 4, tl: { id: "t2" } });
    for (const read of ["GET api/app", "GET api/project", "GET api/timelines/t2"]) expect(count(read)).toBe(1);
    expect(count("GET api/timelines/t1")).toBe(0);
  });

  it("a page with no project reads nothing early", () => {
    start(app);
    startEarlyReads(asker, "/");
    expect(urls()).toEqual([]);
  });

  it("an early read that failed is told as the load's own", async () => {
    start({ ...app, "GET api/project": () => ({ project: { id: "p1" }, path: "/m/p2", timelines: [{ id: "t9" }] }) });
    startEarlyReads(asker, "/p/p1/");
    await loadApp();
    expect(readNow().unopened).toBe("Its timeline couldn’t be read. The editor couldn’t find that.");
    expect(count("GET api/timelines/t9")).toBe(1);
  });

  it("are not taken after the page left the project they were asked of", async () => {
    start({ ...app, "GET api/project": () => ({ project: { id: "p1" }, path: "/m/p1", timelines: [{ id: "t1" }] }) });
    startEarlyReads(asker, "/p/p1/");
    await settle();
    raiseGeneration();
    await loadApp();
    expect(readNow()).toMatchObject({ rev: 1, tl: { id: "t1" } });
    for (const read of ["GET api/app", "GET api/project", "GET api/timelines/t1"]) expect(count(read)).toBe(2);
  });
});

describe("the entry's wait for the first frame's media to be asked for", () => {
  // Only the wait's own timer is held, so the first part settles by the ask alone.
  it("lasts until the timeline is read, or a moment when that is slow", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    onTestFinished(() => void vi.useRealTimers());
    const project = { project: { id: "p1" }, path: "/m/p1", timelines: [{ id: "t1" }] };
    const watch = (p: Promise<void>) => {
      let settled = false;
      void p.then(() => (settled = true));
      return () => settled;
    };
    const answer = async (n: number, url: string, body: unknown) => (await backend.requests(n)).find((c) => c.url === url)!.answer(200, body);
    // Turns of the event loop that leave the held timer alone.
    const immediate = (globalThis as unknown as { setImmediate: (run: () => void) => void }).setImmediate;
    const turns = async (until: () => boolean) => {
      for (let i = 0; i < 200 && !until(); i++) await new Promise<void>((done) => immediate(done));
    };

    const asked = watch(startEarlyReads(asker, "/p/p1/"));
    await answer(2, "api/project", project);
    await backend.requests(3);
    await turns(asked);
    expect(asked()).toBe(false);
    await answer(3, "api/timelines/t1", { timeline: tl, revision: 1 });
    await turns(asked);
    expect(asked()).toBe(true);
    expect(asks).toEqual(["t1"]);

    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    const slow = watch(startEarlyReads(asker, "/p/p1/"));
    await answer(2, "api/project", project);
    await backend.requests(3);
    await turns(slow);
    expect(slow()).toBe(false);
    vi.advanceTimersByTime(100);
    await turns(slow);
    expect(slow()).toBe(true);
  });
});

describe("the first frame drawn before the editor", () => {
  const project = { project: { id: "p1", working: "rec709" }, path: "/m/p1", timelines: [{ id: "t1" }] };
  const cases: Array<[string, Record<string, unknown>, string | undefined, object | undefined]> = [
    ["a Pro project's Edit page", { mode: "pro", onboarded: true }, undefined, { colour: false }],
    ["in the working colour space", { mode: "pro", onboarded: true }, "acescct", { colour: true }],
    ["not on the Lite page", { mode: "lite", onboarded: true }, undefined, undefined],
    ["not under onboarding", { mode: "pro", onboarded: false }, undefined, undefined],
  ];
  for (const [what, settings, working, shown] of cases) {
    it(`is drawn on ${what}`, async () => {
      start({
        "GET api/app": () => ({ ...settings, project: { id: "p1" }, open: [] }),
        "GET api/project": () => ({ ...project, project: { ...project.project, working: working ?? "rec709" } }),
      });
      let show: Promise<unknown> | undefined;
      const load = vi.fn();
      startEarlyReads(async () => (_tl, _sources, how) => (show = how), "/p/p1/", { load });
      await settle();
      expect(await show).toEqual(shown);
      // The code that draws it is sent for at once, and told the same.
      expect(load).toHaveBeenCalledTimes(1);
      expect(await load.mock.calls[0][0]).toEqual(shown);
    });
  }

  it("is not drawn on a project page that opens on another page", async () => {
    localStorage.setItem("tulvo-editor:page", "media");
    onTestFinished(() => localStorage.clear());
    start({ "GET api/app": () => ({ mode: "pro", onboarded: true, project: { id: "p1" }, open: [] }), "GET api/project": () => project });
    let show: Promise<unknown> | undefined;
    startEarlyReads(async () => (_tl, _sources, how) => (show = how), "/p/p1/");
    await settle();
    expect(await show).toBeUndefined();
  });
});
