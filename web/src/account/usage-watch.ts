// Reading the month's credits while they are shown: the badge and the
// out-of-credits notice share one record so both say the same numbers.
import { useEffect, useRef, useState } from "react";
import { valueSignal } from "../lib/signal";
import { get } from "../state/requests";
import type { Json } from "../state/store";
import { readUsage, useSignedIn } from "./account-store";
import type { Guess, Usage } from "./credits";

export const usageEveryMs = 60_000;

export const sharedUsage = valueSignal<Usage | undefined>(undefined);

export function useSharedUsage(): Usage | undefined {
  const [usage, setUsage] = useState(sharedUsage.get());
  useEffect(() => sharedUsage.on(setUsage), []);
  return usage;
}

// Runs the job whenever the window gains focus or the page comes back into
// sight; the returned function removes it.
export function onRefocus(job: () => void): () => void {
  const seen = () => {
    if (document.visibilityState === "visible") job();
  };
  window.addEventListener("focus", job);
  document.addEventListener("visibilitychange", seen);
  return () => {
    window.removeEventListener("focus", job);
    document.removeEventListener("visibilitychange", seen);
  };
}

// Keeps the shared record current while signed in with the house agent
// listed; a failed read keeps the last numbers.
export function useCreditsWatch(houseListed: boolean, finishedRuns: number): void {
  const signedIn = useSignedIn();
  const wanted = signedIn && houseListed;
  useEffect(() => {
    if (!wanted) {
      sharedUsage.set(undefined);
      return undefined;
    }
    let live = true;
    const read = () => {
      readUsage().then((u) => live && sharedUsage.set(u), () => undefined);
    };
    read();
    const timer = setInterval(read, usageEveryMs);
    const stop = onRefocus(read);
    return () => {
      live = false;
      clearInterval(timer);
      stop();
    };
  }, [wanted, finishedRuns]);
}

// The month's usage while signed in, read again when the sign-in changes.
export function useUsage(): Usage | undefined {
  const signedIn = useSignedIn();
  const [usage, setUsage] = useState<Usage | undefined>(undefined);
  useEffect(() => {
    setUsage(undefined);
    if (!signedIn) return undefined;
    let live = true;
    readUsage().then((u) => live && setUsage(u), () => undefined);
    return () => {
      live = false;
    };
  }, [signedIn]);
  return usage;
}

function guessOf(value: unknown): Guess | undefined {
  if (!value || typeof value !== "object") return undefined;
  const g = value as Json;
  if (typeof g.credits !== "number") return undefined;
  const n = (v: unknown) => (typeof v === "number" ? v : 0);
  return { credits: g.credits, low: n(g.low), high: n(g.high), turns: n(g.turns), from: g.from === "project" ? "project" : "computer" };
}

export async function readEstimates(): Promise<Record<string, Guess>> {
  const answer = await get<{ efforts?: Json }>("agent/estimate");
  const out: Record<string, Guess> = {};
  for (const [effort, value] of Object.entries(answer.efforts ?? {})) {
    const guess = guessOf(value);
    if (guess) out[effort] = guess;
  }
  return out;
}

// The credit guesses while the house agent is ready; a failure gives none.
export function useEstimates(ready: boolean, project: string, finishedRuns: number): Record<string, Guess> {
  const [guesses, setGuesses] = useState<Record<string, Guess>>({});
  const asked = useRef(0);
  useEffect(() => {
    if (!ready) {
      setGuesses({});
      return;
    }
    const mine = ++asked.current;
    readEstimates().then(
      (g) => mine === asked.current && setGuesses(g),
      () => mine === asked.current && setGuesses({}),
    );
  }, [ready, project, finishedRuns]);
  return guesses;
}
