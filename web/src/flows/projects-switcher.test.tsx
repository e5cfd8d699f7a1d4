import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keyDown } from "../fakes/pick";
import { projectId, setProject } from "../state/address";
import { fakeBackend, serve, settle } from "../fakes/fake-backend";
import { raiseGeneration } from "../state/requests";
import { initialState, merge } from "../state/store";
import { openSheetNow, openSheet } from "../sheets/sheet-store";
import { installKeyRouting } from "./keyboard";
import { closeSwitcher, openSwitcher, ProjectsSwitcher, switcherStore } from "./projects-switcher";
import { WorkingButton } from "./working";

let backend: ReturnType<typeof fakeBackend>;
const sent = (method: string, url: string) => backend.calls.filter((c) => c.method === method && c.url === url);

const rough = { id: "p1", name: "Rough cut", path: "/films/rough", state: "idle", runs: [{ id: "r1", thread: "t1", title: "Music" }] };
const promo = {
  id: "p2", name: "Promo", path: "/films/promo", state: "working", turns: 1,
  runs: [{ id: "r2", thread: "t2", title: "Cut the intro" }, { id: "r3", thread: "t3", title: "Titles" }],
};
const recent = [
  { path: "/films/rough", name: "Rough cut" },
  { path: "/films/old", name: "Old trailer", opened: new Date().toISOString() },
];

function withProjects(open: unknown[]): void {
  merge({ ...initialState(), app: { recent, open }, open: open as never, project: { id: "p1", name: "Rough cut" } });
}

function mount(file = [] as Parameters<typeof ProjectsSwitcher>[0]["file"]) {
  return render(<ProjectsSwitcher file={file} />);
}

async function openIt() {
  act(() => openSwitcher());
  const popup = await screen.findByRole("dialog", { name: "Projects" });
  await waitFor(() => expect(document.activeElement?.id).toBe("project-find"));
  return { popup, find: document.activeElement as HTMLInputElement };
}

const highlighted = () => document.querySelector('[data-row][class*="active"]')?.getAttribute("data-row");

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  serve(backend, {
    "GET api/app": () => ({ project: { id: projectId() }, open: [rough, promo], recent }),
    "GET api/project": () => ({ project: { id: projectId(), name: "Other" }, timelines: [] }),
    "GET api/runtime": () => ({ components: [] }),
    "POST api/projects/open": () => ({ id: "p9" }),
  });
  raiseGeneration();
  setProject("p1");
  withProjects([rough, promo]);
  closeSwitcher();
  openSheet(undefined);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the projects switcher", () => {
  it("its trigger shows the project's name, or Projects without one, and opens the list with the find field focused", async () => {
    merge({ project: undefined });
    mount();
    expect(screen.getByRole("button", { name: "Projects" })).toBeTruthy();
    act(() => merge({ project: { id: "p1", name: "Rough cut" } }));
    fireEvent.click(screen.getByRole("button", { name: "Rough cut" }));
    await waitFor(() => expect(switcherStore.getState().open).toBe(true));
    const { popup } = await openIt();
    expect(within(popup).getByText("Open")).toBeTruthy();
    expect(within(popup).getByText("Recent")).toBeTruthy();
    expect([...popup.querySelectorAll("[data-row]")].map((r) => r.getAttribute("data-row"))).toEqual(["p1", "r1", "p2", "r2", "r3", "/films/old"]);
  });

  it("typing filters and puts the highlight back on top; the arrows stop at the ends; Enter switches this window", async () => {
    mount();
    const { find } = await openIt();
    fireEvent.keyDown(find, { key: "ArrowDown" });
    fireEvent.keyDown(find, { key: "ArrowDown" });
    expect(highlighted()).toBe("p2");
    fireEvent.change(find, { target: { value: "cut" } });
    expect(highlighted()).toBe("p1");
    expect([...document.querySelectorAll("[data-row]")].map((r) => r.getAttribute("data-row"))).toEqual(["p1", "r1", "p2", "r2"]);
    const up = new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true, cancelable: true });
    find.dispatchEvent(up);
    expect(up.defaultPrevented).toBe(true);
    expect(highlighted()).toBe("p1");
    for (let i = 0; i < 6; i++) fireEvent.keyDown(find, { key: "ArrowDown" });
    expect(highlighted()).toBe("r2");
    fireEvent.keyDown(find, { key: "Enter" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(projectId()).toBe("p2");
    await settle();
    expect(sent("GET", "api/app").length).toBeGreaterThan(0);
  });

  it("Enter with nothing found does nothing and says so", async () => {
    mount();
    const { find, popup } = await openIt();
    fireEvent.change(find, { target: { value: "zebra" } });
    expect(within(popup).getByText("No project by that name")).toBeTruthy();
    fireEvent.keyDown(find, { key: "Enter" });
    expect(switcherStore.getState().open).toBe(true);
    expect(backend.calls).toHaveLength(0);
  });

  it("Ctrl+Enter on a recent project opens it in a new tab and this window keeps its project", async () => {
    const opened = vi.spyOn(window, "open").mockReturnValue(null);
    mount();
    const { find } = await openIt();
    fireEvent.change(find, { target: { value: "trailer" } });
    fireEvent.keyDown(find, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(opened).toHaveBeenCalledWith(`${window.location.origin}/p/p9/`, "_blank", "noopener"));
    expect(sent("POST", "api/projects/open")[0].body).toEqual({ path: "/films/old" });
    expect(projectId()).toBe("p1");
    expect(switcherStore.getState().open).toBe(false);
  });

  it("projects of one name show the folder that tells them apart, and each row opens its own", async () => {
    const cutA = { id: "p3", name: "Cut", path: "/films/a/Cut", state: "idle" };
    const cutB = { id: "p4", name: "Cut", path: "/films/b/Cut", state: "idle" };
    const list = () => merge({ app: { recent: [{ path: "/films/c/Cut", name: "Cut" }], open: [rough, cutA, cutB] }, open: [rough, cutA, cutB] as never });
    list();
    mount();
    await openIt();
    const row = (key: string) => document.querySelector<HTMLElement>(`[data-row="${key}"]`)!;
    expect([row("p3"), row("p4"), row("/films/c/Cut")].map((r) => r.textContent?.replace(/\u200e/g, ""))).toEqual(["Cuta", "Cutb", "Cutc"]);
    expect(row("p1").textContent).toBe("Rough cutthis window");
    fireEvent.click(row("p3"));
    await waitFor(() => expect(projectId()).toBe("p3"));
    await settle();
    act(list);
    await openIt();
    fireEvent.click(row("/films/c/Cut"));
    await waitFor(() => expect(sent("POST", "api/projects/open")).toHaveLength(1));
    expect(sent("POST", "api/projects/open")[0].body).toMatchObject({ path: "/films/c/Cut" });
  });

  it("previous and next are disabled with one open project; with two, next switches and leaves the list open", async () => {
    withProjects([rough]);
    const view = mount();
    let { popup } = await openIt();
    expect((within(popup).getByRole("button", { name: "Previous project" }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(popup).getByRole("button", { name: "Next project" }) as HTMLButtonElement).disabled).toBe(true);
    view.unmount();
    act(() => closeSwitcher());
    withProjects([rough, promo]);
    mount();
    ({ popup } = await openIt());
    fireEvent.click(within(popup).getByRole("button", { name: "Next project" }));
    expect(projectId()).toBe("p2");
    expect(switcherStore.getState().open).toBe(true);
  });

  it("the footer closes the list before its actions; the file menu's items too", async () => {
    const select = vi.fn(() => expect(switcherStore.getState().open).toBe(false));
    mount([{ label: "Project settings…", icon: "sliders", select }]);
    let { popup } = await openIt();
    fireEvent.click(within(popup).getByRole("button", { name: "New project…" }));
    expect(openSheetNow()).toBe("new-project");
    expect(switcherStore.getState().open).toBe(false);

    ({ popup } = await openIt());
    const file = within(popup).getByRole("button", { name: "File" });
    fireEvent.click(file);
    fireEvent.click(await screen.findByRole("menuitem", { name: "Project settings…" }));
    expect(select).toHaveBeenCalledOnce();

    ({ popup } = await openIt());
    fireEvent.click(within(popup).getByRole("button", { name: "All projects" }));
    expect(projectId()).toBeUndefined();
    expect(switcherStore.getState().open).toBe(false);
  });

  it("without file items there is no file menu", async () => {
    mount();
    const { popup } = await openIt();
    expect(within(popup).queryByRole("button", { name: "File" })).toBeNull();
  });
});

describe("the What is working pill", () => {
  it("shows nothing without work, counts the rest and opens the switcher", () => {
    withProjects([rough]);
    const { container } = render(<WorkingButton />);
    expect(container.innerHTML).toBe("");
    act(() => merge({ open: [rough, { ...promo, turns: 2, needs: 1, renders: 1 }] as never }));
    const pill = screen.getByRole("button", { name: "What is working" });
    expect(pill.textContent).toBe("2 working1 needs you");
    fireEvent.click(pill);
    expect(switcherStore.getState().open).toBe(true);
  });
});

describe("the switcher's keys", () => {
  it("Shift+1 opens it, except while typing; Ctrl+Shift+] and [ step through the open projects", () => {
    const stop = installKeyRouting(() => false);
    const field = document.body.appendChild(document.createElement("input"));
    keyDown({ key: "!", code: "Digit1", shiftKey: true }, field);
    expect(switcherStore.getState().open).toBe(false);
    keyDown({ key: "!", code: "Digit1", shiftKey: true });
    expect(switcherStore.getState().open).toBe(true);
    keyDown({ key: "}", code: "BracketRight", shiftKey: true, ctrlKey: true });
    expect(projectId()).toBe("p2");
    keyDown({ key: "{", code: "BracketLeft", shiftKey: true, metaKey: true });
    expect(projectId()).toBe("p1");
    field.remove();
    stop();
  });
});
