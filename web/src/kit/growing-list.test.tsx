import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { GrowingList } from "./growing-list";

// The observers the list made, newest last, each with the element it watches.
let observers: Array<{ fire: (seen: boolean) => void; watched?: Element; gone: boolean }> = [];

beforeEach(() => {
  observers = [];
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      entry: (typeof observers)[number];
      constructor(call: (entries: Array<{ isIntersecting: boolean }>) => void) {
        this.entry = { fire: (seen) => call([{ isIntersecting: seen }]), gone: false };
        observers.push(this.entry);
      }
      observe(el: Element) {
        this.entry.watched = el;
      }
      disconnect() {
        this.entry.gone = true;
      }
    },
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const items = (n: number) => Array.from({ length: n }, (_, i) => `finding ${i}`);
const List = ({ of }: { of: string[] }) => <GrowingList items={of} page={100} row={(s) => <li key={s}>{s}</li>} />;
const rows = () => screen.getAllByRole("listitem").length;
const nearEnd = (seen = true) => act(() => observers.filter((o) => !o.gone).at(-1)!.fire(seen));

it("shows a page of rows, adds a page each time its end comes near, and stops at the last", () => {
  render(<List of={items(250)} />);
  expect(rows()).toBe(100);
  nearEnd(false);
  expect(rows()).toBe(100);
  nearEnd();
  expect(rows()).toBe(200);
  expect(screen.getByText("finding 199")).toBeTruthy();
  nearEnd();
  expect(rows()).toBe(250);
  expect(screen.getByText("finding 249")).toBeTruthy();
  expect(observers.every((o) => o.gone)).toBe(true);
});

it("keeps the rows scrolled to when the list changes, and a short list whole", () => {
  const { rerender } = render(<List of={items(250)} />);
  nearEnd();
  rerender(<List of={items(240)} />);
  expect(rows()).toBe(200);
  rerender(<List of={items(30)} />);
  expect(rows()).toBe(30);
  expect(observers.every((o) => o.gone)).toBe(true);
});
