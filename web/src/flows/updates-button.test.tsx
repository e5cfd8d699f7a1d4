import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle, type Call } from "../fakes/fake-backend";
import { dispatch } from "../loading/events";
import { currentNotices, dismiss } from "../kit/notices";
import { raiseGeneration } from "../state/requests";
import { initialState, merge } from "../state/store";
import { askUpdateCheck, closeUpdates, installUpdate, listenUpdateChecks, restartStuckAfter, updatePanel } from "./update-panel";
import type { UpdateState } from "./update-content";
import { UpdatesButton } from "./updates-button";

type Hooks = { __tulvoShell?: unknown };
const hooks = window as unknown as Hooks;

let backend: ReturnType<typeof fakeBackend>;
let state: UpdateState | Reply;
let checkAnswer: () => unknown;
let installAnswer: () => unknown;
const sent = (method: string, url: string): Call[] => backend.calls.filter((c) => c.method === method && c.url === url);

const idle: UpdateState = { state: "idle", current: "0.1.130", checked: "t1" };
const ready: UpdateState = { state: "ready", current: "0.1.130", version: "0.1.131", notes: "- Faster export\n* Captions in Hindi\n\n" };
const rendering = { id: "p1", name: "Rough cut", renders: 1, render: 0.4, runs: [] };

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  state = idle;
  checkAnswer = () => ({});
  installAnswer = () => ({ when: "now" });
  serve(backend, {
    "GET api/update": () => state,
    "POST api/update/check": () => checkAnswer(),
    "POST api/update/install": () => installAnswer(),
    "POST api/host/cancel": () => ({}),
  });
  raiseGeneration();
  hooks.__tulvoShell = { invoke: async () => undefined };
  merge({ ...initialState(), open: [] });
  updatePanel.set({ open: false, restart: "none" });
  currentNotices().forEach((n) => dismiss(n.id));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete hooks.__tulvoShell;
});

const popup = () => screen.findByRole("dialog", { name: "Updates" });
const button = () => screen.getByRole("button", { name: "Updates" });

describe("the updates button", () => {
  it("shows outside the shell only once a state other than off is read, and in the shell at once", async () => {
    delete hooks.__tulvoShell;
    state = { state: "off" };
    const { unmount } = render(<UpdatesButton />);
    await waitFor(() => expect(updatePanel.get().update?.state).toBe("off"));
    expect(screen.queryByRole("button", { name: "Updates" })).toBeNull();
    act(() => dispatch({ type: "update", update: ready }));
    expect(button()).toBeTruthy();
    unmount();

    hooks.__tulvoShell = { invoke: async () => undefined };
    updatePanel.set({ open: false, restart: "none" });
    state = new Reply(500, { error: "down" });
    render(<UpdatesButton />);
    expect(button()).toBeTruthy();
  });

  it("checks on opening, and says up to date only after a check newer than the one asked for", async () => {
    render(<UpdatesButton />);
    fireEvent.click(button());
    const pop = await popup();
    await waitFor(() => expect(sent("POST", "api/update/check")).toHaveLength(1));
    expect(sent("POST", "api/update/check")[0].body).toBeUndefined();
    expect(within(pop).getByText("Checking for updates…")).toBeTruthy();
    act(() => dispatch({ type: "update", update: { ...idle, state: "checking" } }));
    act(() => dispatch({ type: "update", update: { ...idle, checked: "t2" } }));
    expect(within(pop).getByText("You’re up to date")).toBeTruthy();
    expect(within(pop).getByText("This is tulvolabs 0.1.130.")).toBeTruthy();
  });

  it("says updates are off when the check is refused with 409, and offers another try when the state can't be read", async () => {
    checkAnswer = () => new Reply(409, { error: "only the installed app updates itself" });
    render(<UpdatesButton />);
    fireEvent.click(button());
    const pop = await popup();
    await within(pop).findByText("This build doesn’t update itself");

    act(() => fireEvent.keyDown(pop, { key: "Escape" }));
    await waitFor(() => expect(updatePanel.get().open).toBe(false));
    expect(updatePanel.get().asked).toBeUndefined();
    state = new Reply(500, { error: "down" });
    fireEvent.click(button());
    const again = await popup();
    await within(again).findByText("Couldn’t check for updates");
    state = idle;
    checkAnswer = () => ({});
    fireEvent.click(within(again).getByRole("button", { name: "Try again" }));
    expect(updatePanel.get().asked).toEqual({ kind: "looking" });
    await waitFor(() => expect(updatePanel.get().asked).toEqual({ kind: "since", since: "t1" }));
    expect(within(again).getByText("Checking for updates…")).toBeTruthy();
  });

  it("opens and checks on the window event the shell's menu sends, even one sent before the button is drawn", async () => {
    const stop = listenUpdateChecks();
    act(() => askUpdateCheck());
    render(<UpdatesButton />);
    await popup();
    await waitFor(() => expect(sent("POST", "api/update/check")).toHaveLength(1));
    stop();
  });

  it("shows a download's percentage and bar with the notes, and asks for nothing while one is under way", async () => {
    state = { ...ready, state: "downloading", progress: 0.375 };
    render(<UpdatesButton />);
    fireEvent.click(button());
    const pop = await popup();
    await within(pop).findByText("Downloading tulvolabs 0.1.131");
    expect(within(pop).getByText("38%")).toBeTruthy();
    expect(within(pop).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("38");
    expect(within(within(pop).getByRole("region", { name: "What’s new" })).getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "Faster export",
      "Captions in Hindi",
    ]);
    await settle();
    expect(sent("POST", "api/update/check")).toHaveLength(0);
  });
});

describe("restarting into a ready update", () => {
  it("with a render running asks first; waiting hides the dot and Cancel drops the pending install", async () => {
    state = ready;
    merge({ open: [rendering] as never });
    render(<UpdatesButton />);
    await screen.findByTestId("update-dot");
    fireEvent.click(button());
    fireEvent.click(within(await popup()).getByRole("button", { name: "Restart now" }));

    const question = await screen.findByRole("dialog", { name: "Restart to update to 0.1.131" });
    expect(within(question).getByText("A render")).toBeTruthy();
    expect(within(question).getByText("Rough cut")).toBeTruthy();
    expect(sent("POST", "api/update/install")).toHaveLength(0);
    fireEvent.click(within(question).getByRole("button", { name: "Restart when they finish" }));
    await waitFor(() => expect(sent("POST", "api/update/install").map((c) => c.body)).toEqual([{ when: "idle" }]));
    expect(updatePanel.get().restart).toBe("when_idle");
    expect(screen.queryByTestId("update-dot")).toBeNull();

    fireEvent.click(button());
    const pop = await popup();
    expect(within(pop).getByText("Restarts when the work finishes")).toBeTruthy();
    fireEvent.click(within(pop).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(sent("POST", "api/host/cancel")).toHaveLength(1));
    expect(screen.getByTestId("update-dot")).toBeTruthy();
  });

  it("without work installs now; a failed request goes back and offers Try again with the same choice", async () => {
    state = ready;
    installAnswer = () => new Reply(409, { error: "no update is downloaded" });
    render(<UpdatesButton />);
    fireEvent.click(button());
    fireEvent.click(within(await popup()).getByRole("button", { name: "Restart now" }));
    await waitFor(() => expect(currentNotices().map((n) => n.title)).toEqual(["The update could not start"]));
    expect(updatePanel.get().restart).toBe("none");
    installAnswer = () => ({ when: "now" });
    act(() => currentNotices()[0].action?.run());
    await waitFor(() => expect(sent("POST", "api/update/install").map((c) => c.body)).toEqual([{ when: "now" }, { when: "now" }]));
    expect(updatePanel.get().restart).toBe("now");
  });
});

describe("the restart watches", () => {
  it("a restart that doesn't happen within 90 s is stuck until the pop-up closes; a failed update ends it", async () => {
    vi.useFakeTimers();
    updatePanel.set({ open: true, restart: "none", update: ready });
    await installUpdate("now");
    vi.advanceTimersByTime(restartStuckAfter - 1);
    expect(updatePanel.get().restart).toBe("now");
    vi.advanceTimersByTime(1);
    expect(updatePanel.get().restart).toBe("stuck");

    closeUpdates();
    expect(updatePanel.get().restart).toBe("none");
    await installUpdate("now");
    vi.advanceTimersByTime(restartStuckAfter / 2);
    dispatchUpdate({ ...ready, state: "failed", stage: "install" });
    expect(updatePanel.get().restart).toBe("none");
    // Leaving "now" cancelled the timer: nothing turns stuck later.
    vi.advanceTimersByTime(restartStuckAfter);
    expect(updatePanel.get().restart).toBe("none");
  });
});

describe("a refused package", () => {
  it("is told once as it is refused, unasked, and never as a connection problem", () => {
    const refused: UpdateState = { state: "failed", current: "0.1.130", version: "0.1.131", stage: "download", error: "The signature verification failed" };
    const { unmount } = render(<UpdatesButton />);
    act(() => dispatch({ type: "update", update: { ...idle, state: "checking" } }));
    act(() => dispatch({ type: "update", update: refused }));
    act(() => dispatch({ type: "update", update: refused }));
    unmount();
    expect(currentNotices().map((n) => [n.title, n.description])).toEqual([
      ["tulvolabs 0.1.131 was refused", "Its package isn’t signed with the tulvolabs key, so nothing was installed."],
    ]);
  });
});

// An update event as the stream brings it, heard by a mounted button.
function dispatchUpdate(update: UpdateState): void {
  const { unmount } = render(<UpdatesButton />);
  act(() => dispatch({ type: "update", update }));
  unmount();
}
