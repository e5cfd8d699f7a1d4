// A button that opens a list of choices with a tick on the current one,
// and optional action rows after a separator.
import { Menu as BaseMenu } from "@base-ui/react/menu";
import type { ReactElement, ReactNode } from "react";
import { Icon, withTip } from "../kit/controls";
import type { IconName } from "../kit/icons";
import css from "./chat.module.css";

export interface Choice {
  id: string;
  label: string;
  mark?: ReactNode;
  note?: string;
  dim?: boolean;
  disabled?: boolean;
}

export interface PickerAction {
  icon: IconName;
  label: string;
  run: () => void;
}

interface PickerProps {
  label: string;
  tip: string;
  heading?: string;
  mark?: ReactNode;
  value?: string;
  choices: Array<Choice | "sep">;
  actions?: PickerAction[];
  pick: (id: string) => void;
  side?: "top" | "bottom";
  small?: boolean;
  filmHide?: boolean;
}

export function ChoicePicker({ label, tip, heading, mark, value, choices, actions = [], pick, side = "bottom", small, filmHide }: PickerProps): ReactElement {
  const trigger = withTip(
    <BaseMenu.Trigger className={css.picker} data-size={small ? "sm" : undefined} {...(filmHide ? { "data-film-hide": "" } : {})}>
      {mark}
      <span className={css.pickerLabel}>{label}</span>
      <Icon name="chevron-down" size={12} />
    </BaseMenu.Trigger>,
    { tip },
  );
  return (
    <BaseMenu.Root>
      {trigger}
      <BaseMenu.Portal>
        <BaseMenu.Positioner className="menu-place" side={side} align="start" sideOffset={6} collisionPadding={6}>
          <BaseMenu.Popup className="menu" finalFocus={(how) => how === "keyboard"}>
            {heading && <div className={css.menuHeading}>{heading}</div>}
            {choices.map((c, i) =>
              c === "sep" ? (
                <BaseMenu.Separator key={`sep${i}`} className="menu-sep" />
              ) : (
                <BaseMenu.Item key={c.id} className={`menu-item ${css.choice}`} disabled={c.disabled} data-dim={c.dim || undefined} onClick={() => pick(c.id)}>
                  <span className="menu-check">{c.id === value && <Icon name="check" />}</span>
                  {c.mark}
                  <span className={css.choiceText}>
                    <span className="menu-label">{c.label}</span>
                    {c.note && <span className={css.choiceNote}>{c.note}</span>}
                  </span>
                </BaseMenu.Item>
              ),
            )}
            {actions.length > 0 && <BaseMenu.Separator className="menu-sep" />}
            {actions.map((a) => (
              <BaseMenu.Item key={a.label} className="menu-item" onClick={a.run}>
                <Icon name={a.icon} />
                <span className="menu-label">{a.label}</span>
              </BaseMenu.Item>
            ))}
          </BaseMenu.Popup>
        </BaseMenu.Positioner>
      </BaseMenu.Portal>
    </BaseMenu.Root>
  );
}
