// The help button of the top bars: the maker's docs and changelog, the
// Keyboard shortcuts sheet and Report a problem.
import type { ReactElement } from "react";
import { siteAddress } from "../account/account-store";
import { translate } from "../i18n/language";
import { Icon } from "../kit/controls";
import type { IconName } from "../kit/icons";
import { Menu, type MenuItem } from "../kit/menu";
import { classList } from "../kit/small";
import { inShell, invoke } from "../lib/shell";
import { openKeys, openReport } from "./keys-sheet";
import css from "./help-menu.module.css";

export type HelpPage = "docs" | "changelog";

export const helpPages: Record<HelpPage, string> = { docs: "/docs", changelog: "/changelog" };

// The shell opens the page in the system browser; a plain browser opens a
// new tab on the maker's site, whose address is a setting.
export function openHelpPage(page: HelpPage): void {
  if (inShell()) {
    void invoke("help_open", { page });
    return;
  }
  const site = siteAddress();
  if (site) window.open(site + helpPages[page], "_blank", "noopener");
}

// A plain browser without the site's address has nowhere to open the help
// pages, so they are not offered there.
export function helpItems(): MenuItem[] {
  const pages = inShell() || siteAddress() !== "";
  const page = (label: string, icon: IconName, which: HelpPage): MenuItem[] =>
    pages ? [{ label, icon, select: () => openHelpPage(which) }] : [];
  return [
    ...page(translate("Docs"), "book-open", "docs"),
    { label: translate("Keyboard shortcuts"), icon: "keyboard", select: openKeys },
    ...page(translate("What’s new"), "sparkles", "changelog"),
    "sep",
    { label: translate("Report a problem…"), icon: "message-square-warning", select: openReport },
  ];
}

export function HelpButton({ className }: { className?: string }): ReactElement {
  const trigger = (
    <button type="button" className={classList(className ?? css.button)} aria-label={translate("Help")} data-help-button="">
      <Icon name="circle-help" />
    </button>
  );
  return <Menu tip={translate("Help")} trigger={trigger} items={helpItems()} />;
}
