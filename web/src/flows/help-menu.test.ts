import { afterEach, describe, expect, it, vi } from "vitest";
import { siteKey } from "../account/account-store";
import { helpItems } from "./help-menu";

const labels = () => helpItems().map((item) => (item === "sep" ? "—" : item.label));
const pick = (label: string) => {
  const item = helpItems().find((i) => i !== "sep" && i.label === label);
  if (!item || item === "sep") throw new Error(`no ${label}`);
  item.select();
};

afterEach(() => {
  localStorage.clear();
  delete (window as { __tulvoShell?: unknown }).__tulvoShell;
  vi.restoreAllMocks();
});

describe("the help menu", () => {
  it.each([
    ["a browser without the site's address", false, "", ["Keyboard shortcuts", "—", "Report a problem…"]],
    ["a browser with it", false, "https://site.test/", ["Docs", "Keyboard shortcuts", "What’s new", "—", "Report a problem…"]],
    ["the shell, which knows it", true, "", ["Docs", "Keyboard shortcuts", "What’s new", "—", "Report a problem…"]],
  ])("in %s offers the help pages only where they can open", (_, shell, site, want) => {
    if (site) localStorage.setItem(siteKey, site);
    if (shell) (window as { __tulvoShell?: unknown }).__tulvoShell = { invoke: vi.fn(async () => null) };
    expect(labels()).toEqual(want);
  });

  it("opens the site's page in a new tab without an opener, or asks the shell", () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    localStorage.setItem(siteKey, "https://site.test/");
    pick("What’s new");
    expect(open).toHaveBeenCalledWith("https://site.test/changelog", "_blank", "noopener");

    const invoke = vi.fn(async () => null);
    (window as { __tulvoShell?: unknown }).__tulvoShell = { invoke };
    pick("Docs");
    expect(invoke).toHaveBeenCalledWith("help_open", { page: "docs" });
    expect(open).toHaveBeenCalledTimes(1);
  });
});
