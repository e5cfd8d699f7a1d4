import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, serve, type Call } from "../fakes/fake-backend";
import { initialState, merge, resetSet, type Json } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { resetAccount, startAccount } from "../account/account-store";
import { onboardingShown } from "../agents/onboarding-shown";
import { Onboarding } from "./onboarding";

vi.mock("../lib/dialogs", () => ({ openDialog: vi.fn(async () => ["/v/Trip"]) }));
vi.mock("../sheets/new-project", () => ({ createProject: vi.fn(async () => merge({ project: { name: "Trip" }, tl: { id: "t1", clips: [], tracks: [] } as never })) }));

let backend: ReturnType<typeof fakeBackend>;
const both = ["lite", "pro"];
const parts = [
  { name: "ffmpeg", modes: both, state: "ready", size: 10, done: 10 },
  { name: "node", modes: both, state: "downloading", size: 10, done: 2 },
  { name: "python", modes: ["pro"], state: "missing", size: 10, done: 0 },
];

function routes(more: Record<string, (call: Call) => unknown> = {}) {
  serve(backend, {
    "GET api/account": () => ({ state: "off", configured: false, signed_in: false }),
    "GET api/telemetry": () => ({ milestones_asked: false }),
    "PATCH api/telemetry": (call) => ({ milestones_asked: true, ...(call.body as Json) }),
    "GET api/agents/setup": () => [],
    "GET api/agents/claude/setup": () => ({ installed: true }),
    "GET api/agents": () => ({ harnesses: [{ id: "tulvox", status: "ready" }], default: "" }),
    "POST api/agents/tulvox/default": () => ({}),
    "PATCH api/app": () => ({}),
    "GET api/app": () => ({ mode: "lite", managed: true, onboarded: true, home: "/home/ada/Videos" }),
    "POST api/runtime/get": (call) => ({ components: parts.map((p) => ((call.body as { names: string[] }).names.includes(p.name) ? { ...p } : p)) }),
    ...more,
  });
  startAccount();
}

const sent = (method: string, url: string) => backend.calls.filter((c) => c.method === method && c.url === url);

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  merge({ ...initialState(), ...resetSet(), app: { mode: "lite", managed: true, onboarded: false, home: "/home/ada/Videos" }, runtime: parts });
});

afterEach(() => {
  cleanup();
  resetAccount();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

describe("onboarding", () => {
  it("takes only the last mode picked within the wait and fetches the parts that mode lists", async () => {
    routes();
    render(<Onboarding close={() => undefined} />);
    expect(onboardingShown()).toBe(true);
    expect(screen.getByText("Step 1 of 3")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Quick videos for social/ }));
    await act(() => vi.advanceTimersByTimeAsync(200));
    fireEvent.click(screen.getByRole("button", { name: /Edits for film, TV and clients/ }));
    await act(() => vi.advanceTimersByTimeAsync(320));
    await screen.findByText("Step 2 of 3");
    expect(sent("PATCH", "api/app").map((c) => c.body)).toEqual([{ mode: "pro" }]);
    expect(sent("POST", "api/runtime/get").map((c) => c.body)).toEqual([{ names: ["ffmpeg", "node", "python"] }]);
  });

  it("without an account service goes from the built-in agent to the project, which waits behind the showcase for the parts", async () => {
    routes();
    const close = vi.fn();
    render(<Onboarding close={close} />);
    fireEvent.click(screen.getByRole("button", { name: /Quick videos for social/ }));
    await act(() => vi.advanceTimersByTimeAsync(320));
    fireEvent.click(await screen.findByRole("button", { name: "Use Tulvo Edit" }));
    await screen.findByText("Step 3 of 3");
    expect(sent("POST", "api/agents/tulvox/default")).toHaveLength(1);

    // A blank name makes nothing.
    const name = screen.getByRole("textbox", { name: "Name" }) as HTMLInputElement;
    expect(name.value).toBe("My first video");
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Create project" }));
    expect(currentNotices().map((n) => n.title)).toContain("Give the project a name");

    // Node is still downloading: the request waits behind the showcase and
    // runs without a second click once everything is in.
    fireEvent.change(name, { target: { value: "Trip" } });
    fireEvent.click(screen.getByRole("button", { name: "Create project" }));
    expect(screen.getByRole("progressbar", { name: "Preparing the editor" })).toBeTruthy();
    const { createProject } = await import("../sheets/new-project");
    expect(createProject).not.toHaveBeenCalled();
    act(() => merge({ runtime: parts.map((p) => ({ ...p, state: "ready" })) }));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    await waitFor(() => expect(createProject).toHaveBeenCalledTimes(1));
    expect(vi.mocked(createProject).mock.calls[0][0]).toMatchObject({ name: "Trip", w: 1080, h: 1920, fps: 30, fps_from_footage: true });

    // Then the milestones question, whose answer goes to the backend, and the end.
    fireEvent.click(await screen.findByRole("button", { name: "Don’t send" }));
    await screen.findByText("Trip");
    await act(() => vi.advanceTimersByTimeAsync(1500));
    await waitFor(() => expect(close).toHaveBeenCalledTimes(1));
    expect(sent("PATCH", "api/telemetry").map((c) => c.body)).toEqual([{ milestones: false }]);
    expect(sent("PATCH", "api/app").map((c) => c.body)).toContainEqual({ onboarded: true });
  });

  it("sends a configured, signed-out account to sign in, and Back cancels it", async () => {
    routes({
      "GET api/account": () => ({ state: "signed_out", configured: true, signed_in: false }),
      "POST api/account/cancel": () => ({}),
    });
    render(<Onboarding close={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: /Quick videos for social/ }));
    await act(() => vi.advanceTimersByTimeAsync(320));
    await screen.findByText("It edits with you from the chat. Free to start with a tulvolabs account.");
    fireEvent.click(screen.getByRole("button", { name: "Use Tulvo Edit" }));
    await screen.findByRole("button", { name: "Sign in" });
    expect(screen.getByText("Step 2 of 3")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    await screen.findByRole("button", { name: "Use Tulvo Edit" });
    expect(sent("POST", "api/account/cancel")).toHaveLength(1);
    expect(sent("POST", "api/agents/tulvox/default")).toHaveLength(0);
  });

  it("skips the milestones question when the studio forced the answer", async () => {
    routes({ "GET api/telemetry": () => ({ forced: true }) });
    merge({ app: { mode: "lite", managed: false, onboarded: false, home: "/v" } });
    const close = vi.fn();
    render(<Onboarding close={close} />);
    fireEvent.click(screen.getByRole("button", { name: /Quick videos for social/ }));
    await act(() => vi.advanceTimersByTimeAsync(320));
    fireEvent.click(await screen.findByRole("button", { name: "Use Tulvo Edit" }));
    fireEvent.click(await screen.findByRole("button", { name: "Create project" }));
    await screen.findByText("Trip");
    expect(screen.queryByRole("button", { name: "Send them" })).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1500));
    await waitFor(() => expect(close).toHaveBeenCalled());
    expect(sent("PATCH", "api/telemetry")).toHaveLength(0);
  });

  it("without the built-in agent offers the artist's own, picking the first ready one", async () => {
    routes({
      "GET api/agents/setup": () => [
        { id: "claude", installed: false },
        { id: "codex", installed: true, signed_in: true, version: "0.9" },
        { id: "gemini", installed: true, signed_in: false },
      ],
      "GET api/agents": () => ({ harnesses: [], default: "" }),
      "POST api/agents/codex/default": () => ({}),
    });
    render(<Onboarding close={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: /Quick videos for social/ }));
    await act(() => vi.advanceTimersByTimeAsync(320));
    await screen.findByRole("heading", { name: "Your agent is ready" });
    expect(screen.getByRole("button", { name: "Skip for now" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /^Codex/ }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: /^Gemini CLI/ }));
    expect(screen.getByText("Sign in to continue, or do it later in Settings.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Continue" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: /^Codex/ }));
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    await screen.findByText("Step 3 of 3");
    expect(sent("POST", "api/agents/codex/default")).toHaveLength(1);
  });

  async function toProjectStep(): Promise<void> {
    render(<Onboarding close={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: /Quick videos for social/ }));
    await act(() => vi.advanceTimersByTimeAsync(320));
    fireEvent.click(await screen.findByRole("button", { name: "Use Tulvo Edit" }));
    await screen.findByText("Step 3 of 3");
  }

  it("forgets a project asked for too early when the artist leaves the showcase with Back", async () => {
    routes();
    const { createProject } = await import("../sheets/new-project");
    vi.mocked(createProject).mockClear();
    await toProjectStep();
    fireEvent.click(screen.getByRole("button", { name: "Create project" }));
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.getByText("Step 3 of 3")).toBeTruthy();
    act(() => merge({ runtime: parts.map((p) => ({ ...p, state: "ready" })) }));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(createProject).not.toHaveBeenCalled();
  });

  it("opens a chosen projects folder that is itself a project instead of moving the projects there", async () => {
    routes({
      "GET api/fs?path=%2Fv": () => ({ path: "/v", entries: [{ name: "Trip", path: "/v/Trip", dir: true, project: true }] }),
      "POST api/projects/open": () => ({ id: "p9" }),
    });
    merge({ app: { mode: "lite", managed: false, onboarded: false, home: "/v" } });
    await toProjectStep();
    fireEvent.click(screen.getByRole("button", { name: "Change…" }));
    await waitFor(() => expect(sent("POST", "api/projects/open").map((c) => c.body)).toEqual([{ path: "/v/Trip", force: false }]));
    expect(sent("PATCH", "api/app").filter((c) => "projects" in (c.body as Json))).toHaveLength(0);
  });
});
