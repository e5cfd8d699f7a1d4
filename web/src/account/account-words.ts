// How the page names the account's parts: the person, the code page, a device.
import { formats, translate } from "../i18n/language";
import { messageText, sentence } from "../kit/failure";
import type { Device, Pending, User } from "./account-store";

const scheme = /^https?:\/\//i;

// Where a device code is typed, as shown, and the link that carries the code.
export function siteOf(pending: Pending): { shown: string; link: string } {
  if (pending.page) {
    const code = pending.user_code ?? "";
    return {
      shown: pending.page.replace(scheme, "").replace(/\/$/, ""),
      link: code ? `${pending.page}?c=${encodeURIComponent(code)}` : "",
    };
  }
  const url = pending.url ?? "";
  // Cut before the query first, so a slash before it goes too.
  return { shown: url.replace(scheme, "").split(/[?#]/)[0].replace(/\/$/, ""), link: url };
}

export function displayName(user: User | undefined): string {
  return user?.name || user?.email || translate("Signed in");
}

export function initialOf(user: User | undefined): string {
  const from = user?.name?.trim() || user?.email?.trim() || "";
  return (Array.from(from)[0] ?? "?").toUpperCase();
}

// The welcome names the first word of the name, else of the e-mail.
export function welcomeName(user: User | undefined): string {
  const from = user?.name?.trim() || user?.email?.trim() || "";
  return from.split(/\s+/)[0] ?? "";
}

export function friendlyError(error: string): string {
  return sentence(messageText(error));
}

export function osName(os: string | undefined): string | undefined {
  if (os === "darwin") return translate("Mac");
  if (os === "windows") return "Windows";
  if (os === "linux") return "Linux";
  return undefined;
}

export function deviceName(device: Device): string {
  return device.name || osName(device.os) || translate("Computer");
}

export function deviceLine(device: Device): string {
  const parts: string[] = [];
  const os = osName(device.os) ?? device.os;
  if (os) parts.push(os);
  if (device.app_version) parts.push(`tulvolabs ${device.app_version}`);
  if (device.last_seen_at) parts.push(translate("last seen {when}", { when: dayMonth(device.last_seen_at) }));
  return parts.join(" · ");
}

function dayMonth(when: string): string {
  return formats.date(when, { day: "numeric", month: "short" });
}
