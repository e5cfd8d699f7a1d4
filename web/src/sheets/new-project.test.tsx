import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { projectId } from "../state/address";
import { fakeBackend, settle, type Call } from "../fakes/fake-backend";
import { switchProject } from "../loading/project";
import { merge } from "../state/store";
import { currentNotices } from "../kit/notices";
import { setChooser, type ChooserRequest } from "../lib/dialogs";
import { createProject, newProjectBody, type NewProjectForm } from "./new-project";
import { folderRest, NewProjectSheet } from "./new-project-sheet";
import { openSheet, openSheetNow } from "./sheet-store";
import { languageKey, startLanguage } from "../i18n/language";

const form: NewProjectForm = { name: "Trip", location: "/home/ana/Projects", lite: false, liteFrame: "vertical", frame: { w: 3840, h: 2160, fps: 25 } };

describe("the new project request", () => {
  it.each<[string, Partial<NewProjectForm>, unknown]>([
    ["a Pro project takes the picker's frame", {}, { name: "Trip", location: "/home/ana/Projects", w: 3840, h: 2160, fps: 25 }],
    ["the name is trimmed", { name: "  Trip  " }, { name: "Trip", location: "/home/ana/Projects", w: 3840, h: 2160, fps: 25 }],
    ["an empty name sends nothing", { name: "   " }, undefined],
    ["Lite vertical is 30 fps from footage", { lite: true }, { name: "Trip", location: "/home/ana/Projects", w: 1080, h: 1920, fps: 30, fps_from_footage: true }],
    ["Lite square ignores the picker's rate", { lite: true, liteFrame: "square" }, { name: "Trip", location: "/home/ana/Projects", w: 1080, h: 1080, fps: 30, fps_from_footage: true }],
    ["Lite wide", { lite: true, liteFrame: "wide" }, { name: "Trip", location: "/home/ana/Projects", w: 1920, h: 1080, fps: 30, fps_from_footage: true }],
  ])("%s", (_, change, body) => {
    expect(newProjectBody({ ...form, ...change })).toEqual(body);
  });
});

describe("the New project sheet", () => {
  let backend: ReturnType<typeof fakeBackend>;
  beforeEach(() => {
    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
    merge({ app: { home: "/home/ana/Projects", mode: "pro" } });
    openSheet("new-project");
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    switchProject(undefined);
  });

  const create = () => fireEvent.click(screen.getByRole("button", { name: "Create" }));
  const asksFolder = (c: Call) => (c.body as { dry_run?: boolean } | undefined)?.dry_run === true;
  // The first request past those that only ask for the folder.
  const made = async (): Promise<Call> => {
    for (let n = 1; ; n++) {
      const call = (await backend.requests(n)).filter((c) => !asksFolder(c))[0];
      if (call) return call;
    }
  };

  it("refuses an empty name with a plain toast and sends nothing", async () => {
    render(<NewProjectSheet />);
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  " } });
    create();
    await settle();
    expect(backend.calls).toHaveLength(0);
    expect(currentNotices()[0]).toMatchObject({ title: "Give the project a name" });
    expect(currentNotices()[0].data.bad).toBeFalsy();
  });

  it("keeps the sheet open and says so when the backend refuses", async () => {
    render(<NewProjectSheet />);
    create();
    const call = await made();
    expect(call).toMatchObject({ method: "POST", url: "api/projects", body: { name: "Untitled", location: "/home/ana/Projects", w: 1920, h: 1080, fps: 24 } });
    expect(screen.getByRole("button", { name: "Create" })).toHaveProperty("disabled", true);
    call.answer(500, { error: "the folder cannot be written" });
    await settle();
    await settle();
    expect(currentNotices()[0]).toMatchObject({ title: "That did not work", description: "The folder cannot be written.", data: { bad: true } });
    expect(openSheetNow()).toBe("new-project");
    expect(screen.getByRole("button", { name: "Create" })).toHaveProperty("disabled", false);
  });

  it("names the first timeline in the page's language", async () => {
    localStorage.setItem(languageKey, JSON.stringify({ language: "ja" }));
    await startLanguage();
    try {
      void createProject({ name: "旅", location: "/home/ana/Projects", w: 1920, h: 1080, fps: 24 }).catch(() => {});
      expect((await made()).body).toMatchObject({ name: "旅", timeline: "タイムライン 1" });
    } finally {
      localStorage.removeItem(languageKey);
      await startLanguage();
    }
  });

  it("Choose… asks for a folder starting at the shown one, and the project goes there", async () => {
    const asked: ChooserRequest[] = [];
    const answers = [null, ["/media/ana/Work"]];
    const stop = setChooser(async (request) => (asked.push(request), answers.shift() ?? null));
    render(<NewProjectSheet />);
    const choose = () => act(async () => fireEvent.click(screen.getByRole("button", { name: "Choose…" })));
    await choose();
    expect(screen.getByTitle("/home/ana/Projects")).toBeTruthy();
    await choose();
    expect(asked.map((r) => [r.mode, r.title, r.defaultPath])).toEqual([
      ["folder", "Where the project goes", "/home/ana/Projects"],
      ["folder", "Where the project goes", "/home/ana/Projects"],
    ]);
    expect(screen.getByTitle("/media/ana/Work")).toBeTruthy();
    create();
    const call = await made();
    expect(call.body).toMatchObject({ location: "/media/ana/Work" });
    stop();
  });

  it("says the folder the backend will make before anything is made", async () => {
    render(<NewProjectSheet />);
    const asked = async (n: number) => (await backend.requests(n))[n - 1];
    const first = await asked(1);
    expect(first).toMatchObject({ method: "POST", url: "api/projects", body: { name: "Untitled", location: "/home/ana/Projects", dry_run: true } });
    first.answer(200, { path: "/home/ana/Projects/Untitled 2", folder: "Untitled 2" });
    expect(await screen.findByTitle("/home/ana/Projects/Untitled 2")).toBeTruthy();

    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "../evil/a/b" } });
    const second = await asked(2);
    expect(second.body).toMatchObject({ name: "../evil/a/b", dry_run: true });
    second.answer(200, { path: "/home/ana/Projects/evil-a-b", folder: "evil-a-b" });
    expect(await screen.findByTitle("/home/ana/Projects/evil-a-b")).toBeTruthy();
    expect(backend.calls.every(asksFolder)).toBe(true);
  });

  it("asks once typing rests, and an answer to an older name is not shown", async () => {
    render(<NewProjectSheet />);
    const name = screen.getByLabelText("Name");
    for (const typed of ["T", "Tr", "Tri", "Trip"]) fireEvent.change(name, { target: { value: typed } });
    const [only] = await backend.requests(1);
    await new Promise((r) => setTimeout(r, 2 * folderRest));
    expect(backend.calls.map((c) => (c.body as { name: string }).name)).toEqual(["Trip"]);
    fireEvent.change(name, { target: { value: "Trips" } });
    only.answer(200, { path: "/home/ana/Projects/Trip" });
    await settle();
    expect(screen.queryByTitle("/home/ana/Projects/Trip")).toBeNull();
  });

  it("goes to the made project and closes", async () => {
    render(<NewProjectSheet />);
    create();
    const call = await made();
    call.answer(200, { id: "p-new", name: "Untitled" });
    await backend.requests(backend.calls.indexOf(call) + 2);
    expect(projectId()).toBe("p-new");
    backend.calls.slice(backend.calls.indexOf(call) + 1).forEach((c) => c.answer(200, {}));
    await settle();
    await settle();
    expect(openSheetNow()).toBeUndefined();
  });
});
