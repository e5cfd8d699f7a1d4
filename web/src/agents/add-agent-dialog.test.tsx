import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, Reply, serve, settle, type Call } from "../fakes/fake-backend";
import { initialState, merge, readNow } from "../state/store";
import { currentNotices, dismiss } from "../kit/notices";
import { setView, viewNow } from "../view/view";
import { AddAgentDialog } from "./add-agent-dialog";
import { chatPrefs, chatPrefsKey, saveChatPrefs } from "../state/chat-prefs";

let backend: ReturnType<typeof fakeBackend>;
let added: Call[];
const close = vi.fn();

function fill(name: string, command: string): void {
  render(<AddAgentDialog open close={close} />);
  fireEvent.change(screen.getByLabelText("Name"), { target: { value: name } });
  fireEvent.change(screen.getByLabelText("Command"), { target: { value: command } });
}
const addButton = () => screen.getByRole("button", { name: "Add" }) as HTMLButtonElement;

beforeEach(() => {
  backend = fakeBackend();
  added = [];
  vi.stubGlobal("fetch", backend.fetch);
  merge(initialState());
  saveChatPrefs({ effort: "high", harness: "" });
  setView({ thread: "th1" });
  close.mockReset();
});
afterEach(() => {
  cleanup();
  currentNotices().forEach((n) => dismiss(n.id));
  vi.unstubAllGlobals();
});

describe("the add-agent dialog", () => {
  it("sends the command as its words, chooses the new agent and closes", async () => {
    serve(backend, {
      "POST api/agents": (call) => (added.push(call), { id: "my-agent" }),
      "GET api/agents": () => ({ harnesses: [{ id: "my-agent", status: "ready" }], default: "claude" }),
    });
    fill("  My agent ", `  node  "/my agents/agent.mjs"   --acp `);
    fireEvent.click(addButton());
    await settle();
    await settle();
    expect(added.map((c) => c.body)).toEqual([{ name: "My agent", command: "node", args: ["/my agents/agent.mjs", "--acp"] }]);
    expect(readNow().hasAgent).toBe(true);
    expect(chatPrefs()).toMatchObject({ effort: "high", harness: "my-agent" });
    expect(JSON.parse(localStorage.getItem(chatPrefsKey)!)).toMatchObject({ effort: "high", harness: "my-agent" });
    expect(viewNow().thread).toBeUndefined();
    expect(currentNotices().map((n) => n.title)).toContain("My agent added");
    expect(close).toHaveBeenCalled();
  });

  it.each([
    ["a blank name", "   ", "node agent.mjs"],
    ["a blank command", "Ada", "   "],
    ["an open quote", "Ada", `node "agent.mjs`],
  ])("offers no Add with %s", (_, name, command) => {
    fill(name, command);
    expect(addButton().disabled).toBe(true);
  });

  it("stays open with its fields when the backend refuses", async () => {
    serve(backend, { "POST api/agents": () => new Reply(400, { error: "an agent needs a name and a command" }) });
    fill("Ada", "ada --acp");
    fireEvent.click(addButton());
    await settle();
    await settle();
    expect(currentNotices().map((n) => n.title)).toContain("The agent was not added");
    expect(close).not.toHaveBeenCalled();
    expect((screen.getByLabelText("Command") as HTMLInputElement).value).toBe("ada --acp");
    expect(viewNow().thread).toBe("th1");
  });
});
