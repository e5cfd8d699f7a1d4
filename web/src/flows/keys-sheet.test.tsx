import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setProject } from "../state/address";
import { runMenu } from "../app/root";
import { initialState, merge } from "../state/store";
import { initialView, setView, viewNow } from "../view/view";
import { installKeyRouting } from "./keyboard";
import { closeHelp, helpNow, KeysSheet } from "./keys-sheet";
import { keyboardMap } from "./shortcut-tables";

let stop: () => void;

beforeEach(() => {
  merge({ ...initialState(), app: { mode: "pro" } as never });
  stop = installKeyRouting(() => false);
});
afterEach(() => {
  stop();
  act(closeHelp);
  cleanup();
});

function openSheet() {
  render(<KeysSheet pro={keyboardMap} />);
  act(() => runMenu("help.keys"));
  return screen.getByRole("dialog", { name: "Keyboard shortcuts" });
}

// The key caps of the row whose description is `what`.
function capsOf(dialog: HTMLElement, what: string): string[] {
  const description = within(dialog).getAllByText(what)[0];
  return [...description.previousElementSibling!.querySelectorAll("kbd")].map((k) => k.textContent ?? "");
}

describe("the Keyboard shortcuts sheet", () => {
  it("opens from the help menu with the Pro table, in its groups and order", () => {
    const dialog = openSheet();
    expect([...dialog.querySelectorAll("h3")].map((h) => h.textContent)).toEqual([
      "Play", "Mark and edit", "Pages", "Trim", "Timeline", "Projects", "File", "Agent", "Multicam",
    ]);
    expect(dialog.querySelectorAll("dd")).toHaveLength(54);
  });

  it.each([
    ["Split at the playhead", ["Ctrl+\\", "Ctrl+B"]],
    ["One frame", ["← →"]],
    ["Trim tool: slide the selected clip", ["T", "Alt+,", "Alt+."]],
    ["Zoom in and out", ["Ctrl+=", "Ctrl+−"]],
    ["Cut to that angle", ["1 – 9"]],
  ])("the row “%s” shows one key cap per caption", (what, caps) => {
    expect(capsOf(openSheet(), what)).toEqual(caps);
  });

  it("switches to the Lite table when the app goes to Lite while it is open", () => {
    const dialog = openSheet();
    expect(within(dialog).queryByText("Export the video")).toBeNull();
    act(() => merge({ app: { mode: "lite" } as never }));
    expect(within(dialog).getByText("Export the video")).toBeTruthy();
    expect(within(dialog).queryByText("Source or timeline viewer")).toBeNull();
    expect(capsOf(dialog, "Delete the clip; the rest close up")).toEqual(["Backspace", "Delete"]);
    expect([...dialog.querySelectorAll("h3")].map((h) => h.textContent)).toEqual(["Play", "Timeline", "Agent", "File", "Projects"]);
  });

  it("keeps the page keys from running while open, and closing clears the help store", () => {
    setProject("p1");
    merge({ tl: { id: "t1", tracks: [], clips: [] } as never, rev: 1 });
    setView({ ...initialView(), page: "media" });
    const dialog = openSheet();
    fireEvent.keyDown(window, { key: "*", code: "Digit8", shiftKey: true });
    expect(viewNow().page).toBe("media");
    fireEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    expect(helpNow().keys).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.keyDown(window, { key: "*", code: "Digit8", shiftKey: true });
    expect(viewNow().page).toBe("deliver");
  });
});
