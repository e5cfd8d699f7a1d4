import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { projectId, setProject } from "../state/address";
import { fakeBackend, serve, settle, type Call } from "../fakes/fake-backend";
import { FakeEventSource } from "../fakes/fake-event-source";
import { raiseGeneration } from "../state/requests";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { switchProject } from "../loading/project";
import { setView, viewNow } from "../view/view";
import { CloseGuard, closeGuardStore, requestClose } from "./close-guard";

let backend: ReturnType<typeof fakeBackend>;
let closeAnswer: (call: Call) => unknown;
const closes = () => backend.calls.filter((c) => c.method === "POST" && c.url === "api/projects/close");

const rendering = { id: "p1", name: "Rough cut", renders: 1, render: 0.3, runs: [] };
const idle = { id: "p2", name: "Promo", runs: [] };
const importing = { id: "p3", name: "Trip", imports: 2, runs: [] };

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("EventSource", FakeEventSource);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  closeAnswer = () => ({ ok: true });
  serve(backend, {
    "POST api/projects/close": (call) => closeAnswer(call),
    "GET api/app": () => ({ project: projectId() ? { id: projectId() } : null, open: [rendering, importing] }),
    "GET api/project": () => ({ project: { id: projectId() }, timelines: [] }),
    "GET api/runtime": () => ({ components: [] }),
  });
  raiseGeneration();
  setProject("p2");
  merge({ ...initialState(), app: {}, open: [rendering, idle, importing] as never, project: { id: "p2" } });
  closeGuardStore.setState({});
  currentNotices().forEach((n) => dismiss(n.id));
  render(<CloseGuard />);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setProject(undefined);
});

describe("closing a project", () => {
  it("without work closes this window's project at once and shows the projects home", async () => {
    setView({ sel: ["c1"] });
    act(() => requestClose());
    await vi.waitFor(() => expect(projectId()).toBeUndefined());
    expect(closes().map((c) => c.body)).toEqual([{ project: "p2", stop: true }]);
    expect(screen.queryByRole("dialog")).toBeNull();
    await vi.waitFor(() => expect(readNow().open).toHaveLength(2));
    // Opened again, it starts with a fresh view.
    switchProject("p2");
    expect(viewNow().sel).toEqual([]);
  });

  it("another project without work closes while this window stays where it is", async () => {
    merge({ open: [rendering, idle, { ...importing, imports: 0 }] as never });
    act(() => requestClose("p3"));
    await vi.waitFor(() => expect(closes()).toHaveLength(1));
    expect(closes()[0].body).toEqual({ project: "p3", stop: true });
    await settle();
    expect(projectId()).toBe("p2");
  });

  it("with no project named and none in this window does nothing", async () => {
    setProject(undefined);
    act(() => requestClose());
    await settle();
    expect(backend.calls).toHaveLength(0);
  });

  it("a refused close says it could not be closed and the project stays", async () => {
    closeAnswer = (call) => {
      call.answer(500, { error: "the project folder is locked" });
      return undefined;
    };
    act(() => requestClose());
    await vi.waitFor(() => expect(currentNotices()).toHaveLength(1));
    expect(currentNotices()[0]).toMatchObject({ title: "It could not be closed", description: "The project folder is locked.", data: { bad: true } });
    expect(projectId()).toBe("p2");
  });
});

describe("the close question", () => {
  const ask = (id: string) => {
    act(() => requestClose(id));
    return screen.getByRole("dialog", { name: `${id === "p1" ? "Rough cut" : "Trip"} is still working` });
  };

  it("asks before closing a project that works, listing its work with the render's ring", async () => {
    const sheet = ask("p1");
    expect(within(sheet).getAllByRole("listitem").map((r) => r.textContent)).toEqual(["A renderRough cut"]);
    within(sheet).getByRole("img", { name: "Rendering 30%" });
    within(sheet).getByText("Kept open, it carries on in the background while you work elsewhere.");
    await settle();
    expect(backend.calls).toHaveLength(0);
  });

  it.each([
    ["Keep it open", () => fireEvent.click(screen.getByRole("button", { name: "Keep it open" }))],
    ["Escape", () => fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" })],
  ])("%s leaves the project open and listed, and asks nothing more", async (_name, leave) => {
    ask("p1");
    act(leave);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(closeGuardStore.getState().id).toBeUndefined();
    await settle();
    expect(backend.calls).toHaveLength(0);
    expect(readNow().open).toHaveLength(3);
  });

  it("Stop and close closes it with its work stopped; this window stays on its own project", async () => {
    ask("p1");
    fireEvent.click(screen.getByRole("button", { name: "Stop and close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await vi.waitFor(() => expect(closes()).toHaveLength(1));
    expect(closes()[0].body).toEqual({ project: "p1", stop: true });
    await settle();
    expect(projectId()).toBe("p2");
  });

  it("Stop and close that fails says it could not be closed", async () => {
    closeAnswer = (call) => {
      call.answer(409, { error: "it is still working: close it with stop=True to stop that work" });
      return undefined;
    };
    ask("p1");
    fireEvent.click(screen.getByRole("button", { name: "Stop and close" }));
    await vi.waitFor(() => expect(currentNotices()).toHaveLength(1));
    expect(currentNotices()[0].title).toBe("It could not be closed");
  });

  it("a second ask replaces the first", () => {
    ask("p1");
    ask("p3");
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
  });

  it("vanishes when the project closes elsewhere, and does not come back when it reopens", () => {
    ask("p1");
    act(() => merge({ open: [idle, importing] as never }));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => merge({ open: [rendering, idle, importing] as never }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
