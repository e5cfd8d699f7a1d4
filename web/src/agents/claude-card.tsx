// The card on the editor that offers to install Claude Code and sign it in,
// while it is the agent the chat starts with and no other agent is ready.
import { useCallback, useEffect, useState, useSyncExternalStore, type ReactElement } from "react";
import { useChatPref } from "../state/chat-prefs";
import { rerunOnReconnect } from "../loading/events";
import { post } from "../state/requests";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { Button, Fault, IconButton } from "../kit/controls";
import { messageText } from "../kit/failure";
import { notifyFailure } from "../kit/notices";
import type { ClaudeState } from "./agent-labels";
import { claudeCacheKey, readClaudeState } from "./claude-cache";
import { useOnboardingShown } from "./onboarding-shown";
import css from "./agents.module.css";

export const claudeReadMs = 30_000;

// "Later" holds across reloads: the card is kept off in local storage, and
// for the page's life should storage fail.
const putOffKey = "tulvo-editor:agent-card-later";
let putOffHere = false;

function wasPutOff(): boolean {
  try {
    return putOffHere || localStorage.getItem(putOffKey) !== null;
  } catch {
    return putOffHere;
  }
}

function putOff(): void {
  putOffHere = true;
  try {
    localStorage.setItem(putOffKey, String(Date.now()));
  } catch {
    // This page's life, then.
  }
}

// Asked for by an offer the agent can't take up yet: shown again, even after
// "Later", until it is put off once more.
let asked = false;
const askWatchers = new Set<() => void>();

function setAsked(next: boolean): void {
  if (asked === next) return;
  asked = next;
  for (const watcher of askWatchers) watcher();
}

export function askClaudeCard(): void {
  putOffHere = false;
  try {
    localStorage.removeItem(putOffKey);
  } catch {
    // Asked for here, then.
  }
  setAsked(true);
}

// One subscribe for every render, so the store is not re-subscribed each time.
function watchAsked(watcher: () => void): () => void {
  askWatchers.add(watcher);
  return () => askWatchers.delete(watcher);
}

function useAsked(): boolean {
  return useSyncExternalStore(watchAsked, () => asked);
}

interface CardText {
  heading: string;
  text: string;
  buttons: Array<{ label: string; route?: string; primary?: boolean }>;
}

export function claudeCardText(state: ClaudeState): CardText {
  if (state.installing) {
    return { heading: translate("Installing Claude Code…"), text: translate("It takes a minute or two, and you can keep working."), buttons: [] };
  }
  if (state.signing_in) {
    return {
      heading: translate("Finish signing in in your browser"),
      text: translate("Come back here when the page that opened says you’re done."),
      buttons: state.login_url ? [{ label: translate("Open the page again"), route: "claude/open-login" }] : [],
    };
  }
  const later = { label: translate("Later") };
  if (state.installed) {
    return {
      heading: translate("Sign in to use the agent"),
      text: translate("Sign in with your Claude account, in your browser."),
      buttons: [{ label: translate("Sign in"), route: "claude/login", primary: true }, later],
    };
  }
  return {
    heading: translate("Set up the agent"),
    text: translate("Claude Code isn’t on this computer yet: install it with one press, or edit without it."),
    buttons: [{ label: translate("Install Claude Code"), route: "claude/install", primary: true }, later],
  };
}

// Whether the card may show, before Claude Code's state is known.
function useWanted(away: boolean, askedFor: boolean): boolean {
  const onboarding = useOnboardingShown();
  const onboarded = useApp((s) => s.app !== undefined && s.app.onboarded !== false);
  const defaultHarness = useApp((s) => s.defaultHarness);
  const otherReady = useApp((s) => s.harnesses.some((h) => (h.id === "codex" || h.id === "gemini") && h.status === "ready"));
  const harness = useChatPref("harness");
  const chosen = harness || defaultHarness || "claude";
  if (onboarding) return false;
  return askedFor || (!away && onboarded && chosen === "claude" && !otherReady);
}

export function ClaudeSetupCard(): ReactElement | null {
  const [away, setAway] = useState(wasPutOff);
  const [state, setState] = useState<ClaudeState | undefined>(undefined);
  const askedFor = useAsked();
  const wanted = useWanted(away, askedFor);

  // A failed read leaves the state shown as it was.
  const read = useCallback(async (force: boolean) => {
    try {
      setState(await readClaudeState(force));
    } catch {
      // The next read tries again.
    }
  }, []);

  useEffect(() => {
    if (!wanted) return undefined;
    // Asked for, it shows the state as it is now.
    void read(askedFor);
    const timer = setInterval(() => {
      if (document.visibilityState === "visible") void read(false);
    }, claudeReadMs);
    const onFocus = () => void read(false);
    const onStorage = (e: StorageEvent) => {
      if (e.key === claudeCacheKey) void read(false);
    };
    window.addEventListener("focus", onFocus);
    window.addEventListener("storage", onStorage);
    const stop = rerunOnReconnect(() => read(true));
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("storage", onStorage);
      stop();
    };
  }, [wanted, askedFor, read]);

  const done = state?.installed === true && state.signed_in === true;
  useEffect(() => {
    if (done) setAsked(false);
  }, [done]);

  if (!wanted || !state || done) return null;

  const later = () => {
    putOff();
    setAway(true);
    setAsked(false);
  };
  const press = async (route: string) => {
    try {
      await post(route, undefined);
    } catch (error) {
      notifyFailure(error, translate("That did not work"));
    }
    await read(true);
  };
  const shown = claudeCardText(state);
  return (
    <section className={css.card} role="region" aria-label={translate("Set up the agent")}>
      <header className={css.cardHead}>
        <h2>{shown.heading}</h2>
        <IconButton icon="x" label={translate("Close")} tip={translate("Later")} onClick={later} />
      </header>
      <p className={css.cardText}>{shown.text}</p>
      {state.error && <Fault text={messageText(state.error)} />}
      {shown.buttons.length > 0 && (
        <div className={css.cardButtons}>
          {shown.buttons.map((b) => (
            <Button
              key={b.label}
              size="sm"
              variant={b.primary ? "primary" : b.route ? "tone" : "quiet"}
              onClick={() => (b.route ? void press(b.route) : later())}
            >
              {b.label}
            </Button>
          ))}
        </div>
      )}
    </section>
  );
}
