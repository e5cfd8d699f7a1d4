// Select: a trigger showing the chosen label, with a list below it.
import { Select as BaseSelect } from "@base-ui/react/select";
import type { ReactElement, ReactNode } from "react";
import { Icon, withTip, type TipProps } from "./controls";

export interface SelectOption {
  value: string;
  label: ReactNode;
  disabled?: boolean;
}

export interface SelectGroup {
  group: ReactNode;
  options: SelectOption[];
}

interface SelectProps extends TipProps {
  value: string | undefined;
  options: Array<SelectOption | SelectGroup>;
  change: (value: string) => void;
  label?: string;
  disabled?: boolean;
}

const isGroup = (o: SelectOption | SelectGroup): o is SelectGroup => "group" in o;

function Item({ option }: { option: SelectOption }): ReactElement {
  return (
    <BaseSelect.Item className="select-item" value={option.value} disabled={option.disabled}>
      <BaseSelect.ItemIndicator className="select-check">
        <Icon name="check" />
      </BaseSelect.ItemIndicator>
      <BaseSelect.ItemText>{option.label}</BaseSelect.ItemText>
    </BaseSelect.Item>
  );
}

export function Select({ value, options, change, label, disabled, ...tip }: SelectProps): ReactElement {
  const flat = options.flatMap((o) => (isGroup(o) ? o.options : [o]));
  const chosen = flat.find((o) => o.value === value);
  const trigger = (
    <BaseSelect.Trigger className="select-trigger" aria-label={label} disabled={disabled}>
      {/* Every label is laid in the same place, so the width fits the longest. */}
      <span className="select-labels">
        {flat.map((o) => (
          <span key={o.value} aria-hidden className="select-sizer">
            {o.label}
          </span>
        ))}
        <span className="select-value">{chosen?.label}</span>
      </span>
      <Icon name="chevron-down" />
    </BaseSelect.Trigger>
  );
  return (
    <BaseSelect.Root
      value={value ?? null}
      onValueChange={(next) => {
        if (typeof next === "string") change(next);
      }}
      disabled={disabled}
    >
      {withTip(trigger, tip)}
      <BaseSelect.Portal>
        <BaseSelect.Positioner className="select-place" alignItemWithTrigger={false} side="bottom" align="start" sideOffset={4} collisionPadding={6}>
          <BaseSelect.Popup className="select-list">
            {options.map((o, at) =>
              isGroup(o) ? (
                <BaseSelect.Group key={at}>
                  <BaseSelect.GroupLabel className="select-group">{o.group}</BaseSelect.GroupLabel>
                  {o.options.map((option) => (
                    <Item key={option.value} option={option} />
                  ))}
                </BaseSelect.Group>
              ) : (
                <Item key={o.value} option={o} />
              ),
            )}
          </BaseSelect.Popup>
        </BaseSelect.Positioner>
      </BaseSelect.Portal>
    </BaseSelect.Root>
  );
}
