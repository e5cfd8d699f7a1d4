import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Checkbox, ChoiceCards, Slider } from "./choices";

afterEach(cleanup);

const options = [
  { value: "lite", label: "Lite" },
  { value: "pro", label: "Pro" },
  { value: "agent", label: "Agent" },
];

describe("choice cards", () => {
  it("only the chosen card is in the tab order, or the first when none is chosen", () => {
    const { rerender } = render(<ChoiceCards label="Mode" value="pro" options={options} change={() => undefined} />);
    expect(screen.getAllByRole("button").map((b) => b.tabIndex)).toEqual([-1, 0, -1]);
    expect(screen.getByRole("button", { name: "Pro" }).getAttribute("aria-pressed")).toBe("true");
    rerender(<ChoiceCards label="Mode" value={undefined} options={options} change={() => undefined} />);
    expect(screen.getAllByRole("button").map((b) => b.tabIndex)).toEqual([0, -1, -1]);
  });

  it("arrow keys move the focus round the cards without choosing; a click chooses", () => {
    const change = vi.fn();
    render(<ChoiceCards label="Mode" value="lite" options={options} change={change} />);
    const [lite, , agent] = screen.getAllByRole("button");
    fireEvent.keyDown(lite, { key: "ArrowLeft" });
    expect(document.activeElement).toBe(agent);
    fireEvent.keyDown(agent, { key: "ArrowRight" });
    expect(document.activeElement).toBe(lite);
    expect(change).not.toHaveBeenCalled();
    fireEvent.click(agent);
    expect(change).toHaveBeenCalledWith("agent");
  });
});

describe("checkbox and slider", () => {
  it("a box and a toggle report the new state", () => {
    const change = vi.fn();
    render(
      <>
        <Checkbox label="Snap" checked={false} change={change} note="to clip edges" />
        <Checkbox label="Loop" checked variant="toggle" change={change} />
      </>,
    );
    fireEvent.click(screen.getByLabelText(/Snap/));
    fireEvent.click(screen.getByRole("button", { name: "Loop" }));
    expect(change.mock.calls).toEqual([[true], [false]]);
  });

  it("the output shows the formatted value and the unit", () => {
    const change = vi.fn();
    render(<Slider ariaLabel="Gain" min={-12} max={12} initial={0} unit="dB" format={(v) => v.toFixed(1)} change={change} />);
    expect(screen.getByRole("status").textContent).toBe("0.0 dB");
    fireEvent.change(screen.getByRole("slider", { name: "Gain" }), { target: { value: "3" } });
    expect(change).toHaveBeenCalledWith(3);
    expect(screen.getByRole("status").textContent).toBe("3.0 dB");
  });
});
