import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dispatch } from "../loading/events";
import { fakeBackend, type Call } from "../fakes/fake-backend";
import { slowAfterMs, useBuiltinSetup } from "./builtin-watch";

let backend: ReturnType<typeof fakeBackend>;
let retry: () => void = () => undefined;

function Shown({ auto }: { auto: boolean }) {
  const watch = useBuiltinSetup(auto);
  retry = watch.retry;
  return <p data-testid="watch">{`${watch.state}${watch.slow ? " slow" : ""}`}</p>;
}

const shown = () => screen.getByTestId("watch").textContent;
const line = (c: Call) => `${c.method} ${c.url}${c.body === undefined ? "" : " " + JSON.stringify(c.body)}`;

// Answers the next request, which must be the one named.
async function answer(n: number, want: string, body: unknown = {}): Promise<void> {
  const call = (await backend.requests(n))[n - 1];
  expect(line(call)).toBe(want);
  await act(async () => call.answer(200, body));
}

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the built-in set-up watch", () => {
  it("looks, installs Claude Code once, and reads the agents when it is ready", async () => {
    render(<Shown auto />);
    expect(shown()).toBe("looking");
    await answer(1, "GET api/agents/claude/setup", { installed: false, signed_in: false });
    expect(shown()).toBe("installing");
    await answer(2, "POST api/agents/claude/install {}", { installing: true });
    await answer(3, "GET api/agents/claude/setup", { installed: false });
    // A second empty record after the install asks for nothing more.
    act(() => dispatch({ type: "setup" }));
    await answer(4, "GET api/agents/claude/setup", { installed: false });
    act(() => dispatch({ type: "runtime" }));
    await answer(5, "GET api/agents/claude/setup", { installed: true });
    expect(shown()).toBe("ready");
    await answer(6, "GET api/agents", { harnesses: [] });
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.calls).toHaveLength(6);
  });

  it("an install that fails too still reads again, and shows failed once the backend says so", async () => {
    render(<Shown auto />);
    await answer(1, "GET api/agents/claude/setup", {});
    const install = (await backend.requests(2))[1];
    await act(async () => install.answer(500, { error: "no" }));
    await answer(3, "GET api/agents/claude/setup", { error: "Claude Code did not install. Check the internet connection and try again." });
    expect(shown()).toBe("failed");
  });

  it("without auto an empty record is idle and nothing is installed until asked", async () => {
    render(<Shown auto={false} />);
    await answer(1, "GET api/agents/claude/setup", {});
    expect(shown()).toBe("idle");
    act(() => retry());
    await answer(2, "POST api/agents/claude/install {}", { installing: true });
    await answer(3, "GET api/agents/claude/setup", { installing: true });
    expect(shown()).toBe("installing");
  });

  it("a failed read keeps the state it had", async () => {
    render(<Shown auto={false} />);
    await answer(1, "GET api/agents/claude/setup", { installing: true });
    act(() => dispatch({ type: "back" }));
    const read = (await backend.requests(2))[1];
    await act(async () => read.answer(500, { error: "busy" }));
    expect(shown()).toBe("installing");
  });

  it("is slow after two minutes of installing, and not once it leaves", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<Shown auto={false} />);
    await answer(1, "GET api/agents/claude/setup", { installing: true });
    act(() => vi.advanceTimersByTime(slowAfterMs - 1000));
    expect(shown()).toBe("installing");
    act(() => vi.advanceTimersByTime(1000));
    expect(shown()).toBe("installing slow");
    // The polls of those two minutes came as one read, and one more after it.
    expect(backend.calls.map(line)).toEqual(["GET api/agents/claude/setup", "GET api/agents/claude/setup"]);
    await act(async () => backend.calls[1].answer(200, { installing: true }));
    await answer(3, "GET api/agents/claude/setup", { error: "x" });
    await waitFor(() => expect(shown()).toBe("failed"));
  });
});
