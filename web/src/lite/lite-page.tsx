// The Lite page: the Add, Picture and Timeline panels and the chat column,
// resized by three handles, with the export sheet.
import { useRef, type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactElement, type RefObject } from "react";
import { ChatPanel } from "../chat/chat-panel";
import { translate } from "../i18n/language";
import { LiteAddPanel } from "./add/add-panel";
import { LiteExportSheet } from "./export/export-sheet";
import { liteNow, setExporting, setLiteSizes, useExporting, useLiteChat, useLiteSizes, type SashName } from "./lite-store";
import { LitePicturePanel } from "./picture/picture-panel";
import { sashSize } from "./sash-size";
import { LiteTimeline } from "./timeline/lite-timeline";
import css from "./lite-page.module.css";

function LiteSash({ which, page }: { which: SashName; page: RefObject<HTMLDivElement | null> }): ReactElement {
  const press = (event: ReactPointerEvent) => {
    const box = page.current?.getBoundingClientRect();
    if (event.button !== 0 || !box) return;
    event.preventDefault();
    document.body.style.cursor = which === "track" ? "row-resize" : "col-resize";
    const move = (e: PointerEvent) => setLiteSizes({ ...liteNow().sizes, [which]: sashSize(which, box, e.clientX, e.clientY) });
    const release = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", release);
      window.removeEventListener("pointercancel", release);
      document.body.style.cursor = "";
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", release);
    window.addEventListener("pointercancel", release);
  };
  const reset = () => {
    const { [which]: _gone, ...rest } = liteNow().sizes;
    setLiteSizes(rest);
  };
  return <div className={css.sash} data-sash={which} aria-hidden onPointerDown={press} onDoubleClick={reset} />;
}

export function LitePage({ live }: { live: boolean }): ReactElement {
  const chat = useLiteChat();
  const sizes = useLiteSizes();
  const exporting = useExporting();
  const page = useRef<HTMLDivElement>(null);
  const style: Record<string, string> = {};
  if (sizes.left !== undefined) style["--lite-left"] = `${sizes.left}px`;
  if (sizes.right !== undefined) style["--lite-right"] = `${sizes.right}px`;
  if (sizes.track !== undefined) style["--lite-track"] = `${sizes.track}px`;
  return (
    <div ref={page} className={`${css.page} ${chat ? css.withChat : ""}`} style={style as CSSProperties} data-lite-page>
      <section className={`${css.panel} ${css.assets}`} aria-label={translate("Add")}>
        <LiteAddPanel />
      </section>
      <section className={`${css.panel} ${css.stage}`} aria-label={translate("Picture")}>
        <LitePicturePanel live={live} chat={chat} />
      </section>
      <section className={`${css.panel} ${css.track}`} aria-label={translate("Timeline")}>
        <LiteTimeline />
      </section>
      {chat && (
        <section className={`${css.panel} ${css.chat}`} aria-label={translate("Chat")}>
          {live && <ChatPanel />}
        </section>
      )}
      <LiteSash which="left" page={page} />
      <LiteSash which="track" page={page} />
      {chat && <LiteSash which="right" page={page} />}
      <LiteExportSheet open={exporting} onClose={() => setExporting(false)} />
    </div>
  );
}
