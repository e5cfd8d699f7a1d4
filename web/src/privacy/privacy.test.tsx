import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve } from "../fakes/fake-backend";
import { currentNotices, dismiss } from "../kit/notices";
import { PrivacySection } from "./privacy-section";
import { resetAccount, startAccount } from "../account/account-store";
import { closeHelp, openReport } from "../flows/keys-sheet";
import { ReportSheet } from "./report-sheet";

let backend: ReturnType<typeof fakeBackend>;

beforeEach(() => {
  backend = fakeBackend();
  vi.stubGlobal("fetch", backend.fetch);
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
});

afterEach(() => {
  cleanup();
  act(closeHelp);
  resetAccount();
  vi.unstubAllGlobals();
  currentNotices().forEach((n) => dismiss(n.id));
});

const events = {
  _: { v: "n" },
  project_created: { fps: "n", h: "n", open: "n", w: "n" },
  first_keep: {},
  brand_new: { colour_depth: "n", os: "s" },
};

describe("privacy section", () => {
  it("sends each change as one field and shows the answer", async () => {
    serve(backend, {
      "GET api/telemetry/events": () => events,
      "GET api/telemetry": () => ({ crash: false, usage: false, milestones: false }),
      "PATCH api/telemetry": (call) => ({ crash: false, usage: true, milestones: false, ...(call.body as object) }),
    });
    startAccount();
    render(<PrivacySection />);
    const usage = await screen.findByRole("checkbox", { name: /Share how you use it/ });
    fireEvent.click(usage);
    await waitFor(() => expect((usage as HTMLInputElement).checked).toBe(true));
    const patch = backend.calls.find((c) => c.method === "PATCH");
    expect(patch?.body).toEqual({ usage: true });
    expect(screen.queryByText("Turned off by your studio")).toBeNull();
  });

  it("when forced, shows every box off and disabled, and What's sent still lists the events", async () => {
    serve(backend, {
      "GET api/telemetry/events": () => events,
      "GET api/telemetry": () => ({ crash: true, usage: true, milestones: true, forced: true }),
    });
    startAccount();
    render(<PrivacySection />);
    await screen.findByText("Turned off by your studio");
    for (const box of screen.getAllByRole("checkbox") as HTMLInputElement[]) {
      expect(box.checked).toBe(false);
      expect(box.disabled).toBe(true);
    }
    fireEvent.click(screen.getByRole("button", { name: "What’s sent" }));
    const sheet = await screen.findByRole("dialog", { name: "What’s sent" });
    await within(sheet).findByText("A project was made");
    const rows = within(sheet).getAllByRole("term").map((t) => t.parentElement as HTMLElement);
    expect(rows.map((r) => r.textContent)).toEqual([
      "A project was madeproject_createdthe frame rate, the height, how many projects are open, the width",
      "Your first Keepfirst_keep—",
      "brand_newbrand_newcolour_depth, the system",
    ]);
  });

  it("a failed change tells it and keeps the last answer", async () => {
    serve(backend, {
      "GET api/telemetry": () => ({ crash: false, usage: false, milestones: false }),
      "PATCH api/telemetry": () => new Reply(500, { error: "disk full" }),
    });
    startAccount();
    render(<PrivacySection />);
    const crash = await screen.findByRole("checkbox", { name: /Send crash reports/ });
    fireEvent.click(crash);
    await waitFor(() => expect(currentNotices().map((n) => n.title)).toContain("That did not work"));
    expect((crash as HTMLInputElement).checked).toBe(false);
  });
});

describe("report a problem", () => {
  const preview = { version: "1.4.0", mode: "lite", system: "Debian 13", os: "linux", arch: "amd64", log: "started\nlistening", sends: true };
  const send = () => screen.getByRole("button", { name: "Send" });
  const words = () => screen.getByRole("textbox", { name: "What happened?" });

  it("sends the words with the log as read, then closes and thanks", async () => {
    serve(backend, { "GET api/report": () => preview, "POST api/report": () => ({ sent: true }) });
    render(<ReportSheet />);
    act(openReport);
    await screen.findByText("1.4.0 · Lite");
    await waitFor(() => expect(document.activeElement).toBe(words()));
    expect(screen.getByText("Debian 13 · linux amd64")).toBeTruthy();
    expect(send().getAttribute("aria-disabled")).toBe("true");
    fireEvent.change(words(), { target: { value: "   " } });
    fireEvent.click(send());
    expect(backend.calls.filter((c) => c.method === "POST")).toHaveLength(0);
    fireEvent.change(words(), { target: { value: "The cut froze" } });
    fireEvent.click(send());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(backend.calls.find((c) => c.method === "POST")?.body).toEqual({ words: "The cut froze", log: "started\nlistening" });
    expect(currentNotices().map((n) => n.title)).toContain("Report sent");
    act(openReport);
    expect((await screen.findByRole("textbox", { name: "What happened?" }) as HTMLTextAreaElement).value).toBe("");
  });

  it("with sends false says so and never sends; an empty log reads as such", async () => {
    serve(backend, { "GET api/report": () => ({ ...preview, log: "", sends: false }) });
    render(<ReportSheet />);
    act(openReport);
    await screen.findByText("This computer is set to send nothing to tulvolabs.");
    expect(screen.getByText("Nothing in the log yet.")).toBeTruthy();
    fireEvent.change(words(), { target: { value: "It broke" } });
    expect(send().getAttribute("aria-disabled")).toBe("true");
  });

  it("keeps the words after Cancel and reads the log afresh", async () => {
    serve(backend, { "GET api/report": () => preview });
    render(<ReportSheet />);
    act(openReport);
    await screen.findByText("1.4.0 · Lite");
    fireEvent.change(words(), { target: { value: "Half a thought" } });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    act(openReport);
    expect(screen.getByText("Reading the log…")).toBeTruthy();
    expect((words() as HTMLTextAreaElement).value).toBe("Half a thought");
    await screen.findByText("1.4.0 · Lite");
    expect(backend.calls.filter((c) => c.url === "api/report")).toHaveLength(2);
  });

  it.each([
    [502, "Couldn’t reach tulvolabs. Check your internet connection."],
    [409, "The report didn’t reach tulvolabs. Try again in a moment."],
  ])("a %s on sending reads %s", async (status, sentence) => {
    serve(backend, { "GET api/report": () => preview, "POST api/report": () => new Reply(status, { error: "no" }) });
    render(<ReportSheet />);
    act(openReport);
    await screen.findByText("1.4.0 · Lite");
    fireEvent.change(words(), { target: { value: "The cut froze" } });
    fireEvent.click(send());
    expect(await screen.findByText(sentence)).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("a log that cannot be read leaves Send unavailable with the reason", async () => {
    serve(backend, { "GET api/report": () => new Reply(500, { error: "log gone" }) });
    render(<ReportSheet />);
    act(openReport);
    await screen.findByText("The editor couldn’t read its log. Try again in a moment.");
    expect(screen.queryByText("Reading the log…")).toBeNull();
    fireEvent.change(words(), { target: { value: "x" } });
    expect(send().getAttribute("aria-disabled")).toBe("true");
  });
});
