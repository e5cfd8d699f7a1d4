// The house agent's credits: the month's usage as the maker's cloud reports
// it, and how the page writes and weighs it.
import { formats, translate } from "../i18n/language";
import type { Json } from "../state/store";

export interface Plan {
  name: string;
  credits: number;
  usd: number;
}

export interface Usage {
  used: number;
  left: number;
  since: string;
  resets: string;
  plan?: Plan;
  plans: Plan[];
  billing?: { payment_failed: boolean; grace_until?: string };
  extra: { left: number; next_expiry?: string };
  packs?: { on: boolean; can_buy: boolean; credits: number; usd: number };
}

// A turn's typical cost, from the past turns of the project or the computer.
export interface Guess {
  credits: number;
  low: number;
  high: number;
  turns: number;
  from: "project" | "computer";
}

const record = (value: unknown): Json | undefined =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Json) : undefined;
const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown): string => (typeof value === "string" ? value : "");

function planOf(value: unknown): Plan | undefined {
  const p = record(value);
  return p ? { name: text(p.name), credits: num(p.credits), usd: num(p.usd) } : undefined;
}

export function normalUsage(answer: Json): Usage {
  const month = record(answer.month) ?? {};
  const billing = record(answer.billing);
  const extra = record(answer.extra) ?? {};
  const packs = record(answer.packs);
  return {
    used: num(month.credits),
    left: num(month.left),
    since: text(month.since),
    resets: text(month.resets),
    plan: planOf(answer.plan),
    plans: Array.isArray(answer.plans) ? answer.plans.map(planOf).filter((p): p is Plan => p !== undefined) : [],
    billing: billing && {
      payment_failed: billing.payment_failed === true,
      grace_until: text(billing.grace_until) || undefined,
    },
    extra: { left: num(extra.left), next_expiry: text(extra.next_expiry) || undefined },
    packs: packs && { on: packs.on === true, can_buy: packs.can_buy === true, credits: num(packs.credits), usd: num(packs.usd) },
  };
}

export const creditsLeft = (u: Usage): number => u.left + u.extra.left;

export const hasPaidPlan = (u: Usage): boolean => (u.plan !== undefined && u.plan.usd > 0) || u.billing !== undefined;

export const canAddCredits = (u: Usage): boolean => u.packs?.on === true && u.packs.can_buy;

// One decimal between 0 and 10, else whole: 3.25 → "3.3", 12.6 → "13".
export function formatCredits(n: number): string {
  if (n > 0 && n < 10) return formats.fixed(n, 1);
  return formats.number(Math.round(n));
}

export function oneDecimal(n: number): string {
  return formats.number(Math.round(n * 10) / 10, { maximumFractionDigits: 1 });
}

// Month name and day; reset dates are days of the cloud's calendar (UTC).
export function monthDay(when: string, utc = false): string {
  return formats.date(when, { month: "long", day: "numeric", ...(utc ? { timeZone: "UTC" } : {}) });
}

// What a turn is expected to cost when no past turn says.
export const smallChangeCredits = 4;

export function spentText(credits: number, resets: string): string {
  const n = formatCredits(credits);
  return resets
    ? translate("You’ve used this month’s {n} TulvoX credits. They come back on {date}. Your other agents still work.", { n, date: monthDay(resets, true) })
    : translate("You’ve used this month’s {n} TulvoX credits. Your other agents still work.", { n });
}

// The out-of-credits warning, or nothing when the next turn is covered.
export function shortOfCredits(u: Usage, guess?: Guess): string | undefined {
  if (!u.plan || u.billing?.payment_failed) return undefined;
  const left = creditsLeft(u);
  if (left <= 0) return spentText(u.plan.credits, u.resets);
  const cost = guess?.credits ?? smallChangeCredits;
  if (left >= cost) return undefined;
  const values = { n: oneDecimal(cost), left: oneDecimal(left) };
  if (!guess) return translate("A small change takes about {n} credits, and {left} are left.", values);
  return guess.from === "project"
    ? translate("Turns like this have used about {n} credits here, and {left} are left.", values)
    : translate("Turns like this have used about {n} credits, and {left} are left.", values);
}

export function unreachableText(): string {
  return translate("Couldn’t reach tulvolabs. Check your internet connection.");
}

// How a turn's cost reads in the composer, from its guess or the small-change
// figure when no past turn says.
export function costPhrase(guess?: Guess): string {
  if (!guess) return translate("about {n} credits for a small change", { n: formats.number(smallChangeCredits) });
  const n = formats.number(guess.credits);
  return guess.from === "project" ? translate("about {n} credits a turn here", { n }) : translate("about {n} credits a turn", { n });
}

export function costSentence(guess?: Guess): string {
  if (!guess) {
    return translate("A small change, like a title, a trim or a fade, takes about 4 credits; an hour of Tulvo Edit at work, a whole film cut from raw footage, about 250.");
  }
  const values = { low: oneDecimal(guess.low), high: oneDecimal(guess.high), n: formats.number(guess.turns) };
  return guess.from === "project"
    ? translate("Turns like this used {low} to {high} credits in this project, over the last {n}.", values)
    : translate("Turns like this used {low} to {high} credits on this computer, over the last {n}.", values);
}

export function costNote(guess?: Guess): string | undefined {
  if (!guess) return undefined;
  const n = formats.number(guess.credits);
  return guess.from === "project" ? translate("About {n} credits a turn here.", { n }) : translate("About {n} credits a turn.", { n });
}
