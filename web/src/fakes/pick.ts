// Driving the kit's controls in unit tests, and letting the fake backend's
// answers land with the renders they cause.
import { act, fireEvent, screen } from "@testing-library/react";
import { settle } from "./fake-backend";

// Base UI acts on the whole pointer sequence, not a bare click.
export function press(element: HTMLElement): void {
  fireEvent.pointerDown(element, { pointerType: "mouse" });
  fireEvent.mouseDown(element);
  fireEvent.pointerUp(element, { pointerType: "mouse" });
  fireEvent.mouseUp(element);
  fireEvent.click(element, { detail: 1 });
}

// A key pressed on the target, as the page's key routing hears it.
export function keyDown(init: KeyboardEventInit, target: Element = document.body): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

export async function choose(select: string, option: string): Promise<void> {
  fireEvent.click(screen.getByRole("combobox", { name: select }));
  press(await screen.findByRole("option", { name: option }));
}

export async function landed(): Promise<void> {
  for (let i = 0; i < 4; i++) await act(settle);
}
