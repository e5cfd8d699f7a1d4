// A picture's thumbnail, a button that opens the picture large over a dimmed
// page; Esc, Close or a click beside the picture closes it.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { createPortal } from "react-dom";
import { translate } from "../i18n/language";
import { IconButton } from "../kit/controls";
import { safePicture } from "./pictures";
import css from "./chat.module.css";

// A backend frame is asked for again at 960 pixels wide for the large view.
function largeOf(address: string): string {
  if (!address.startsWith("api/frame?")) return address;
  const query = new URLSearchParams(address.slice("api/frame?".length));
  query.set("w", "960");
  return `api/frame?${query.toString()}`;
}

function Viewer({ src, name, close }: { src: string; name: string; close: () => void }): ReactElement {
  const [shown, setShown] = useState(src);
  // Known once the picture has loaded, so the large swap keeps its shape.
  const [aspect, setAspect] = useState<string | undefined>(undefined);
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    panel.current?.focus();
    const large = largeOf(src);
    if (large !== src) {
      const image = new Image();
      image.onload = () => setShown(large);
      image.src = large;
    }
    return () => before?.focus();
  }, [src]);
  return createPortal(
    <div
      className={css.viewerBack}
      onClick={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div
        ref={panel}
        className={css.viewer}
        role="dialog"
        aria-modal="true"
        aria-label={name}
        tabIndex={-1}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.stopPropagation();
            close();
          }
        }}
      >
        <img
          src={shown}
          alt={name}
          style={aspect ? { aspectRatio: aspect } : undefined}
          onLoad={(e) => {
            const { naturalWidth: w, naturalHeight: h } = e.currentTarget;
            if (w > 0 && h > 0) setAspect(`${w} / ${h}`);
          }}
        />
        <IconButton icon="x" label={translate("Close")} tipKey="Esc" className={css.viewerClose} onClick={close} />
      </div>
    </div>,
    document.body,
  );
}

export function PictureThumb({ src, description }: { src: unknown; description?: string }): ReactElement | null {
  const [open, setOpen] = useState(false);
  const safe = safePicture(src);
  if (!safe) return null;
  return (
    <>
      <button type="button" className={css.thumbButton} aria-label={description || translate("Open the picture")} onClick={() => setOpen(true)}>
        <img className={css.thumb} src={safe} alt="" loading="lazy" />
      </button>
      {open && <Viewer src={safe} name={description || translate("Picture")} close={() => setOpen(false)} />}
    </>
  );
}
