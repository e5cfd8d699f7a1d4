// The Keyboard shortcuts sheet and the help store that opens it and the
// problem report: the Lite table while the app is in Lite, else the Pro
// table it is given.
import { Fragment, type ReactElement } from "react";
import { createStore } from "../kit/page-store";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { KeyCap } from "../kit/controls";
import { Sheet } from "../kit/sheet";
import css from "./keys-sheet.module.css";
import { keyCaptions, liteShortcuts, type ShortcutGroup } from "./shortcut-tables";

export interface HelpState {
  keys: boolean;
  report: boolean;
}

const help = createStore<HelpState>({ keys: false, report: false });

export const helpNow = help.get;
export const useHelp = help.use;

export function openKeys(): void {
  help.set({ keys: true, report: false });
}

export function openReport(): void {
  help.set({ keys: false, report: true });
}

export function closeHelp(): void {
  help.set({ keys: false, report: false });
}

export function KeysSheet({ pro }: { pro: readonly ShortcutGroup[] }): ReactElement {
  const open = useHelp().keys;
  const lite = useApp((s) => s.app?.mode === "lite");
  const table = lite ? liteShortcuts : pro;
  return (
    <Sheet open={open} close={closeHelp} title={translate("Keyboard shortcuts")} wide="max">
      <div className={css.columns}>
        {table.map((group, g) => (
          <section key={g} className={css.group}>
            <h3 className={css.title}>{group.group()}</h3>
            <dl className={css.rows}>
              {group.keys.map((row) => (
                <Fragment key={row.keys}>
                  <dt className={css.caps}>
                    {keyCaptions(row.keys).map((caption) => (
                      <KeyCap key={caption} text={caption} />
                    ))}
                  </dt>
                  <dd className={css.what}>{row.what()}</dd>
                </Fragment>
              ))}
            </dl>
          </section>
        ))}
      </div>
    </Sheet>
  );
}
