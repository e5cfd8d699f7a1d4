// Ops the inspector's panels hand to the backend by name, marked as the
// artist's own edits; a failure is told in a toast and resolves to nothing.
import { post } from "../state/requests";
import { readNow, type Json } from "../state/store";
import { notify } from "../kit/notices";

export async function runPanelOp(name: string, args: Json, failure: string): Promise<Json | undefined> {
  const tl = readNow().tl;
  try {
    const answer = await post<{ status?: string; error?: string; result?: Json }>(`ops/${encodeURIComponent(name)}`, {
      timeline: tl?.id, by: "you", ...args,
    });
    if (answer?.status !== "ok") throw new Error(answer?.error || failure);
    return answer.result ?? {};
  } catch (error) {
    const line = error instanceof Error ? error.message : String(error);
    notify(failure, { bad: true, line: line && line !== failure ? line : undefined });
    return undefined;
  }
}
