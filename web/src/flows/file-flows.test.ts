import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { setChooser, type ChooserRequest } from "../lib/dialogs";
import { timeline } from "../lib/records.fixture";
import { fileName, handOff, handOffPath, importMediaDialog, importTimelineDialog, showInFolderLabel } from "./file-flows";

let backend: ReturnType<typeof fakeBackend>;
let asked: ChooserRequest[];
let choose: string[] | null;
let unset: () => void;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge({ ...initialState(), tl: timeline({ id: "t1", name: "Cut 1/2: final" }), path: "/p/Trip", renders: "" });
  currentNotices().forEach((n) => dismiss(n.id));
  asked = [];
  choose = null;
  unset = setChooser(async (request) => (asked.push(request), choose));
});
afterEach(() => {
  unset();
  vi.unstubAllGlobals();
});

const notices = () => currentNotices().map((n) => [n.title, n.description]).reverse();

describe("hand-off", () => {
  it.each([
    ["Cut 1/2: final", "otio", "/r/Cut 1-2- final.otio"],
    ["A/B: final", "edl", "/r/A-B- final.edl"],
  ])("proposes %s as a file of its own", (name, ext, path) => {
    expect(handOffPath("/r", name, ext)).toBe(path);
  });

  it.each([["/r/cut.otio", "cut.otio"], ["C:\\Renders\\cut.otio", "cut.otio"], ["cut.otio", "cut.otio"]])("names %s by its file", (path, name) => {
    expect(fileName(path)).toBe(name);
  });

  it("writes the file where chosen, says so and shows it", async () => {
    choose = ["/p/Trip/cut.otio"];
    serve(backend, { "POST api/timelines/t1/export": () => ({ path: "/p/Trip/cut.otio" }), "POST api/reveal": () => new Reply(500, { error: "no file browser" }) });
    await handOff("otio");
    await settle();
    expect(asked[0]).toMatchObject({ mode: "save", title: "Hand off as OpenTimelineIO", defaultPath: "/p/Trip/Cut 1-2- final.otio" });
    expect(backend.calls.map((c) => [c.url, c.body])).toEqual([
      ["api/timelines/t1/export", { kind: "otio", path: "/p/Trip/cut.otio" }],
      ["api/reveal", { path: "/p/Trip/cut.otio" }],
    ]);
    expect(notices()).toEqual([["Saved cut.otio", undefined]]);
  });

  it("tells a route the backend lacks, and a cancelled dialog tells nothing", async () => {
    serve(backend, {});
    await handOff("fcpxml");
    expect(backend.calls).toEqual([]);
    choose = ["/p/cut.fcpxml"];
    await handOff("fcpxml");
    expect(notices()).toEqual([["The timeline could not be written", "The editor couldn’t find that."]]);
  });
});

describe("imports through a dialog", () => {
  it("imports the chosen files and announces them", async () => {
    choose = ["/m/a.mov"];
    serve(backend, { "POST api/imports": () => [{ id: "i1", name: "a.mov", status: "queued" }] });
    await importMediaDialog();
    expect(asked[0]).toMatchObject({ mode: "open", title: "Import media", multiple: true });
    expect(backend.calls[0].body).toEqual({ paths: ["/m/a.mov"] });
    expect(notices()).toEqual([["Importing a.mov", undefined]]);
  });

  it("says what a timeline import brings and lacks", async () => {
    choose = ["/x/cut.otio"];
    serve(backend, {
      "POST api/timelines/import": () => ({ name: "Cut", importing: 3, missing: 1, not_found: ["gone.mov"] }),
      "GET api/timelines": () => [],
    });
    await importTimelineDialog();
    expect(notices()).toEqual([["Cut · importing 3 files first · 1 clip not found", "gone.mov"]]);
  });

  it("counts and names what a timeline import left out", async () => {
    choose = ["/x/cut.edl"];
    serve(backend, {
      "POST api/timelines/import": () => ({ name: "Cut", timeline: "t2", missing: 0, not_found: [], refused: 1, dropped: 0, not_placed: ["line 4: it is not a line this reader knows: SPLIT:"] }),
      "GET api/timelines": () => [],
    });
    await importTimelineDialog();
    expect(notices().at(-1)).toEqual(["Cut · 1 item left out", "line 4: it is not a line this reader knows: SPLIT:"]);
  });

  it("tells a timeline the backend refuses", async () => {
    choose = ["/x/cut.edl"];
    serve(backend, { "POST api/timelines/import": () => new Reply(400, { error: "that is no EDL" }) });
    await importTimelineDialog();
    expect(notices()).toEqual([["That timeline could not be read", "That is no EDL."]]);
  });
});

describe("the label of showing a file", () => {
  it.each([
    ["MacIntel", "Mozilla/5.0 (Macintosh)", "Show in Finder"],
    ["Win32", "Mozilla/5.0 (Windows NT 10.0)", "Show in File Explorer"],
    ["Linux x86_64", "Mozilla/5.0 (X11; Linux x86_64)", "Show in folder"],
  ])("on %s", (platform, userAgent, label) => {
    expect(showInFolderLabel({ platform, userAgent })).toBe(label);
  });
});
