// The outside agents' set-up as the page words it: their labels, what each
// needs, and the state a card or row shows for a set-up record.
import { translate } from "../i18n/language";
import { messageText } from "../kit/failure";

// One outside agent's set-up, as `GET /api/agents/setup` lists it.
export interface AgentSetup {
  id: string;
  name?: string;
  installed?: boolean;
  signed_in?: boolean;
  version?: string;
  own?: boolean;
  installing?: boolean;
  signing_in?: boolean;
  size?: number;
  done?: number;
  login_url?: string;
  error?: string;
}

// Claude Code's own state, as `GET /api/claude` answers it.
export interface ClaudeState {
  installed?: boolean;
  signed_in?: boolean;
  path?: string;
  installing?: boolean;
  signing_in?: boolean;
  login_url?: string;
  error?: string;
}

export const houseAgent = "tulvox";

// Product names stay as they are; what each needs is translated.
export function agentLabel(id: string, name?: string): string {
  if (id === "claude") return "Claude Code";
  if (id === "codex") return "Codex";
  if (id === "gemini") return "Gemini CLI";
  return name || id;
}

export function agentNeeds(id: string): string {
  if (id === "claude") return translate("Your Claude account");
  if (id === "codex") return translate("Your ChatGPT account");
  if (id === "gemini") return translate("A paid Gemini API key or Google Cloud plan, not a personal Google account");
  return "";
}

export type RingState = "wait" | "progress" | "busy" | "done" | "failed";
export type SetupAction = "install" | "login" | "open-login" | "default";

export interface CardState {
  mark: RingState;
  text: string;
  action?: { action: SetupAction; label: string };
}

const withVersion = (text: string, version?: string) => (version ? `${text} · ${version}` : text);

export function agentCardState(record: AgentSetup | undefined): CardState {
  if (!record) return { mark: "wait", text: translate("Looking…") };
  if (record.installing) {
    return record.size ? { mark: "progress", text: translate("Installing") } : { mark: "busy", text: translate("Installing…") };
  }
  if (record.installed) {
    if (record.signed_in) return { mark: "done", text: withVersion(translate("Ready"), record.version) };
    if (record.signing_in) {
      const action = record.login_url ? { action: "open-login" as const, label: translate("Open again") } : undefined;
      return { mark: "busy", text: translate("In your browser"), action };
    }
    if (record.error) return { mark: "failed", text: messageText(record.error), action: { action: "login", label: translate("Try again") } };
    return { mark: "done", text: withVersion(translate("Installed"), record.version), action: { action: "login", label: translate("Sign in") } };
  }
  if (record.error) return { mark: "failed", text: messageText(record.error), action: { action: "install", label: translate("Try again") } };
  return { mark: "wait", text: translate("Not installed"), action: { action: "install", label: translate("Install") } };
}

export type BuiltinState = "looking" | "idle" | "installing" | "ready" | "failed";

// The built-in agent's state from Claude Code's record; with `auto` a record
// that is nothing yet counts as installing, since the watch installs it.
export function builtinState(record: ClaudeState | undefined, auto: boolean): BuiltinState {
  if (!record) return "looking";
  if (record.installed) return "ready";
  if (record.installing) return "installing";
  if (record.error) return "failed";
  return auto ? "installing" : "idle";
}

export function builtinStateText(state: BuiltinState, slow: boolean): { mark: RingState; text: string } {
  switch (state) {
    case "ready":
      return { mark: "done", text: translate("Ready") };
    case "failed":
      return { mark: "failed", text: translate("Setup didn’t finish. Check the internet connection and try again.") };
    case "idle":
      return { mark: "wait", text: translate("Sets itself up when you use it") };
    case "looking":
      return { mark: "wait", text: translate("Looking…") };
  }
  return {
    mark: "busy",
    text: slow ? translate("Still getting ready. A slow connection can take a few minutes.") : translate("Getting ready…"),
  };
}
