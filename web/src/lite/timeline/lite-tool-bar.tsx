// The Lite timeline's tool bar: split, delete, snapping, a marker and the zoom.
import type { ReactElement } from "react";
import { translate } from "../../i18n/language";
import { IconButton } from "../../kit/controls";
import { splitAtPlayhead } from "../../edits/clip-edits";
import { addMarker } from "../../edits/marker-edits";
import { quickDelete } from "../../edits/quick-edits";
import { setView, useView } from "../../view/view";
import { sliderOfZoom, zoomOfSlider } from "./lite-scale";
import css from "./lite-timeline.module.css";

interface LiteToolBarProps {
  zoom: number;
  setZoom: (zoom: number) => void;
  by: (factor: number) => void;
  fit: () => void;
}

export function LiteToolBar({ zoom, setZoom, by, fit }: LiteToolBarProps): ReactElement {
  const picked = useView((s) => s.sel.length > 0);
  const snap = useView((s) => s.snap);
  return (
    <div className={css.toolBar}>
      <IconButton icon="scissors" tip={translate("Split at the playhead")} tipKey="Ctrl+B" onClick={splitAtPlayhead} />
      <IconButton icon="trash" tip={translate("Delete")} tipKey="Backspace" disabled={!picked} onClick={() => void quickDelete()} />
      <IconButton icon="magnet" tip={translate("Snapping")} tipKey="N" pressed={snap} onClick={() => setView((s) => ({ snap: !s.snap }))} />
      <IconButton icon="pin" tip={translate("Add marker")} tipKey="M" onClick={() => addMarker()} />
      <span className={css.spacer} />
      <IconButton icon="zoom-out" tip={translate("Zoom out")} tipKey="Ctrl+−" onClick={() => by(1 / 1.5)} />
      <input
        className={css.zoom}
        type="range"
        aria-label={translate("Zoom")}
        min={0}
        max={1}
        step={0.01}
        value={sliderOfZoom(zoom)}
        onChange={(e) => setZoom(zoomOfSlider(Number(e.target.value)))}
      />
      <IconButton icon="zoom-in" tip={translate("Zoom in")} tipKey="Ctrl+=" onClick={() => by(1.5)} />
      <IconButton icon="fit-width" tip={translate("Fit")} tipKey="Shift+Z" onClick={fit} />
    </div>
  );
}
