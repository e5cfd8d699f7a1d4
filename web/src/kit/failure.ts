// Failure texts: what notices and the store say when something went wrong.
import { translate } from "../i18n/language";
import { ApiError, PlainError } from "../state/requests";

const pageFailure = /^(failed to fetch|load failed|networkerror when attempting to fetch resource\.?|fetch failed)$/i;
const unreachable =
  /dial tcp|connection refused|connection reset|no such host|i\/o timeout|context deadline exceeded|\b(Get|Post|Put|Patch|Delete) "https?:\/\/|EOF$/;

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return "";
}

function isPageFailure(message: string): boolean {
  return pageFailure.test(message.trim());
}

function isUnreachable(error: unknown, message: string): boolean {
  return (error instanceof ApiError && error.status === 502) || unreachable.test(message);
}

export function sentence(text: string): string {
  const trimmed = text.trim().replace(/(\w)'(\w)/g, "$1’$2");
  if (!trimmed) return "";
  const first = trimmed.charAt(0).toUpperCase() + trimmed.slice(1);
  return /[.!?…]$/.test(first) ? first : first + ".";
}

// The op runner's answer for an op nothing here runs names the op as the
// backend knows it ("analyse.mix"), which tells the artist nothing.
const unrunOp = /^[a-z_]+\.[a-z_]+ has nothing to run it here\.?$/;

function opWords(message: string): string | undefined {
  return unrunOp.test(message.trim()) ? translate("This editor can’t do that yet.") : undefined;
}

export function messageText(text: string): string {
  if (isPageFailure(text)) return translate("The editor stopped answering.");
  if (isUnreachable(undefined, text)) return translate("Couldn’t reach tulvolabs. Check your internet connection.");
  return opWords(text) ?? text;
}

// Whether the failure is the page's own request not getting through.
export function stoppedAnswering(error: unknown): boolean {
  return isPageFailure(messageOf(error));
}

function known(error: unknown): string | undefined {
  const message = messageOf(error);
  if (isPageFailure(message)) return translate("The editor stopped answering.");
  if (isUnreachable(error, message)) return translate("Couldn’t reach tulvolabs. Check your internet connection.");
  return undefined;
}

export function errorTitle(error: unknown, fallback: string): string {
  const text = known(error);
  if (text !== undefined) return text;
  if (error instanceof PlainError) return error.message;
  return fallback;
}

// The frame's status words for a route the backend lacks say nothing to the
// artist; the page says what they mean.
function frameWords(error: unknown): string | undefined {
  if (!(error instanceof ApiError) || !error.plain) return undefined;
  if (error.status === 405) return translate("This editor can’t do that yet.");
  if (error.status === 404) return translate("The editor couldn’t find that.");
  return undefined;
}

export function errorDetail(error: unknown, title: string): string {
  if (known(error) !== undefined) return "";
  const detail = frameWords(error) ?? opWords(messageOf(error)) ?? sentence(messageOf(error));
  return detail === sentence(title) ? "" : detail;
}

export function errorSentence(error: unknown, fallback: string): string {
  const title = errorTitle(error, fallback);
  const detail = errorDetail(error, title);
  return detail ? `${sentence(title)} ${detail}` : title;
}
