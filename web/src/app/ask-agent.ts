// Asking the agent from the page: the sentences of what is on screen, the
// run options of the chosen agent, and the chat shown on the run's thread.
import { currentLocale, translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import { showChat } from "../view/dock";
import { players, setThread, viewNow } from "../view/view";
import { chatPrefs } from "../state/chat-prefs";
import { contextSentence, harnessOfThread, languageSentence, runOptions, startRun, type Harness } from "../loading/runs";
import { readNow } from "../state/store";

// What is on screen now, from the stores.
export function contextNow(): string {
  const s = readNow();
  const view = viewNow();
  return contextSentence({
    tl: s.tl,
    lite: s.app?.mode === "lite",
    page: view.page,
    playhead: players.record?.clock.get() ?? 0,
    view,
  });
}

export interface AskOptions {
  images?: string[];
  again?: boolean;
  context?: boolean;
  agent?: string;
}

export async function askAgent(prompt: string, thread: string | undefined, options: AskOptions = {}): Promise<boolean> {
  const s = readNow();
  const prefs = chatPrefs();
  const context = [languageSentence(currentLocale()), options.context === false ? "" : contextNow()].filter(Boolean).join(" ");
  const harness = harnessOfThread(thread, s.runs, s.harnesses as Harness[], s.defaultHarness, prefs);
  const extra = runOptions(harness, prefs, options.images, options.again);
  if (options.agent) extra.agent = options.agent;
  try {
    const run = await startRun(prompt, context, thread, extra);
    setThread(typeof run.thread === "string" ? run.thread : undefined);
    return true;
  } catch (error) {
    notifyFailure(error, translate("The agent did not start"));
    return false;
  }
}

export function openThread(thread: string | undefined): void {
  setThread(thread);
  showChat();
}
