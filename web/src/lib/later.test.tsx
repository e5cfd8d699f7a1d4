import { act, cleanup, render, screen } from "@testing-library/react";
import { Suspense } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { dispatch } from "../loading/events";
import { later, loadAgainAfterMs } from "./later";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const Drawn = ({ word }: { word: string }) => <p>{word}</p>;

// A load that fails the first `failures` times, then answers the component.
function flaky(failures: number) {
  let calls = 0;
  const load = vi.fn(() => (++calls <= failures ? Promise.reject(new TypeError("Failed to fetch")) : Promise.resolve(Drawn)));
  return load;
}

function mount(Part: ReturnType<typeof later<typeof Drawn>>) {
  render(
    <main data-testid="root">
      <p>offline view</p>
      <Suspense fallback={<p>waiting</p>}>
        <Part word="drawn" />
      </Suspense>
    </main>,
  );
}

const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

describe("a part whose load fails", () => {
  it("waits with its fallback and loads again once the backend is back", async () => {
    const load = flaky(1);
    mount(later(load));
    await settle();
    expect(screen.getByText("waiting")).toBeTruthy();
    expect(screen.getByText("offline view")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
    act(() => dispatch({ type: "back" }));
    expect(await screen.findByText("drawn")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("root")).toBeTruthy();
  });

  it("loads again after a while without the backend's word, for as long as it fails", async () => {
    vi.useFakeTimers();
    const load = flaky(3);
    mount(later(load));
    for (let tries = 1; tries <= 3; tries++) {
      await settle();
      expect(load).toHaveBeenCalledTimes(tries);
      expect(screen.getByText("waiting")).toBeTruthy();
      await act(() => vi.advanceTimersByTimeAsync(loadAgainAfterMs));
    }
    await settle();
    expect(screen.getByText("drawn")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(4);
  });
});
