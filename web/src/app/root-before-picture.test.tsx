// The window before a project's Edit page draws its first picture: the bar
// and the closed cards wait, while what the shell and the menus ask for
// still lands. In a file of its own, since the first picture is the page's
// once for its life.
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend } from "../fakes/fake-backend";
import { FakeEventSource } from "../fakes/fake-event-source";
import { checkUpdateEvent, closeUpdates, updatePanel } from "../flows/update-panel";
import { openDialog } from "../lib/dialogs";
import { closeStream } from "../loading/events";
import { setProject } from "../state/address";
import { setView } from "../view/view";
import { AppRoot } from "./root";

let backend: ReturnType<typeof fakeBackend>;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("EventSource", FakeEventSource);
  vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
  setProject("p1");
  setView({ page: "edit" });
  render(<AppRoot />);
});
afterEach(() => {
  cleanup();
  closeStream();
  vi.unstubAllGlobals();
});

describe("before the first picture", () => {
  it("File ▸ Import in a plain browser opens the page's chooser", async () => {
    let answer: Promise<string[] | null> | undefined;
    act(() => void (answer = openDialog({ title: "Import media" })));
    expect(await screen.findByRole("dialog", { name: "Import media" })).toBeTruthy();
    let settled = false;
    void answer!.then(() => (settled = true));
    await act(async () => undefined);
    expect(settled).toBe(false);
  });

  it("the shell's Check for updates opens the pop-up the bar's button shows", async () => {
    act(() => window.dispatchEvent(new Event(checkUpdateEvent)));
    expect(updatePanel.get().open).toBe(true);
    await vi.waitFor(() => expect(backend.calls.some((c) => c.method === "GET" && c.url === "api/update")).toBe(true));
    act(closeUpdates);
  });
});
