// The find field over a list of clips: names and the words said in them.
import type { ReactElement } from "react";
import { translate } from "../i18n/language";
import { Icon } from "../kit/controls";
import css from "./pool.module.css";

export function FindField({ value, change }: { value: string; change: (text: string) => void }): ReactElement {
  return (
    <label className={css.find}>
      <Icon name="search" />
      <input
        type="search"
        value={value}
        placeholder={translate("Find: names, words said")}
        aria-label={translate("Find: names, words said")}
        onChange={(e) => change(e.currentTarget.value)}
      />
    </label>
  );
}
