import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { projectId } from "../state/address";
import { fakeBackend, settle } from "../fakes/fake-backend";
import { openProjectHere } from "../app/home";
import { switchProject } from "../loading/project";
import { currentNotices, dismiss } from "../kit/notices";
import { HeldProjectSheet } from "./held-project-sheet";

const held = { code: "project_held", error: "this project is open in an editor on studio-2 (it last said so at 21:04:10): close it there, or open it anyway" };

describe("the held-elsewhere sheet", () => {
  let backend: ReturnType<typeof fakeBackend>;
  beforeEach(() => {
    backend = fakeBackend();
    vi.stubGlobal("fetch", backend.fetch);
    vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
    currentNotices().forEach((n) => dismiss(n.id));
    render(<HeldProjectSheet />);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    switchProject(undefined);
  });

  // Asks to open a held project; the sheet comes up with the refusal.
  const refuse = async (n: number) => {
    const opening = openProjectHere("/work/Trip");
    await act(async () => (await backend.requests(n))[n - 1].answer(409, held));
    await act(() => opening);
    screen.getByRole("dialog", { name: "This project is open elsewhere" });
  };

  it("shows the refusal and the warning; Leave it opens nothing, each time it is asked", async () => {
    await refuse(1);
    expect(screen.getByText(/studio-2/).textContent).toBe(
      "This project is open in an editor on studio-2 (it last said so at 21:04:10): close it there, or open it anyway. Two editors writing to one project overwrite each other’s work.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Leave it" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await refuse(2);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await settle();
    expect(backend.calls).toHaveLength(2);
    expect(projectId()).toBeUndefined();
  });

  it("Open anyway forces the open and closes at once", async () => {
    await refuse(1);
    fireEvent.click(screen.getByRole("button", { name: "Open anyway" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    const [, forced] = await backend.requests(2);
    expect(forced.body).toEqual({ path: "/work/Trip", force: true });
    forced.answer(200, { id: "p-trip" });
    await backend.requests(3);
    expect(projectId()).toBe("p-trip");
    backend.calls.slice(2).forEach((c) => c.answer(200, {}));
  });

  it("a forced open that fails says it could not be opened, with the reason", async () => {
    await refuse(1);
    fireEvent.click(screen.getByRole("button", { name: "Open anyway" }));
    const [, forced] = await backend.requests(2);
    await act(async () => forced.answer(404, { error: "the project file can't be read" }));
    await settle();
    expect(currentNotices()[0]).toMatchObject({ title: "It could not be opened", description: "The project file can’t be read.", data: { bad: true } });
  });
});
