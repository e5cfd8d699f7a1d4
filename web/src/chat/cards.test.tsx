import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle } from "../fakes/fake-backend";
import { initialState, merge } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { openSheet, openSheetNow } from "../sheets/sheet-store";
import { PermissionCard, QuestionCard } from "./cards";
import { Turn } from "./turn";

let backend: ReturnType<typeof fakeBackend>;
beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  merge(initialState());
  currentNotices().forEach((n) => dismiss(n.id));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  openSheet(undefined);
});

const run = { id: "r1", status: "running" };
const options = [
  { id: "a", kind: "allow_once" },
  { id: "b", kind: "allow_always" },
  { id: "c", kind: "reject_once" },
  { id: "d", kind: "other", name: "Maybe" },
];

describe("permission card", () => {
  it("labels the options by kind, Go ahead for an edit", () => {
    render(<PermissionCard run={run} step={{ kind: "ask", text: "rm x", options }} open />);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Allow once", "Always allow", "Don’t allow", "Maybe"]);
    cleanup();
    render(<PermissionCard run={run} step={{ kind: "ask", tool: "edit", options }} open agentName="Test" />);
    expect(screen.getByText("Test is ready to change the timeline")).toBeTruthy();
    expect(screen.getAllByRole("button")[0].textContent).toBe("Go ahead");
  });

  it.each([
    ["edit", "allow_once", "Went ahead"],
    [undefined, "allow_once", "Allowed once"],
    [undefined, "reject_always", "Never allowed"],
    [undefined, "timed_out", "No answer in time, so not allowed"],
    [undefined, "waiting", "Not answered"],
  ])("closed, a %s request answered %s reads %s", (tool, status, want) => {
    render(<PermissionCard run={{ id: "r1", status: "done" }} step={{ kind: "ask", tool, status, options }} open={false} />);
    expect(screen.getByText(want)).toBeTruthy();
    expect(screen.queryAllByRole("button")).toHaveLength(0);
  });

  it("a failed answer says so and gives the buttons back", async () => {
    serve(backend, { "POST api/agent/runs/r1/ask": () => new Reply(500, { error: "gone" }) });
    render(<PermissionCard run={run} step={{ kind: "ask", id: "ask1", options }} open />);
    fireEvent.click(screen.getByRole("button", { name: "Allow once" }));
    await act(settle);
    expect(backend.calls[0].body).toEqual({ ask: "ask1", option: "a" });
    expect(currentNotices()[0].title).toBe("That did not work");
    expect((screen.getByRole("button", { name: "Allow once" }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("question card", () => {
  it("a multi-select answer joins its labels, and pressing one again takes it out", async () => {
    serve(backend, { "POST api/agent/runs/r1/ask": () => ({ ok: true }) });
    const step = {
      kind: "question",
      id: "q1",
      questions: [{ question: "Which?", header: "Pick", multiSelect: true, options: [{ label: "A", preview: "<b>a</b>" }, { label: "B" }] }],
    };
    render(<QuestionCard run={run} step={step} open />);
    const answer = screen.getByRole("button", { name: "Answer" }) as HTMLButtonElement;
    expect(answer.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "A" }));
    fireEvent.click(screen.getByRole("button", { name: "B" }));
    fireEvent.click(screen.getByRole("button", { name: "A" }));
    fireEvent.click(screen.getByRole("button", { name: "A" }));
    const frame = document.querySelector("iframe")!;
    expect([frame.getAttribute("sandbox"), frame.getAttribute("srcdoc"), frame.getAttribute("src")]).toEqual(["", "<b>a</b>", null]);
    fireEvent.click(answer);
    await act(settle);
    expect(backend.calls[0].body).toEqual({ ask: "q1", option: "answer", answers: { "Which?": "B, A" } });
  });
});

describe("turn", () => {
  const finished = { id: "r1", status: "done", prompt: "Cut", started: "2026-01-01T00:00:00Z", ended: "2026-01-01T00:00:42Z", steps: [{ kind: "text", text: "Done [link](javascript:alert(1)) <img src=x>" }] };
  it("keeps the agent's words as text and shows the footer", () => {
    render(<Turn run={finished} clock={0} last />);
    expect(screen.getByText("Done [link](javascript:alert(1)) <img src=x>")).toBeTruthy();
    expect(document.querySelector("a, img")).toBeNull();
    expect(screen.getByText("Worked for 42s")).toBeTruthy();
  });

  it("shows what the editor found only for a proposal with a brief or checks", () => {
    render(<Turn run={finished} proposal={{ id: "p1", status: "open" }} clock={0} last />);
    expect(screen.queryByRole("region", { name: "What the editor found" })).toBeNull();
    cleanup();
    const proposal = { id: "p1", status: "open", brief: [{ text: "Short", state: "met" }], checks: { new: [{ id: "f1", msg: "A gap on V1" }] } };
    render(<Turn run={finished} proposal={proposal} clock={0} last />);
    const found = screen.getByRole("region", { name: "What the editor found" });
    expect(found.textContent).toBe("Brief · 1 of 1 metShort1 new problemA gap on V1");
  });

  it("draws pictures only from image data and the backend's frames", () => {
    const images = ["data:image/png;base64,AAAA", "data:image/svg+xml;base64,AAAA", "javascript:alert(1)", "https://example.com/x.png", "api/frame?t=1"];
    render(<Turn run={{ ...finished, images }} clock={0} last />);
    expect([...document.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual(["data:image/png;base64,AAAA", "api/frame?t=1"]);
    const thumb = screen.getAllByRole("button", { name: "Open the picture" })[1];
    thumb.focus();
    fireEvent.click(thumb);
    const viewer = screen.getByRole("dialog", { name: "Picture" });
    // Laid out by its aspect ratio once the picture has loaded.
    const large = viewer.querySelector("img")!;
    expect(large.style.aspectRatio).toBe("");
    Object.defineProperty(large, "naturalWidth", { value: 1920 });
    Object.defineProperty(large, "naturalHeight", { value: 800 });
    fireEvent.load(large);
    expect(large.style.aspectRatio).toBe("1920 / 800");
    fireEvent.keyDown(viewer, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(thumb);
  });

  it("a failed last run offers Try again, which sends the same prompt again in its thread", async () => {
    serve(backend, { "POST api/agent/runs": () => ({ id: "r2", thread: "r1", status: "running" }) });
    merge({ tl: { id: "t1", name: "Cut", fps: 25, clips: [], tracks: [] } as never });
    const failedRun = { id: "r1", thread: "r1", status: "failed", error: "the agent stopped answering", prompt: "Cut", images: ["data:image/png;base64,AA"], steps: [] };
    render(<Turn run={failedRun} clock={0} last />);
    expect(screen.getByRole("alert").textContent).toBe("The agent stopped answering.Try again");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(settle);
    expect(backend.calls[0].body).toMatchObject({ prompt: "Cut", thread: "r1", again: true, images: ["data:image/png;base64,AA"] });
    cleanup();
    render(<Turn run={failedRun} clock={0} last={false} />);
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });

  it("a run whose agent needs signing in opens Settings when that agent signs in there", () => {
    const needs = { id: "r1", thread: "r1", status: "failed", refusal: { code: "signin" }, error: "Codex needs you to sign in: sign it in on its card in Settings, then try again.", steps: [] };
    render(<Turn run={{ ...needs, agent: "codex" }} clock={0} last />);
    expect(screen.getByRole("alert").textContent).toBe(`${needs.error}Open SettingsTry again`);
    fireEvent.click(screen.getByRole("button", { name: "Open Settings" }));
    expect(openSheetNow()).toBe("agents");
    cleanup();
    render(<Turn run={{ ...needs, agent: "mine", error: "Mine needs you to sign in. The ways it offers: Log in." }} clock={0} last />);
    expect(screen.getByRole("alert").textContent).toBe("Mine needs you to sign in. The ways it offers: Log in.Try again");
  });

  it("an out-of-credits refusal says when they come back and offers credits instead of trying again", async () => {
    serve(backend, { "GET api/model/usage": () => ({ plan: { name: "Free", credits: 100, usd: 0 }, plans: [] }), "POST api/account/open": () => ({ url: "x" }) });
    const spent = { id: "r1", thread: "r1", status: "failed", agent: "tulvox", error: "402", steps: [] };
    render(<Turn run={{ ...spent, refusal: { code: "out_of_credits", credits: 100, resets: "2027-03-01T00:00:00Z", can_add_credits: true } }} clock={0} last />);
    expect(screen.getByRole("alert").textContent).toBe("You’ve used this month’s 100 TulvoX credits. They come back on March 1. Your other agents still work.Add credits");
    fireEvent.click(screen.getByRole("button", { name: "Add credits" }));
    await act(settle);
    expect(backend.calls.find((c) => c.url === "api/account/open")?.body).toEqual({ page: "credits" });
    cleanup();
    render(<Turn run={{ ...spent, refusal: { code: "out_of_credits", credits: 100 } }} clock={0} last />);
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe("You’ve used this month’s 100 TulvoX credits. Your other agents still work.");
  });

  it("a group of agents sent out lists them without a header; others fold under a summary", () => {
    const steps = [
      { kind: "tool", tool: "x", text: "Task: find the wide shots", status: "completed" },
      { kind: "tool", tool: "x", text: "Agent: pick music", status: "failed" },
    ];
    render(<Turn run={{ id: "r1", status: "done", steps, ended: "2026-01-01T00:00:05Z", started: "2026-01-01T00:00:00Z" }} clock={0} last />);
    expect(screen.queryByRole("button", { expanded: false })).toBeNull();
    expect(screen.getByText("find the wide shots")).toBeTruthy();
    cleanup();
    const reads = [{ kind: "tool", tool: "inspect", text: "inspect timeline" }, { kind: "tool", tool: "edit", text: "edit 2 ops", status: "failed" }];
    render(<Turn run={{ id: "r1", status: "done", steps: reads }} clock={0} last />);
    const head = screen.getByRole("button", { expanded: false });
    expect(head.textContent).toBe("Read the project and made 1 edit · 2 steps · 1 failed");
    expect(screen.queryByText("edit 2 ops")).toBeNull();
    fireEvent.click(head);
    expect(screen.getByText("edit 2 ops")).toBeTruthy();
  });
});
