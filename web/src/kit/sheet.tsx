// The sheet: the page's modal dialog, with its Enter and focus rules.
import { Dialog } from "@base-ui/react/dialog";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactElement, type ReactNode, type RefObject } from "react";
import { translate } from "../i18n/language";
import { IconButton } from "./controls";
import { classList } from "./small";

const textInputTypes = new Set(["text", "search", "email", "url", "tel", "password", "number"]);
const pressable = 'button, a, input, select, textarea, [role="tab"], [role="menuitem"], [tabindex]';

// The control the pointer last pressed, until the next key press; focus
// goes back to it when a sheet it opened closes.
let lastPressed: HTMLElement | undefined;
if (typeof document !== "undefined") {
  document.addEventListener("pointerdown", (e) => {
    const hit = e.target instanceof Element ? e.target.closest(pressable) : null;
    lastPressed = hit instanceof HTMLElement ? hit : undefined;
  }, true);
  document.addEventListener("keydown", () => (lastPressed = undefined), true);
}

function primaryButton(panel: HTMLElement | null): HTMLButtonElement | null {
  return panel?.querySelector<HTMLButtonElement>('.sheet-footer button[data-variant="primary"]') ?? null;
}

// Enter confirms from the sheet itself or a one-line text input, never
// from a text area or an editable region.
export function enterConfirms(e: KeyboardEvent<HTMLElement>, panel: HTMLElement): HTMLButtonElement | undefined {
  if (e.key !== "Enter" || e.defaultPrevented || e.nativeEvent.isComposing) return undefined;
  if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return undefined;
  const target = e.target as HTMLElement;
  if (!panel.contains(target)) return undefined;
  const fromInput = target instanceof HTMLInputElement && textInputTypes.has(target.type);
  if (target !== panel && !fromInput) return undefined;
  const button = primaryButton(panel);
  return button && !button.disabled ? button : undefined;
}

interface SheetProps {
  open: boolean;
  close: () => void;
  title: ReactNode;
  wide?: boolean | "max";
  footer?: ReactNode;
  // Takes the focus when the sheet opens, in place of the primary button.
  focus?: RefObject<HTMLElement | null>;
  children?: ReactNode;
}

export function Sheet({ open, close, title, wide, footer, focus, children }: SheetProps): ReactElement {
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const returnTo = useRef<HTMLElement | undefined>(undefined);
  const [more, setMore] = useState(false);

  if (open && returnTo.current === undefined) {
    const focused = document.activeElement;
    returnTo.current = focused instanceof HTMLElement && focused !== document.body ? focused : lastPressed;
  }
  if (!open) returnTo.current = undefined;

  const measure = useCallback(() => {
    const b = body.current;
    setMore(Boolean(b && b.scrollTop + b.clientHeight < b.scrollHeight - 1));
  }, []);
  useEffect(() => {
    if (!open || !body.current || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(measure);
    watch.observe(body.current);
    return () => watch.disconnect();
  }, [open, measure]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (!panel.current) return;
    const button = enterConfirms(e, panel.current);
    if (!button) return;
    e.preventDefault();
    button.click();
  };

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="scrim" />
        <Dialog.Popup
          ref={panel}
          className="sheet"
          data-wide={wide === "max" ? "max" : wide ? "" : undefined}
          data-more={more ? "" : undefined}
          tabIndex={-1}
          onKeyDown={onKeyDown}
          initialFocus={() => focus?.current ?? primaryButton(panel.current) ?? panel.current}
          finalFocus={() => (returnTo.current?.isConnected ? returnTo.current : true)}
        >
          <header className="sheet-head">
            <Dialog.Title className="sheet-title">{title}</Dialog.Title>
            <IconButton icon="x" label={translate("Close")} tipKey="Esc" onClick={close} />
          </header>
          <div ref={body} className="sheet-body" onScroll={measure}>
            {children}
          </div>
          {footer ? <footer className="sheet-footer">{footer}</footer> : <div className="sheet-fade" aria-hidden />}
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function SheetRow({ label, top, children }: { label: ReactNode; top?: boolean; children?: ReactNode }): ReactElement {
  return (
    <div className={classList("sheet-row", top && "top")}>
      <div className="sheet-row-label">{label}</div>
      <div>{children}</div>
    </div>
  );
}

export function SheetNote({ text }: { text: ReactNode }): ReactElement {
  return <p className="sheet-note">{text}</p>;
}

const userMoves = ["wheel", "touchstart", "pointerdown", "keydown"] as const;

// A section marked to open is scrolled to just under the sheet's header and
// kept there while the content above it changes size, until the artist moves.
export function SheetSection({ label, opens, children }: { label: ReactNode; opens?: boolean; children?: ReactNode }): ReactElement {
  const section = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    const here = section.current;
    const body = here?.closest<HTMLElement>(".sheet-body");
    const sheet = here?.closest<HTMLElement>(".sheet");
    if (!opens || !here || !body || !sheet) return;
    const place = () => {
      body.scrollTop = here.offsetTop;
    };
    place();
    const watch = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(place);
    for (const child of Array.from(body.children)) watch?.observe(child);
    const stop = () => {
      watch?.disconnect();
      userMoves.forEach((kind) => sheet.removeEventListener(kind, stop));
    };
    userMoves.forEach((kind) => sheet.addEventListener(kind, stop));
    return stop;
  }, [opens]);
  return (
    <section ref={section} className="sheet-section">
      <h3 className="sheet-section-label">{label}</h3>
      {children}
    </section>
  );
}
