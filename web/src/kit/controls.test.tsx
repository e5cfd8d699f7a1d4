import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Button, Icon, IconButton, StatusMark, TipHost } from "./controls";
import { NoticeStack } from "./notice-stack";
import { currentNotices, dismiss, notify } from "./notices";
import { Sheet, SheetSection } from "./sheet";

afterEach(() => {
  cleanup();
  currentNotices().forEach((n) => dismiss(n.id));
});

describe("buttons and marks", () => {
  it("a button carries its variant, shortcut attribute and tip", () => {
    render(
      <TipHost>
        <Button variant="primary" tip="Send it" tipKey="Ctrl+Shift+K">Send</Button>
        <Button shortcut="Ctrl+Enter">Render</Button>
      </TipHost>,
    );
    const button = screen.getByRole("button", { name: /Send/ });
    expect(button.getAttribute("type")).toBe("button");
    expect(button.dataset.variant).toBe("primary");
    expect(button.dataset.tip).toBe("Send it");
    expect(button.getAttribute("aria-keyshortcuts")).toBe("Control+Shift+K");
    expect(screen.getByRole("button", { name: /Render/ }).getAttribute("aria-keyshortcuts")).toBe("Control+Enter");
  });

  it("an icon button is named by its label, or its tip; pressed is announced", () => {
    render(
      <TipHost>
        <IconButton icon="magnet" label="Snapping" pressed />
        <IconButton icon="x" tip="Close it" />
      </TipHost>,
    );
    expect(screen.getByRole("button", { name: "Snapping" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Close it" })).toBeTruthy();
  });

  it("an icon is an image only with a label", () => {
    const { container } = render(<><Icon name="play" /><Icon name="pause" label="Pause" /></>);
    expect(container.querySelectorAll("svg")[0].getAttribute("aria-hidden")).toBe("true");
    expect(screen.getByRole("img", { name: "Pause" })).toBeTruthy();
  });

  it.each([
    ["idle", 0, "Open"],
    ["working", 0, "Working"],
    ["rendering", 0.426, "Rendering 43%"],
    ["failed", 0, "Failed"],
  ] as const)("status mark %s is named %s", (status, progress, name) => {
    render(<StatusMark status={status} progress={progress} />);
    expect(screen.getByRole("img", { name })).toBeTruthy();
  });
});

function TestSheet({ confirm, disabled = false }: { confirm: () => void; disabled?: boolean }) {
  const [open, setOpen] = useState(true);
  return (
    <Sheet
      open={open}
      close={() => setOpen(false)}
      title="Rename"
      footer={<Button variant="primary" disabled={disabled} onClick={confirm}>Save</Button>}
    >
      <input aria-label="Name" />
      <textarea aria-label="Notes" />
    </Sheet>
  );
}

describe("sheet", () => {
  it("focuses the primary button, and Enter confirms from a text input but not from a text area", async () => {
    const confirm = vi.fn();
    render(<TestSheet confirm={confirm} />);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Save" })));
    fireEvent.keyDown(screen.getByLabelText("Notes"), { key: "Enter" });
    expect(confirm).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByLabelText("Name"), { key: "Enter", shiftKey: true });
    expect(confirm).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByLabelText("Name"), { key: "Enter" });
    expect(confirm).toHaveBeenCalledOnce();
  });

  it("Enter does nothing while the primary button is disabled; the close button closes", async () => {
    const confirm = vi.fn();
    render(<TestSheet confirm={confirm} disabled />);
    fireEvent.keyDown(screen.getByLabelText("Name"), { key: "Enter" });
    expect(confirm).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByLabelText("Name")).toBeNull());
  });
});

describe("sheet section", () => {
  it("keeps the section to open just under the header as content above grows, until the artist moves", async () => {
    const watching = new Set<() => void>();
    const resized = () => watching.forEach((run) => run());
    vi.stubGlobal("ResizeObserver", class {
      constructor(private run: () => void) {}
      observe() { watching.add(this.run); }
      disconnect() { watching.delete(this.run); }
    });
    let top = 120;
    const scrolled: number[] = [];
    vi.spyOn(HTMLElement.prototype, "offsetTop", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("sheet-section") ? top : 0;
    });
    vi.spyOn(HTMLElement.prototype, "scrollTop", "set").mockImplementation(function (this: HTMLElement, v: number) {
      if (this.classList.contains("sheet-body")) scrolled.push(v);
    });
    render(
      <Sheet open close={() => undefined} title="Settings">
        <SheetSection label="General" />
        <SheetSection label="Privacy" opens />
      </Sheet>,
    );
    await waitFor(() => expect(scrolled).toEqual([120]));
    top = 180;
    resized();
    expect(scrolled).toEqual([120, 180]);
    fireEvent.wheel(document.querySelector(".sheet")!);
    top = 240;
    resized();
    expect(scrolled).toEqual([120, 180]);
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
});

describe("notice stack", () => {
  it("shows the newest three; a failure has a close button that dismisses it", () => {
    render(<NoticeStack />);
    act(() => {
      notify("one");
      notify("two");
      notify("three");
      notify("Couldn’t save.", { bad: true, line: "Disk full." });
    });
    expect(screen.getAllByText(/one|two|three|save/).map((e) => e.textContent)).toEqual(["Couldn’t save.", "three", "two"]);
    expect(screen.getByRole("alert").textContent).toContain("Disk full.");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
