// Who made a history step, in the artist's words, and which steps the
// backend can still go back to.
import { translate } from "../i18n/language";
import type { StepInfo } from "../lib/records";
import type { History } from "../state/store";

// Read at each call so the words follow the page's language.
export function authorLabels(): Record<string, string> {
  return {
    you: translate("You"),
    agent: translate("The agent"),
    script: translate("A script"),
    api: translate("Another app"),
    import: translate("From a file"),
  };
}

export function authorOf(step: Pick<StepInfo, "by" | "agent">): string {
  if (step.by === "you") return translate("You");
  if (step.agent) return step.agent;
  return Object.hasOwn(authorLabels(), step.by) ? authorLabels()[step.by] : step.by;
}

export function canGoBack(history: History | undefined, rev: number): boolean {
  return history !== undefined && rev !== history.revision && history.back.includes(rev);
}
