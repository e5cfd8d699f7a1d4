// The one way the timeline's edit actions send engine commands: through the
// serial queue, with the outcome told in a toast.
import { translate } from "../i18n/language";
import { notify, notifyFailure } from "../kit/notices";
import { checkWording, firstNewCheck } from "./check-words";
import { applyCommands, type EditAnswer } from "../loading/timelines";

export type Command = Record<string, unknown>;

function newFindings(answer: EditAnswer): Array<{ msg?: unknown }> {
  const checks = answer.checks as { new?: unknown } | undefined;
  return Array.isArray(checks?.new) ? checks.new : [];
}

// The engine's answer when it is "ok", else none.
export async function runEdit(ops: Command[], label?: string): Promise<EditAnswer | undefined> {
  let answer: EditAnswer;
  try {
    answer = await applyCommands(ops, label ? { label } : {});
  } catch (error) {
    notifyFailure(error, translate("That edit could not be made"));
    return undefined;
  }
  if (answer.status === "stale") {
    notify(translate("The timeline changed; try again"), { bad: true });
    return undefined;
  }
  if (answer.status !== "ok") {
    notify(answer.error ? checkWording(answer.error) : translate("That edit could not be made"), { bad: true });
    return undefined;
  }
  const line = firstNewCheck(newFindings(answer));
  if (line) notify(line);
  return answer;
}
