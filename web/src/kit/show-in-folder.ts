// The label of every button that shows a file in the system's file browser.
import { translate } from "../i18n/language";

export function showInFolderLabel(): string {
  const platform = navigator.platform || navigator.userAgent;
  if (/Mac/.test(platform)) return translate("Show in Finder");
  if (/Win/.test(platform) || /Win/.test(navigator.userAgent)) return translate("Show in File Explorer");
  return translate("Show in folder");
}
