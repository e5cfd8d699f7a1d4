import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pollEveryMs, StartupPage } from "./startup-page";

type Answer = { state?: string; projects?: number } | null;
let answer: Answer;
let calls: string[];

beforeEach(() => {
  vi.useFakeTimers();
  answer = null;
  calls = [];
  (window as unknown as { __tulvoShell: unknown }).__tulvoShell = {
    invoke: async (command: string) => {
      calls.push(command);
      return command === "service_state" ? answer : undefined;
    },
  };
});
afterEach(() => {
  cleanup();
  delete (window as unknown as { __tulvoShell?: unknown }).__tulvoShell;
  vi.useRealTimers();
});

// One poll: the shell answers with the given state.
async function poll(next: Answer): Promise<void> {
  answer = next;
  await act(() => vi.advanceTimersByTimeAsync(pollEveryMs));
}

const heading = () => screen.getByRole("heading").textContent;
const buttons = () => screen.queryAllByRole("button").map((b) => b.textContent);

describe("start-up page", () => {
  it.each([
    [{ state: "starting", projects: 0 }, "Opening tulvolabs…", null, []],
    [{ state: "ready", projects: 2 }, "Opening your last projects…", null, []],
    [
      { state: "slow", projects: 1 },
      "This is taking longer than usual",
      "A big project or a slow drive can take a while. The log folder says what it’s doing.",
      ["Open log folder"],
    ],
    [
      { state: "failed", projects: 0 },
      "tulvolabs couldn’t start",
      "Try again. If it keeps happening, the log folder says why.",
      ["Try again", "Open log folder"],
    ],
  ])("state %o shows its heading, line and buttons", async (state, title, line, shown) => {
    render(<StartupPage />);
    await poll(state);
    expect(heading()).toContain(title);
    expect(screen.getByRole("status").querySelector("p")?.textContent ?? null).toBe(line);
    expect(buttons()).toEqual(shown);
    expect(screen.getByRole("img").getAttribute("aria-label")).toBe(state.state === "failed" ? "Failed" : "Working");
  });

  it("asks at once and every 500 ms; an empty answer or one without a state keeps the last state", async () => {
    answer = { state: "slow", projects: 0 };
    render(<StartupPage />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(calls).toEqual(["service_state"]);
    expect(heading()).toContain("This is taking longer than usual");
    await poll(null);
    await poll({ projects: 4 });
    expect(calls).toEqual(["service_state", "service_state", "service_state"]);
    expect(heading()).toContain("This is taking longer than usual");
  });

  it("Try again goes back to starting with the project count kept and restarts; the log button opens logs", async () => {
    render(<StartupPage />);
    await poll({ state: "failed", projects: 3 });
    answer = null;
    fireEvent.click(screen.getByRole("button", { name: "Open log folder" }));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(heading()).toContain("Opening your last projects…");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(calls.filter((c) => c !== "service_state")).toEqual(["open_logs", "service_restart"]);
  });

  it("outside the shell nothing answers and the page keeps saying it is opening", async () => {
    delete (window as unknown as { __tulvoShell?: unknown }).__tulvoShell;
    render(<StartupPage />);
    await poll({ state: "failed", projects: 0 });
    expect(heading()).toContain("Opening tulvolabs…");
  });

  it("polling stops when the page goes away", async () => {
    let release: (value: Answer) => void = () => {};
    (window as unknown as { __tulvoShell: unknown }).__tulvoShell = {
      invoke: (command: string) => (calls.push(command), new Promise<Answer>((r) => (release = r))),
    };
    const { unmount } = render(<StartupPage />);
    unmount();
    release({ state: "failed", projects: 0 });
    await vi.advanceTimersByTimeAsync(pollEveryMs * 3);
    expect(calls).toEqual(["service_state"]);
  });
});
