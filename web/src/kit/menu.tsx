// Menus: opened from a trigger or at a point (a context menu).
import { Menu as BaseMenu } from "@base-ui/react/menu";
import type { ReactElement } from "react";
import { Icon, KeyCap, withTip, type TipProps } from "./controls";
import type { IconName } from "./icons";

export type MenuItem =
  | "sep"
  | { label: string; icon?: IconName; key?: string; checked?: boolean; disabled?: boolean; select: () => void };

type Side = "top" | "bottom" | "left" | "right";

interface MenuProps extends TipProps {
  items: MenuItem[];
  trigger?: ReactElement;
  at?: { x: number; y: number };
  open?: boolean;
  close?: () => void;
  side?: Side;
}

function pointAnchor(x: number, y: number) {
  return { getBoundingClientRect: () => new DOMRect(x, y, 0, 0) };
}

function Items({ items }: { items: MenuItem[] }): ReactElement {
  return (
    <>
      {items.map((item, at) => {
        if (item === "sep") return <BaseMenu.Separator key={`sep${at}`} className="menu-sep" />;
        const body = (
          <>
            {item.icon && <Icon name={item.icon} />}
            <span className="menu-label">{item.label}</span>
            {item.key && <KeyCap text={item.key} bare />}
          </>
        );
        if (item.checked !== undefined) {
          return (
            <BaseMenu.CheckboxItem key={item.label} className="menu-item" checked={item.checked} disabled={item.disabled} onCheckedChange={() => item.select()}>
              <span className="menu-check">
                <BaseMenu.CheckboxItemIndicator>
                  <Icon name="check" />
                </BaseMenu.CheckboxItemIndicator>
              </span>
              {body}
            </BaseMenu.CheckboxItem>
          );
        }
        return (
          <BaseMenu.Item key={item.label} className="menu-item" disabled={item.disabled} onClick={() => item.select()}>
            {body}
          </BaseMenu.Item>
        );
      })}
    </>
  );
}

export function Menu({ items, trigger, at, open, close, side = "bottom", ...tip }: MenuProps): ReactElement {
  const onRight = side === "right";
  const popup = (
    <BaseMenu.Portal>
      <BaseMenu.Positioner
        className="menu-place"
        side={side}
        align="start"
        sideOffset={at ? 0 : onRight ? 12 : 4}
        alignOffset={!at && onRight ? -4 : 0}
        collisionPadding={4}
        anchor={at ? pointAnchor(at.x, at.y) : undefined}
      >
        {/* Focus goes back to the trigger only after keyboard use. */}
        <BaseMenu.Popup className="menu" finalFocus={(how) => how === "keyboard"}>
          <Items items={items} />
        </BaseMenu.Popup>
      </BaseMenu.Positioner>
    </BaseMenu.Portal>
  );
  if (at) {
    return (
      <BaseMenu.Root open={open} onOpenChange={(next) => !next && close?.()}>
        {popup}
      </BaseMenu.Root>
    );
  }
  return (
    <BaseMenu.Root>
      {withTip(<BaseMenu.Trigger render={trigger} />, tip)}
      {popup}
    </BaseMenu.Root>
  );
}
