import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { timeAgo } from "../flows/switcher-list";
import { currentNotices, dismiss } from "../kit/notices";
import { layoutKey } from "../view/layouts";
import { pageKey, setView } from "../view/view";
import { setProject } from "../state/address";
import { closeStream } from "../loading/events";
import { fakeBackend, type Call } from "../fakes/fake-backend";
import { FakeEventSource } from "../fakes/fake-event-source";
import { loadApp } from "../loading/load";
import { raiseGeneration } from "../state/requests";
import { AppRoot, runMenu } from "./root";
import { accountNow, askSignIn, resetAccount } from "../account/account-store";
import { openSheet, openSheetNow } from "../sheets/sheet-store";
import { initialState, merge, readNow, resetSet } from "../state/store";

let backend: ReturnType<typeof fakeBackend>;
const sent = (method: string, url: string) => backend.calls.filter((c) => c.method === method && c.url === url);
const tl = { id: "t1", name: "Cut", tracks: [], clips: [], markers: [] };

// Like the shared route table, but a route that throws answers 500.
function serve(routes: Record<string, (call: Call) => unknown>): void {
  let answered = 0;
  const pump = async () => {
    for (;;) {
      const call = (await backend.requests(answered + 1))[answered++];
      const route = Object.keys(routes).find((r) => `${call.method} ${call.url}`.startsWith(r));
      if (!route) call.answer(404, { error: `no route ${call.method} ${call.url}` });
      else {
        try {
          call.answer(200, routes[route](call));
        } catch (error) {
          call.answer(500, { error: (error as Error).message });
        }
      }
    }
  };
  void pump();
}

function start(routes: Record<string, (call: Call) => unknown>): void {
  serve({
    "GET api/runtime": () => ({ components: [] }),
    "GET api/timelines/t1/history": () => ({ revision: 1, steps: [] }),
    "GET api/timelines/t1": () => ({ timeline: tl, revision: 1 }),
    "GET api/jobs": () => ({ jobs: [] }),
    "GET api/background": () => [],
    "GET api/imports": () => [],
    "GET api/agent/runs": () => [],
    "GET api/proposals": () => [],
    "GET api/agents": () => ({ harnesses: [], default: "" }),
    ...routes,
  });
}

const projectRoutes = (timelines = [{ id: "t1", name: "Cut" }]) => ({
  "GET api/app": () => ({ project: { id: "p1", name: "Demo", path: "/work/Demo" }, open: [] }),
  "GET api/project": () => ({ project: { id: "p1", name: "Harbour" }, path: "/films/harbour", timelines }),
});

// Each test mounts the whole editor in jsdom, which on a machine busy with
// the rest of the tests can take longer than the usual five seconds.
vi.setConfig({ testTimeout: 30_000 });

beforeAll(async () => {
  vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
  // The bar, the panels, the sheets and Lite's page load their code when first drawn.
  await Promise.all([import("./later-parts"), import("../lite/lite-page"), import("../lite/lite-top-bar")]);
});
beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("EventSource", FakeEventSource);
  FakeEventSource.made = [];
  closeStream();
  // Answers still under way for the last test never land in this one.
  raiseGeneration();
  localStorage.clear();
  merge({ ...initialState(), ...resetSet(), app: undefined });
  setView({ page: "edit" });
  currentNotices().forEach((n) => dismiss(n.id));
});
afterEach(() => {
  cleanup();
  closeStream();
});

async function mountWith(project: string | undefined, routes: Record<string, (call: Call) => unknown>) {
  setProject(project);
  start(routes);
  render(<AppRoot />);
  await act(() => loadApp());
}

// The whole window holds hundreds of named controls, and a query by role
// works out each one's name from computed styles: asking the top bar alone
// keeps a lookup to its few.
const topBar = () => within(document.querySelector<HTMLElement>("header")!);

function pick(element: HTMLElement) {
  fireEvent.pointerDown(element, { pointerType: "mouse" });
  fireEvent.mouseDown(element);
  fireEvent.pointerUp(element, { pointerType: "mouse" });
  fireEvent.click(element, { detail: 1 });
}

describe("what the window shows", () => {
  it("an open project: the top bar, its pages, its work under way, and the title follow the project", async () => {
    await mountWith("p1", {
      ...projectRoutes(),
      "GET api/jobs": () => ({ jobs: [{ id: "j1", status: "running", progress: 0.4 }] }),
      "GET api/imports": () => [{ id: "i1", status: "working", progress: 0.5, name: "a.mov" }],
    });
    const bar = topBar();
    expect(bar.getByRole("button", { name: "Rendering 40%" })).toBeTruthy();
    fireEvent.click(bar.getByRole("button", { name: "Importing" }));
    expect(bar.getByRole("button", { name: "Media" }).getAttribute("aria-current")).toBe("page");
    fireEvent.click(bar.getByRole("button", { name: "Edit" }));
    expect(bar.getByRole("button", { name: "Edit" }).getAttribute("aria-current")).toBe("page");
    expect(document.title).toBe("Harbour · tulvolabs");
    // The dock's group takes its panel's name too, once it has laid out.
    expect(screen.getAllByRole("region", { name: "Timeline" }).some((r) => r.tagName === "SECTION")).toBe(true);
    expect(document.querySelector<HTMLElement>('[data-page="media"]')?.hidden).toBe(true);
    expect(document.querySelector('[data-page="deliver"]')).toBeNull();
  });

  it("switching pages keeps a visited page mounted but hidden and stores the page", async () => {
    await mountWith("p1", projectRoutes());
    const edit = document.querySelector('[data-page="edit"]');
    const bar = topBar();
    fireEvent.click(bar.getByRole("button", { name: "Media" }));
    fireEvent.click(bar.getByRole("button", { name: "Deliver" }));
    expect(localStorage.getItem(pageKey)).toBe("deliver");
    expect(bar.getByRole("button", { name: "Deliver" }).getAttribute("aria-current")).toBe("page");
    const layers = [...document.querySelectorAll(".page-layer")].map((l) => `${l.getAttribute("data-page")}:${(l as HTMLElement).hidden}`);
    expect(layers).toEqual(["media:true", "edit:true", "deliver:false"]);
    expect(document.querySelector('[data-page="edit"]')).toBe(edit);
  });

  it("a project that does not open says so and offers the way back", async () => {
    await mountWith("p1", { ...projectRoutes(), "GET api/project": () => { throw new Error("broken"); } });
    const alert = await waitFor(() => {
      const found = document.querySelector<HTMLElement>(".root-alert");
      if (!found) throw new Error("no alert yet");
      return found;
    });
    expect(alert.textContent).toContain("This project didn’t open");
    expect(alert.textContent).toContain("Its project file couldn’t be read.");
    expect(within(alert).getByRole("button", { name: "Try again" })).toBeTruthy();
    fireEvent.click(within(alert).getByRole("button", { name: "All projects" }));
    await waitFor(() => expect(screen.getByRole("region", { name: "Projects" })).toBeTruthy());
  });

  it("a backend that does not answer shows the offline view", async () => {
    setProject("p1");
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("Failed to fetch")));
    render(<AppRoot />);
    await act(() => loadApp());
    expect(screen.getAllByText("The editor stopped answering.").length).toBeGreaterThan(0);
    expect(screen.getByText("Not answering")).toBeTruthy();
  });

  it("warnings from the backend become bad toasts; unknown menu ids do nothing", async () => {
    await mountWith("p1", projectRoutes());
    act(() => FakeEventSource.last().send({ type: "warning", error: "Failed to fetch" }));
    expect(currentNotices()[0]).toMatchObject({ title: "The editor stopped answering.", data: { bad: true } });
    expect(() => runMenu("file.nothing")).not.toThrow();
  });

  it("menu ids: view.reset forgets the page's layout, file.new-project opens its sheet, a failed recent open says so", async () => {
    await mountWith("p1", { ...projectRoutes(), "POST api/projects/open": () => { throw new Error("gone"); } });
    localStorage.setItem(layoutKey("edit"), "{}");
    act(() => runMenu("view.reset"));
    expect(localStorage.getItem(layoutKey("edit"))).toBeNull();
    act(() => runMenu("file.new-project"));
    expect(openSheetNow()).toBe("new-project");
    act(() => openSheet(undefined));
    act(() => runMenu("file.recent:/films/old"));
    await waitFor(() => expect(currentNotices()[0]?.title).toBe("That project could not be opened"));
    expect(sent("POST", "api/projects/open")[0].body).toEqual({ path: "/films/old", force: false });
  });
});

describe("the account", () => {
  it("the top bar's account button, the sign-in cover that closes Settings, and Escape leaving it", async () => {
    resetAccount();
    const signedIn = { state: "signed_in", configured: true, signed_in: true, user: { name: "Ada Lovelace", email: "ada@x.y" } };
    await mountWith(undefined, {
      "GET api/app": () => ({ open: [], recent: [] }),
      "GET api/account": () => signedIn,
      "GET api/telemetry": () => ({ usage: false, crash: false }),
      "POST api/account/cancel": () => ({ ...signedIn }),
    });
    await waitFor(() => expect(topBar().getByRole("button", { name: "Account" })).toBeTruthy());
    act(() => openSheet("app"));
    act(askSignIn);
    expect(openSheetNow()).toBeUndefined();
    expect(screen.getByRole("dialog", { name: "Sign in to tulvolabs" })).toBeTruthy();
    const header = document.querySelector("header")!;
    expect(header.closest("[inert]")).not.toBeNull();
    expect(document.querySelector("main")!.hasAttribute("inert")).toBe(true);
    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Sign in to tulvolabs" })).toBeNull());
    expect(sent("POST", "api/account/cancel")).toHaveLength(1);
    expect(accountNow().asking).toBe(false);
    expect(header.closest("[inert]")).toBeNull();
    expect(document.querySelector("main")!.hasAttribute("inert")).toBe(false);
  });
});

describe("timeline menu", () => {
  async function openMenu() {
    pick(topBar().getByRole("button", { name: /Cut/ }));
    return screen.findByRole("menu");
  }

  it("with one timeline Delete is disabled; a new version is named after the base", async () => {
    await mountWith("p1", { ...projectRoutes(), "POST api/timelines": () => ({ id: "t1" }), "GET api/timelines": () => [] });
    const menu = within(await openMenu());
    expect(menu.getByRole("menuitem", { name: "Delete this timeline" }).getAttribute("aria-disabled")).toBe("true");
    pick(menu.getByRole("menuitem", { name: "New version of this timeline" }));
    await waitFor(() => expect(sent("POST", "api/timelines")[0]?.body).toEqual({ name: "Cut · v2", from: "t1" }));
  });

  it("rename sends nothing for an empty or unchanged name, and the new name otherwise", async () => {
    await mountWith("p1", { ...projectRoutes(), "PATCH api/timelines/t1": () => ({}), "GET api/timelines": () => [] });
    for (const text of ["   ", "Cut", " Final "]) {
      pick(within(await openMenu()).getByRole("menuitem", { name: "Rename…" }));
      const field = await topBar().findByRole("textbox", { name: "Timeline name" });
      fireEvent.change(field, { target: { value: text } });
      fireEvent.keyDown(field, { key: "Enter" });
      fireEvent.blur(field);
      await waitFor(() => expect(topBar().queryByRole("textbox", { name: "Timeline name" })).toBeNull());
    }
    await waitFor(() => expect(sent("PATCH", "api/timelines/t1").map((c) => c.body)).toEqual([{ name: "Final" }]));
  });
});

describe("projects home", () => {
  const recent = [
    { path: "/films/open-one", name: "Open one", opened: new Date().toISOString() },
    { path: "/films/gone", name: "Gone", gone: true },
    { path: "/films/found", name: "Found", found: true, opened: new Date(Date.now() - 7200_000).toISOString() },
  ];
  const homeRoutes = (more: Record<string, (call: Call) => unknown> = {}) => ({
    "GET api/app": () => ({ recent, open: [{ id: "p2", name: "Open one", path: "/films/open-one" }] }),
    ...more,
  });

  it("lists open projects apart, marks gone ones and offers removal only for remembered ones", async () => {
    await mountWith(undefined, homeRoutes());
    expect(screen.getByText("Open")).toBeTruthy();
    expect(screen.getAllByText("Open one")).toHaveLength(1);
    const gone = screen.getByTitle("/films/gone") as HTMLButtonElement;
    expect(gone.disabled).toBe(true);
    expect(gone.textContent).toContain("Not found");
    expect(screen.getByTitle("/films/found").textContent).toContain("2 h ago");
    expect(screen.getAllByRole("button", { name: "Remove from the list" })).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
  });

  it("a failed open shows the toast and leaves the list as it was", async () => {
    await mountWith(undefined, homeRoutes({ "POST api/projects/open": () => { throw new Error("held"); } }));
    fireEvent.click(screen.getByTitle("/films/found"));
    expect(screen.getByTitle("/films/found").textContent).toContain("Opening…");
    await waitFor(() => expect(currentNotices()[0]?.title).toBe("That project could not be opened"));
    expect((screen.getByTitle("/films/found") as HTMLButtonElement).disabled).toBe(false);
  });

  it("forgetting posts the path and reads the app state again", async () => {
    await mountWith(undefined, homeRoutes({ "POST api/projects/forget": () => ({}) }));
    const before = sent("GET", "api/app").length;
    fireEvent.click(screen.getByRole("button", { name: "Remove from the list" }));
    await waitFor(() => expect(sent("GET", "api/app").length).toBe(before + 1));
    expect(sent("POST", "api/projects/forget")[0].body).toEqual({ path: "/films/gone" });
  });

  it("opening a listed project switches the window to it", async () => {
    let opened = false;
    const routes = homeRoutes({
      ...projectRoutes(),
      "GET api/app": () => ({ recent, open: [], project: opened ? { id: "p1", name: "Demo", path: "/films/found" } : null }),
      "POST api/projects/open": () => ((opened = true), { id: "p1" }),
    });
    await mountWith(undefined, routes);
    fireEvent.click(screen.getByTitle("/films/found"));
    await waitFor(() => expect(screen.getByRole("button", { name: "Edit" })).toBeTruthy());
    expect(sent("POST", "api/projects/open")[0].body).toEqual({ path: "/films/found", force: false });
  });
});

describe("time ago", () => {
  const now = Date.parse("2026-05-20T12:00:00Z");
  it.each([
    [89, "just now"],
    [100 * 60, "2 h ago"],
    [30 * 3600, "30 h ago"],
    [36 * 3600, "2 days ago"],
    [10 * 60, "10 min ago"],
  ])("%i s ago reads %s", (seconds, text) => {
    expect(timeAgo(new Date(now - seconds * 1000).toISOString(), now)).toBe(text);
  });
  it("15 days ago is a date; an unreadable time is nothing", () => {
    expect(timeAgo(new Date(now - 15 * 86400_000).toISOString(), now)).toMatch(/2026|5/);
    expect(timeAgo("soon", now)).toBe("");
  });
});

describe("files dropped on the window", () => {
  const file = new File(["x"], "a.mov");
  function drag(type: "dragEnter" | "dragOver" | "dragLeave" | "drop", types = ["Files"], inside = false) {
    const event = new Event(type.toLowerCase(), { bubbles: true, cancelable: true });
    Object.defineProperty(event, "dataTransfer", { value: { types, files: [file], dropEffect: "none" } });
    if (inside) event.preventDefault();
    act(() => void window.dispatchEvent(event));
    return event;
  }
  const overlay = () => screen.queryByText("Drop to import");
  const dropRoutes = () => ({
    ...projectRoutes(),
    "POST api/drag-paths": () => ({ paths: [] }),
    "POST api/imports": () => [{ id: "i9", name: "a.mov", status: "queued" }],
  });

  it("shows the overlay while files are over the window and uploads the dropped ones when the paths are unknown", async () => {
    await mountWith("p1", dropRoutes());
    drag("dragEnter");
    drag("dragEnter");
    expect(drag("dragOver").defaultPrevented).toBe(true);
    expect(overlay()).toBeTruthy();
    drag("dragLeave");
    expect(overlay()).toBeTruthy();
    drag("drop");
    expect(overlay()).toBeNull();
    await waitFor(() => expect(sent("POST", "api/imports")).toHaveLength(1));
    expect(sent("POST", "api/drag-paths")[0].body).toEqual({ names: ["a.mov"] });
    expect(sent("POST", "api/imports")[0].body).toBeUndefined();
    await waitFor(() => expect(readNow().imports.map((i) => i.id)).toContain("i9"));
  });

  it("imports by path when the backend names every dropped file", async () => {
    await mountWith("p1", { ...dropRoutes(), "POST api/drag-paths": () => ({ paths: ["/films/a.mov"] }) });
    drag("dragEnter");
    drag("drop");
    await waitFor(() => expect(sent("POST", "api/imports")).toHaveLength(1));
    expect(sent("POST", "api/imports")[0].body).toEqual({ paths: ["/films/a.mov"] });
  });

  it("a drop an inner target took, a dragged text and a window with no project import nothing", async () => {
    await mountWith("p1", dropRoutes());
    drag("dragEnter");
    drag("dragOver", ["Files"], true);
    expect(overlay()).toBeNull();
    drag("drop", ["Files"], true);
    drag("dragEnter", ["text/plain"]);
    drag("dragOver", ["text/plain"]);
    expect(overlay()).toBeNull();
    drag("drop", ["text/plain"]);
    cleanup();
    await mountWith(undefined, { ...dropRoutes(), "GET api/app": () => ({ recent: [], open: [] }) });
    drag("dragEnter");
    drag("drop");
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(sent("POST", "api/drag-paths")).toHaveLength(0);
    expect(sent("POST", "api/imports")).toHaveLength(0);
  });
});

describe("first run", () => {
  it("covers the window with the onboarding while not onboarded, keeps it when another window finishes, and turns the menu off", async () => {
    await mountWith(undefined, {
      "GET api/app": () => ({ open: [], onboarded: false, managed: false, mode: "lite" }),
      "GET api/account": () => ({ state: "off" }),
      "GET api/telemetry": () => ({}),
    });
    expect(screen.getByRole("dialog", { name: "Welcome to tulvolabs" })).toBeTruthy();
    runMenu("help.keys");
    expect(screen.queryByRole("dialog", { name: "Keyboard shortcuts" })).toBeNull();
    act(() => merge({ app: { ...readNow().app, onboarded: true } }));
    expect(screen.getByRole("dialog", { name: "Welcome to tulvolabs" })).toBeTruthy();
  });

  it("shows no onboarding on a computer that is onboarded", async () => {
    await mountWith(undefined, { "GET api/app": () => ({ open: [], onboarded: true }) });
    expect(screen.queryByRole("dialog", { name: "Welcome to tulvolabs" })).toBeNull();
  });

  const ffmpeg = { name: "ffmpeg", state: "downloading", size: 4_194_304, done: 1_048_576, modes: ["lite", "pro"] };
  const strips = () => screen.queryAllByRole("status").filter((s) => s.textContent?.startsWith("Preparing the editor"));

  it("while onboarding, the parts coming in show only in the onboarding's own strip", async () => {
    await mountWith(undefined, {
      "GET api/app": () => ({ open: [], onboarded: false, managed: true, mode: "lite" }),
      "GET api/runtime": () => ({ components: [ffmpeg] }),
      "GET api/account": () => ({ state: "off" }),
      "GET api/telemetry": () => ({}),
    });
    await waitFor(() => expect(strips()).toHaveLength(1));
    expect(strips()[0].closest('[role="dialog"]')).not.toBeNull();
  });

  it("once onboarded, the parts coming in show at the window's foot until they are in", async () => {
    await mountWith(undefined, {
      "GET api/app": () => ({ open: [], onboarded: true, managed: true, mode: "lite" }),
      "GET api/runtime": () => ({ components: [ffmpeg] }),
    });
    await waitFor(() => expect(strips()).toHaveLength(1));
    expect(strips()[0].closest('[role="dialog"]')).toBeNull();
    expect(strips()[0].closest("footer")).not.toBeNull();
    act(() => merge({ runtime: [{ ...ffmpeg, state: "ready", done: ffmpeg.size }] }));
    expect(strips()).toHaveLength(0);
  });
});

describe("the Lite mode", () => {
  const liteRoutes = () => ({
    ...projectRoutes(),
    "GET api/app": () => ({ project: { id: "p1", name: "Demo", path: "/work/Demo" }, open: [], mode: "lite" }),
  });

  it("shows the Lite top bar and page instead of the Pro pages, and the mode event brings the Pro pages behind the screen", async () => {
    await mountWith("p1", liteRoutes());
    expect(document.querySelector("[data-lite-page]")).not.toBeNull();
    expect(document.querySelector(".page-layer")).toBeNull();
    expect(topBar().getByRole("button", { name: "Export" })).toBeTruthy();
    expect(topBar().queryByRole("button", { name: "Edit" })).toBeNull();
    expect(document.querySelector("[data-mode-shift]")!.getAttribute("aria-hidden")).toBe("true");

    act(() => FakeEventSource.last().send({ type: "mode", mode: "pro" }));
    expect(document.querySelector("[data-mode-shift]")!.getAttribute("aria-hidden")).toBeNull();
    await waitFor(() => expect(document.querySelector('.page-layer[data-page="edit"]')).not.toBeNull());
    expect(document.querySelector("[data-lite-page]")).toBeNull();
    expect(topBar().getByRole("button", { name: "Edit" })).toBeTruthy();
  });

  it("the shell's chat command flips the Lite chat column; its new-timeline command only says Lite has one", async () => {
    await mountWith("p1", liteRoutes());
    const chat = () => document.querySelector('[data-lite-page] > section[aria-label="Chat"]');
    const had = chat() !== null;
    act(() => runMenu("view.chat"));
    expect(chat() !== null).toBe(!had);
    act(() => runMenu("file.new-timeline"));
    expect(openSheetNow()).toBeUndefined();
    expect(currentNotices().map((n) => n.title)).toContain("Lite shows one timeline");
  });
});
