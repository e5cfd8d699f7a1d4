// The one way the timeline's edit actions send engine commands: through the
// serial queue, with the outcome told in a toast.
import { translate } from "../i18n/language";
import { notify, notifyFailure } from "../kit/notices";
import { checkWording, firstNewCheck, type CheckFinding } from "./check-words";
import { applyCommands, tellRefusal, type EditAnswer } from "../loading/timelines";

export type Command = Record<string, unknown>;

function newFindings(answer: EditAnswer): CheckFinding[] {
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
    // The page's words as the title, in its language; the engine's as the line.
    tellRefusal(answer, translate("That edit could not be made"), checkWording);
    return undefined;
  }
  const news = firstNewCheck(newFindings(answer));
  if (news) notify(news.title, { line: news.line });
  return answer;
}
