import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve, settle } from "../fakes/fake-backend";
import { initialState, merge, readNow, type Json } from "../state/store";
import type { Timeline } from "../lib/records";
import { currentNotices } from "../kit/notices";
import { NewTimelineSheet } from "./new-timeline-sheet";
import { ProjectSettingsSheet } from "./project-settings-sheet";
import { autonomyOf, projectForm, projectPatch, timelineNote, timelineSet } from "./settings-choices";
import { openSheet, openSheetNow } from "./sheet-store";
import { TimelineSettingsSheet } from "./timeline-settings-sheet";
import { timeline as aTimeline } from "../lib/records.fixture";

const clip = { id: "c1", src: "s1", track: "V1", at: 0, in: 0, out: 24 } as unknown as Timeline["clips"][number];
const timeline = (more: Partial<Timeline> = {}): Timeline => aTimeline({ id: "t1", name: "Cut", w: 1920, h: 1080, fps: 24, clips: [clip], ...more });

describe("the agent's level", () => {
  it.each<[string, Json | undefined, string]>([
    ["a set level wins over the old switch", { autonomy: "plan", agent_access: "allow" }, "plan"],
    ["all", { autonomy: "all" }, "all"],
    ["edit", { autonomy: "edit", agent_access: "allow" }, "edit"],
    ["no level, access allowed", { agent_access: "allow" }, "all"],
    ["no level, access asked", { agent_access: "ask" }, "edit"],
    ["an unknown level falls back to the switch", { autonomy: "wild", agent_access: "allow" }, "all"],
    ["nothing set", {}, "edit"],
    ["no project", undefined, "edit"],
  ])("%s", (_, project, level) => {
    expect(autonomyOf(project)).toBe(level);
  });
});

describe("the project settings patch", () => {
  const project: Json = { name: "Trip", w: 3840, h: 2160, fps: 25, proxy: 1920, ask_me: "start" };

  it("starts from the project, reading what is unset as the defaults", () => {
    expect(projectForm({ name: "Old", w: 0, fps: 0 })).toEqual({
      name: "Old", w: 1920, h: 1080, fps: 24, proxy: 1280, autonomy: "edit", ask_me: "unsure", colour_space: "rec709", working: "rec709",
    });
  });

  it.each<[string, Partial<ReturnType<typeof projectForm>>, Json, number | undefined]>([
    ["untouched: no proxy", {}, project, undefined],
    ["untouched with no proxy stored: none sent", {}, { name: "Trip" }, undefined],
    ["Full size", { proxy: 16384 }, project, 16384],
    ["back to the default from another size", { proxy: 1280 }, project, 1280],
  ])("proxy %s", (_, change, from, proxy) => {
    const patch = projectPatch({ ...projectForm(from), ...change }, from);
    expect(patch.proxy).toBe(proxy);
    expect("proxy" in patch).toBe(proxy !== undefined);
  });

  it.each([
    ["  Holiday  ", "Holiday"],
    ["   ", "Trip"],
  ])("the name %j is sent as %j", (typed, sent) => {
    expect(projectPatch({ ...projectForm(project), name: typed }, project)).toEqual({
      name: sent, w: 3840, h: 2160, fps: 25, autonomy: "edit", ask_me: "start", colour_space: "rec709", working: "rec709",
    });
  });
});

describe("the timeline settings rules", () => {
  it("an unchanged frame sends nothing; a change sends the whole frame", () => {
    expect(timelineSet(timeline(), { w: 1920, h: 1080, fps: 24 })).toBeUndefined();
    expect(timelineSet(timeline({ w: 0, h: 0, fps: 0 }), { w: 1920, h: 1080, fps: 24 })).toBeUndefined();
    expect(timelineSet(timeline(), { w: 1920, h: 1080, fps: 25 })).toEqual({ op: "timeline_set", width: 1920, height: 1080, fps: 25 });
    expect(timelineSet(timeline(), { w: 1080, h: 1920, fps: 24 })).toEqual({ op: "timeline_set", width: 1080, height: 1920, fps: 24 });
  });

  const moves = "Every clip keeps its place in time, its cuts on the nearest frame at the new rate.";
  const fits = "Clips of another size fit inside the frame; place them in the Inspector.";
  it.each([
    ["a new rate with clips", timeline(), 30, moves],
    ["the same rate", timeline(), 24, fits],
    ["a new rate without clips", timeline({ clips: [] }), 30, fits],
  ])("%s", (_, tl, fps, note) => {
    expect(timelineNote(tl, fps)).toBe(note);
  });
});

describe("the sheets against the backend", () => {
  let backend: ReturnType<typeof fakeBackend>;
  beforeEach(() => {
    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
    merge({
      ...initialState(),
      app: { mode: "pro" },
      project: { name: "Trip", w: 3840, h: 2160, fps: 25, sources: [{ id: "s1" }] },
      path: "/home/ana/Projects/Trip",
      timelines: [{ id: "t1", name: "Cut" }],
      tl: timeline(),
      rev: 4,
    });
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    openSheet(undefined);
  });

  const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
  // Base UI picks an option on the whole pointer sequence, not a bare click.
  const choose = async (select: string, option: string) => {
    fireEvent.click(screen.getByRole("combobox", { name: select }));
    const item = await screen.findByRole("option", { name: option });
    fireEvent.pointerDown(item, { pointerType: "mouse" });
    fireEvent.mouseDown(item);
    fireEvent.pointerUp(item, { pointerType: "mouse" });
    fireEvent.mouseUp(item);
    fireEvent.click(item, { detail: 1 });
  };
  const requests = () => backend.calls.map((c) => `${c.method} ${c.url}`);

  it("project settings: saves the project, keeps its sources, rereads the app, then saves both styles", async () => {
    openSheet("project");
    serve(backend, {
      "GET api/style": () => ({ user: "Tight cuts.", project: "" }),
      "PATCH api/project": (c) => ({ ...(c.body as Json), sources: [] }),
      "GET api/app": () => ({ mode: "pro", open: [] }),
      "PUT api/style": (c) => c.body,
    });
    render(<ProjectSettingsSheet />);
    await settle();
    expect(screen.getByLabelText("Your style")).toHaveProperty("value", "Tight cuts.");
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: " Holiday " } });
    fireEvent.change(screen.getByLabelText("Project style"), { target: { value: "Warm." } });
    press("Save");
    await vi.waitFor(() => expect(openSheetNow()).toBeUndefined());
    expect(requests()).toEqual(["GET api/style", "PATCH api/project", "GET api/app", "PUT api/style"]);
    expect(backend.calls[1].body).toEqual({ name: "Holiday", w: 3840, h: 2160, fps: 25, autonomy: "edit", ask_me: "unsure", colour_space: "rec709", working: "rec709" });
    expect(backend.calls[3].body).toEqual({ user: "Tight cuts.", project: "Warm." });
    expect(readNow().project).toMatchObject({ name: "Holiday", sources: [{ id: "s1" }] });
    expect(readNow().app).toEqual({ mode: "pro", open: [] });
  });

  it("project settings: a refused save keeps the sheet open and sends no styles", async () => {
    openSheet("project");
    render(<ProjectSettingsSheet />);
    (await backend.requests(1))[0].answer(200, { user: "", project: "" });
    await settle();
    press("Save");
    const [, patch] = await backend.requests(2);
    patch.answer(400, { error: "a frame is up to 16384 pixels each way" });
    await vi.waitFor(() => expect(currentNotices()[0]).toMatchObject({ title: "That did not work", description: "A frame is up to 16384 pixels each way.", data: { bad: true } }));
    await settle();
    expect(requests()).toEqual(["GET api/style", "PATCH api/project"]);
    expect(openSheetNow()).toBe("project");
    expect(readNow().project?.name).toBe("Trip");
  });

  it("project settings: styles that cannot be read stay hidden and are left alone", async () => {
    openSheet("project");
    serve(backend, { "PATCH api/project": (c) => c.body, "GET api/app": () => ({ mode: "pro" }) });
    render(<ProjectSettingsSheet />);
    await settle();
    expect(screen.queryByLabelText("Your style")).toBeNull();
    expect(screen.getByLabelText("On its own")).toBeTruthy();
    press("Save");
    await vi.waitFor(() => expect(openSheetNow()).toBeUndefined());
    expect(requests()).toEqual(["GET api/style", "PATCH api/project", "GET api/app"]);
  });

  it("new timeline: an empty name takes the count from when the sheet opened, at the project's frame", async () => {
    openSheet("new-timeline");
    serve(backend, {
      "POST api/timelines": () => ({ id: "t2" }),
      "GET api/timelines/t2/history": () => ({ revision: 0, steps: [] }),
      "GET api/timelines/t2": () => ({ timeline: timeline({ id: "t2", clips: [] }), revision: 0 }),
      "GET api/timelines": () => [{ id: "t1" }, { id: "t2" }, { id: "t3" }],
    });
    render(<NewTimelineSheet />);
    expect(screen.getByLabelText("Name")).toHaveProperty("value", "Timeline 2");
    merge({ timelines: [{ id: "t1" }, { id: "t9" }] });
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  " } });
    press("Create");
    await vi.waitFor(() => expect(openSheetNow()).toBeUndefined());
    expect(backend.calls[0].body).toEqual({ name: "Timeline 2", from: "", w: 3840, h: 2160, fps: 25 });
    expect(readNow().tl?.id).toBe("t2");
  });

  it("new timeline: a failure keeps the sheet open", async () => {
    openSheet("new-timeline");
    render(<NewTimelineSheet />);
    press("Create");
    (await backend.requests(1))[0].answer(400, { error: "a timeline needs a name" });
    await vi.waitFor(() => expect(currentNotices()[0]).toMatchObject({ title: "That did not work", description: "A timeline needs a name." }));
    expect(openSheetNow()).toBe("new-timeline");
  });

  it("timeline settings: unchanged sends nothing and closes", async () => {
    openSheet("timeline");
    render(<TimelineSettingsSheet />);
    expect(screen.getByText("Clips of another size fit inside the frame; place them in the Inspector.")).toBeTruthy();
    press("Save");
    await settle();
    expect(backend.calls).toHaveLength(0);
    expect(openSheetNow()).toBeUndefined();
  });

  it.each([
    ["lands and closes", { status: "ok", timeline: timeline({ fps: 30 }), new_revision: 5 }, undefined],
    ["is refused, says why and stays open", { status: "error", error: "the timeline is locked" }, "timeline"],
  ])("timeline settings: a new rate is one timeline_set that %s", async (_, answer, after) => {
    openSheet("timeline");
    serve(backend, { "POST api/timelines/t1/apply": () => answer, "GET api/timelines/t1/history": () => ({ revision: 5, steps: [] }) });
    render(<TimelineSettingsSheet />);
    await choose("Frame rate", "30 fps");
    expect(await screen.findByText("Every clip keeps its place in time, its cuts on the nearest frame at the new rate.")).toBeTruthy();
    press("Save");
    if (after) await vi.waitFor(() => expect(currentNotices()[0]).toMatchObject({ title: "That did not work", description: "The timeline is locked.", data: { bad: true } }));
    else await vi.waitFor(() => expect(openSheetNow()).toBeUndefined());
    expect(openSheetNow()).toBe(after);
    const applies = backend.calls.filter((c) => c.url.endsWith("/apply"));
    expect(applies.map((c) => c.body)).toEqual([
      { base_revision: 4, label: "Timeline settings", by: "you", dry_run: false, over: "", ops: [{ op: "timeline_set", width: 1920, height: 1080, fps: 30 }] },
    ]);
    if (!after) expect(readNow()).toMatchObject({ rev: 5, tl: { fps: 30 } });
  });
});
