// Ops named domain.verb sent through the edit route of the timeline on
// screen, behind the page's other edits.
import { translate } from "../i18n/language";
import { PlainError, post, queued } from "../state/requests";
import { readNow, type Json } from "../state/store";
import { heldByAgent, openTimeline, refusalSentence } from "../loading/timelines";

export interface Envelope extends Json {
  status?: string;
  error?: string;
  result?: Json;
}

export function sendEdit(ops: Json[], label: string): Promise<Envelope> {
  return queued(async () => {
    const s = readNow();
    if (!s.tl?.id) throw new PlainError(translate("no timeline"));
    const answer = await post<Envelope & { refused?: unknown }>(`timelines/${encodeURIComponent(s.tl.id)}/edit`, {
      ops, label, by: "you", base_revision: s.rev, over: s.onScreen?.id ?? "",
    });
    if (heldByAgent(answer)) return { ...answer, error: refusalSentence(answer.refused) };
    // An edit laid into a proposal shows through the proposal's own events.
    if (!s.onScreen) await openTimeline(s.tl.id);
    return answer;
  });
}
