import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Menu } from "./menu";

afterEach(cleanup);

function open(keyboard: boolean) {
  const select = vi.fn();
  render(<Menu trigger={<button type="button">More</button>} items={[{ label: "Rename", select }, "sep", { label: "Snap", checked: true, select }]} />);
  const trigger = screen.getByRole("button", { name: "More" });
  if (keyboard) {
    trigger.focus();
    fireEvent.keyDown(trigger, { key: "Enter" });
    fireEvent.click(trigger, { detail: 0 });
  } else {
    fireEvent.pointerDown(trigger, { pointerType: "mouse" });
    fireEvent.mouseDown(trigger);
    fireEvent.click(trigger, { detail: 1 });
  }
  return { trigger, select };
}

describe("menu", () => {
  it("opened with the mouse: choosing runs the item and focus does not go back to the trigger", async () => {
    const { trigger, select } = open(false);
    const item = await screen.findByRole("menuitem", { name: "Rename" });
    expect(screen.getByRole("menuitemcheckbox", { name: "Snap" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.pointerDown(item, { pointerType: "mouse" });
    fireEvent.pointerUp(item, { pointerType: "mouse" });
    fireEvent.click(item, { detail: 1 });
    expect(select).toHaveBeenCalledOnce();
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(document.activeElement).not.toBe(trigger);
  });

  it("opened with the keyboard: Escape returns focus to the trigger", async () => {
    const { trigger } = open(true);
    const menu = await screen.findByRole("menu");
    await act(() => new Promise((r) => setTimeout(r, 0)));
    fireEvent.keyDown(document.activeElement ?? menu, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(trigger));
  });
});
