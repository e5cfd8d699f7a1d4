import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { TipHost, TipZone } from "./controls";

afterEach(cleanup);

describe("a zone's tips", () => {
  it("a focused child shows its own tip and key cap, the next child its own; blur hides it, a child without one shows none", async () => {
    render(
      <TipHost>
        <TipZone>
          <button data-tip="Blade" data-tip-key="B">one</button>
          <button data-tip="Ripple">two</button>
          <button>bare</button>
        </TipZone>
      </TipHost>,
    );
    const tip = () => document.querySelector(".tip");
    act(() => screen.getByText("one").focus());
    await waitFor(() => expect(tip()?.textContent).toBe("BladeB"));
    expect(tip()?.querySelector("kbd")?.textContent).toBe("B");
    act(() => screen.getByText("two").focus());
    await waitFor(() => expect(tip()?.textContent).toBe("Ripple"));
    act(() => screen.getByText("two").blur());
    await waitFor(() => expect(tip()).toBeNull());
    act(() => screen.getByText("bare").focus());
    await new Promise((r) => setTimeout(r, 100));
    expect(tip()).toBeNull();
  });

  it("a wheel closes a hovered child's tip with no quick reopen; the pointer moving on brings it back after the rest", async () => {
    render(
      <TipHost>
        <TipZone>
          <div data-tip="Blade">one</div>
          <div data-tip="Ripple">two</div>
        </TipZone>
      </TipHost>,
    );
    const tip = () => document.querySelector(".tip")?.textContent;
    const rest = () => act(() => new Promise((r) => setTimeout(r, 150)));
    fireEvent.pointerOver(screen.getByText("one"));
    await waitFor(() => expect(tip()).toBe("Blade"));
    fireEvent.wheel(screen.getByText("one"), { deltaY: -60 });
    await waitFor(() => expect(tip()).toBeUndefined());
    // Another child under the pointer waits the rest like a first tip.
    fireEvent.pointerOver(screen.getByText("two"));
    await rest();
    expect(tip()).toBeUndefined();
    await waitFor(() => expect(tip()).toBe("Ripple"));
    fireEvent.wheel(screen.getByText("two"), { deltaY: 60 });
    await waitFor(() => expect(tip()).toBeUndefined());
    fireEvent.pointerMove(screen.getByText("two"));
    await rest();
    expect(tip()).toBeUndefined();
    await waitFor(() => expect(tip()).toBe("Ripple"));
  });
});
