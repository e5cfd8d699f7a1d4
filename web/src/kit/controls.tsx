// The page's small controls, on the headless components of Base UI.
import { Tooltip } from "@base-ui/react/tooltip";
import { useEffect, useId, useRef, useState, type ButtonHTMLAttributes, type HTMLAttributes, type ReactElement, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { translate, translateIn } from "../i18n/language";
import { icons, productMark, type IconName } from "./icons";
import { keyShortcut, shownKey } from "./keys";
import { classList } from "./small";

type Side = "top" | "bottom" | "left" | "right";

export function Icon({ name, size = 14, label }: { name: IconName; size?: number; label?: string }): ReactElement {
  const a11y = label ? { role: "img", "aria-label": label } : { "aria-hidden": true };
  return (
    <svg className="icon" width={size} height={size} viewBox="0 0 24 24" {...a11y}>
      {icons[name].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}

export function ProductMark({ size = 16 }: { size?: number }): ReactElement {
  return (
    <svg className="product-mark" width={size} height={size} viewBox="0 0 32 32" aria-hidden>
      <path d={productMark} />
    </svg>
  );
}

export function KeyCap({ text, bare }: { text: string; bare?: boolean }): ReactElement {
  return <kbd className={classList("key-cap", bare && "bare")}>{shownKey(text)}</kbd>;
}

interface TipPayload {
  text: string;
  tipKey?: string;
  side: Side;
}

// How long a pointer rests on a control before its tip opens, and how soon
// after one tip closes the next opens at once.
const tipDelay = 450;
const tipGroup = 400;

// One tooltip for the whole page; every control with a tip is its trigger.
const tipHandle = Tooltip.createHandle<TipPayload>();

export function TipHost({ children }: { children?: ReactNode }): ReactElement {
  return (
    <Tooltip.Provider delay={tipDelay} timeout={tipGroup}>
      {children}
      <Tooltip.Root handle={tipHandle} disableHoverablePopup>
        {({ payload }) => (
          <Tooltip.Portal>
            <Tooltip.Positioner side={payload?.side ?? "bottom"} sideOffset={6} collisionPadding={6} className="tip-place">
              <Tooltip.Popup className="tip">
                {payload?.text}
                {payload?.tipKey && <KeyCap text={payload.tipKey} bare />}
              </Tooltip.Popup>
            </Tooltip.Positioner>
          </Tooltip.Portal>
        )}
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}

export interface TipProps {
  tip?: string;
  tipKey?: string;
  side?: Side;
}

// Makes the element the tooltip's trigger when it has a tip.
export function withTip(element: ReactElement, { tip, tipKey, side = "bottom" }: TipProps): ReactElement {
  if (!tip) return element;
  return (
    <Tooltip.Trigger
      handle={tipHandle}
      payload={{ text: tip, tipKey, side }}
      render={element}
      data-tip={tip}
      aria-keyshortcuts={keyShortcut(tipKey)}
    />
  );
}

// The page tooltip for many children without a trigger each: the child under
// the pointer or keyboard focus shows its `data-tip` (and `data-tip-key`),
// anchored to a stand-in trigger laid over it. Children must be positioned.

export function TipZone({ side = "bottom", children, ...rest }: HTMLAttributes<HTMLDivElement> & { side?: Side }): ReactElement {
  const id = useId();
  // Each child shown gets a trigger id of its own, so the one it replaces is gone.
  const [shown, setShown] = useState<{ at: HTMLElement; n: number } | null>(null);
  const timer = useRef(0);
  const wanted = useRef<HTMLElement | null>(null);
  const pressed = useRef<HTMLElement | null>(null);
  const closedAt = useRef(-Infinity);

  const tipped = (zone: HTMLElement, target: EventTarget | null) => {
    const at = target instanceof Element ? target.closest<HTMLElement>("[data-tip]") : null;
    return at && at !== zone && zone.contains(at) && at.dataset.tip ? at : null;
  };
  const want = (at: HTMLElement | null, now: boolean) => {
    if (at === wanted.current) return;
    wanted.current = at;
    window.clearTimeout(timer.current);
    if (!at) {
      if (tipHandle.isOpen) closedAt.current = performance.now();
      setShown(null);
      return;
    }
    const show = () => setShown((was) => ({ at, n: (was?.n ?? 0) + 1 }));
    if (now || tipHandle.isOpen || performance.now() - closedAt.current < tipGroup) show();
    else timer.current = window.setTimeout(show, tipDelay);
  };

  const triggerId = `${id}-${shown?.n ?? 0}`;
  useEffect(() => {
    if (!shown) return;
    tipHandle.open(triggerId);
    return () => tipHandle.close();
  }, [shown, triggerId]);
  // A child drawn no more takes its tip with it.
  useEffect(() => {
    if (shown && !shown.at.isConnected) want(null, false);
  });
  useEffect(() => () => window.clearTimeout(timer.current), []);

  return (
    <div
      {...rest}
      onPointerOver={(e) => {
        const at = tipped(e.currentTarget, e.target);
        if (at !== pressed.current) pressed.current = null;
        if (e.pointerType === "touch" || e.buttons !== 0 || (at && at === pressed.current)) return;
        want(at, false);
        rest.onPointerOver?.(e);
      }}
      // A wheel scrolls or zooms what the tip points at: the tip closes, with
      // no quick reopen, and a tracked tip no longer lays the page out each
      // frame. The pointer moving again brings it back after the usual rest.
      onWheel={(e) => {
        want(null, false);
        closedAt.current = -Infinity;
        rest.onWheel?.(e);
      }}
      onPointerMove={(e) => {
        if (!wanted.current && e.pointerType !== "touch" && e.buttons === 0) {
          const at = tipped(e.currentTarget, e.target);
          if (at !== pressed.current) want(at, false);
        }
        rest.onPointerMove?.(e);
      }}
      onPointerLeave={(e) => {
        pressed.current = null;
        want(null, false);
        rest.onPointerLeave?.(e);
      }}
      onPointerDown={(e) => {
        pressed.current = tipped(e.currentTarget, e.target);
        want(null, false);
        rest.onPointerDown?.(e);
      }}
      onFocus={(e) => {
        const at = tipped(e.currentTarget, e.target);
        if (at && focusVisible(e.target)) want(at, true);
        rest.onFocus?.(e);
      }}
      onBlur={(e) => {
        want(null, false);
        rest.onBlur?.(e);
      }}
    >
      {children}
      {shown &&
        createPortal(
          <Tooltip.Trigger
            handle={tipHandle}
            id={triggerId}
            payload={{ text: shown.at.dataset.tip ?? "", tipKey: shown.at.dataset.tipKey, side }}
            render={<span aria-hidden style={{ position: "absolute", inset: 0, pointerEvents: "none" }} />}
          />,
          shown.at,
        )}
    </div>
  );
}

// As Base UI opens a tip on keyboard focus only; jsdom lacks the selector.
function focusVisible(target: Element): boolean {
  try {
    return target.matches(":focus-visible");
  } catch {
    return true;
  }
}

type ButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> &
  TipProps & {
    variant?: "tone" | "primary" | "quiet";
    size?: "sm" | "lg";
    icon?: IconName;
    shortcut?: string;
  };

export function Button({ variant = "tone", size, icon, shortcut, tip, tipKey, side, className, children, ...rest }: ButtonProps): ReactElement {
  const button = (
    <button
      {...rest}
      type="button"
      className={classList("btn", className)}
      data-variant={variant}
      data-size={size}
      {...(shortcut ? { "aria-keyshortcuts": keyShortcut(shortcut) } : {})}
    >
      {icon && <Icon name={icon} />}
      {children}
      {shortcut && (
        <span aria-hidden>
          <KeyCap text={shortcut} bare />
        </span>
      )}
    </button>
  );
  return withTip(button, { tip, tipKey, side });
}

type IconButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> &
  TipProps & { icon: IconName; label?: string; pressed?: boolean; text?: string };

export function IconButton({ icon, label, pressed, tip, tipKey, side, text, className, ...rest }: IconButtonProps): ReactElement {
  const tipText = tip ?? label;
  const button = (
    <button
      {...rest}
      type="button"
      className={classList("icon-btn", className)}
      aria-label={label ?? tip}
      aria-pressed={pressed}
    >
      {text ?? <Icon name={icon} />}
    </button>
  );
  return withTip(button, { tip: tipText, tipKey, side });
}

export function Fault({ text, ...rest }: { text: string } & HTMLAttributes<HTMLDivElement>): ReactElement {
  return (
    <div {...rest} role="alert" className={classList("fault", rest.className)}>
      <Icon name="circle-alert" />
      <span>{text}</span>
    </div>
  );
}

export type MarkStatus = "idle" | "working" | "rendering" | "needs" | "done" | "failed";

// The word for a state of work; nothing for one without a word of its own.
export function statusWord(status: MarkStatus): string {
  switch (status) {
    case "working":
      return translate("Working");
    case "needs":
      return translate("Needs you");
    case "done":
      return translate("Done");
    case "failed":
      return translate("Failed");
    default:
      return "";
  }
}

function markName(status: MarkStatus, progress: number): string {
  if (status === "rendering") return translate("Rendering {pct}", { pct: `${Math.round(progress * 100)}%` });
  return statusWord(status) || translateIn("state", "Open");
}

export function StatusMark({ status, progress = 0 }: { status: MarkStatus; progress?: number }): ReactElement {
  const filled = Math.min(1, Math.max(0, progress));
  const style = status === "rendering" ? { ["--fill" as string]: `${filled * 360}deg` } : undefined;
  return <span className="status-mark" data-status={status} role="img" aria-label={markName(status, filled)} style={style} />;
}

export function SpokenLog({ lines, label }: { lines: Array<{ id: string; text: string }>; label?: string }): ReactElement {
  return (
    <div className="spoken" role="log" aria-live="polite" aria-label={label}>
      {lines.map((l) => (
        <p key={l.id}>{l.text}</p>
      ))}
    </div>
  );
}

interface TextFieldProps {
  label: string;
  id: string;
  value?: string;
  multiline?: boolean;
  rows?: number;
  change?: (text: string) => void;
  inputClass?: string;
  placeholder?: string;
}

export function TextField({ label, id, value, multiline, rows = 3, change, inputClass, placeholder }: TextFieldProps): ReactElement {
  const shared = { id, value, placeholder, spellCheck: false, className: classList("field-input", inputClass) };
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      {multiline ? (
        <textarea {...shared} rows={rows} onChange={(e) => change?.(e.target.value)} />
      ) : (
        <input {...shared} type="text" onChange={(e) => change?.(e.target.value)} />
      )}
    </div>
  );
}
