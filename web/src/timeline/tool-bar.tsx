// The timeline's tool bar: tools and edit actions, the three-point edits,
// and the length with the zoom.
import { memo, type ReactElement } from "react";
import {
  adjustmentAtPlayhead, dissolveAtEdit, splitAtPlayhead, titleAtPlayhead, toggleLink,
} from "../edits/clip-edits";
import { addMarker } from "../edits/marker-edits";
import { editFromSource, matchFrame, replaceFromSource } from "../edits/source-edits";
import { markClip } from "../edits/timeline-moves";
import { translate } from "../i18n/language";
import { IconButton, Button } from "../kit/controls";
import { timeCode, timelineLength } from "../lib/timeline";
import type { Timeline } from "../lib/records";
import { setView, useView } from "../view/view";
import { timelineZoom } from "./zoom-handle";
import css from "./timeline.module.css";

function ToolBarBody({ tl, onMotion }: { tl: Timeline; onMotion: () => void }): ReactElement {
  const tool = useView((s) => s.tool);
  const snap = useView((s) => s.snap);
  const anySelected = useView((s) => s.sel.length > 0);
  return (
    <div className={css.toolBar} role="toolbar" aria-label={translate("Timeline tools")}>
      <div className={css.group}>
        <IconButton icon="pointer" tip={translate("Select")} tipKey="A" pressed={tool === "select"} onClick={() => setView({ tool: "select" })} />
        <IconButton icon="trim" tip={translate("Trim")} tipKey="T" pressed={tool === "trim"} onClick={() => setView({ tool: "trim" })} />
        <IconButton icon="scissors" tip={translate("Blade")} tipKey="B" pressed={tool === "blade"} onClick={() => setView({ tool: "blade" })} />
        <span className={css.gap} />
        <IconButton icon="cut-here" tip={translate("Split at the playhead")} tipKey="Ctrl+B" onClick={splitAtPlayhead} />
        <IconButton icon="mark-clip" tip={translate("Mark the clip")} tipKey="X" onClick={markClip} />
        <IconButton icon="match-frame" tip={translate("Match frame")} tipKey="F" onClick={matchFrame} />
        <IconButton
          icon="link"
          label={translate("Link or unlink")}
          tip={translate("Link or unlink picture and sound")}
          tipKey="Ctrl+Alt+L"
          disabled={!anySelected}
          onClick={toggleLink}
        />
        <IconButton icon="magnet" tip={translate("Snapping")} tipKey="N" pressed={snap} onClick={() => setView((v) => ({ snap: !v.snap }))} />
        <IconButton icon="pin" tip={translate("Add marker")} tipKey="M" onClick={() => addMarker()} />
        <IconButton icon="dissolve" tip={translate("Dissolve at the edit")} tipKey="Ctrl+T" onClick={dissolveAtEdit} />
        <IconButton icon="type" tip={translate("Title at the playhead")} onClick={() => void titleAtPlayhead()} />
        <IconButton icon="layers" tip={translate("Adjustment layer at the playhead")} onClick={() => void adjustmentAtPlayhead()} />
        <IconButton
          icon="sparkles"
          tip={translate("Motion graphic at the playhead")}
          onClick={onMotion}
        />
      </div>
      <div className={css.group}>
        <Button size="sm" variant="quiet" icon="insert" tip={translate("Insert")} tipKey="F9" onClick={() => void editFromSource("insert")}>
          {translate("Insert")}
        </Button>
        <Button size="sm" variant="quiet" icon="replace" tip={translate("Overwrite")} tipKey="F10" onClick={() => void editFromSource("overwrite")}>
          {translate("Overwrite")}
        </Button>
        <Button size="sm" variant="quiet" icon="layers" tip={translate("Replace")} tipKey="F11" onClick={replaceFromSource}>
          {translate("Replace")}
        </Button>
      </div>
      <div className={css.group}>
        <span className={css.length}>{timeCode(timelineLength(tl), tl.fps || 29.97)}</span>
        <IconButton icon="zoom-out" tip={translate("Zoom out")} tipKey="Ctrl+−" onClick={() => timelineZoom.by(1 / 1.5)} />
        <IconButton icon="fit-width" tip={translate("Zoom to fit")} tipKey="Shift+Z" onClick={() => timelineZoom.fit()} />
        <IconButton icon="zoom-in" tip={translate("Zoom in")} tipKey="Ctrl+=" onClick={() => timelineZoom.by(1.5)} />
      </div>
    </div>
  );
}

// A zoom or a scroll of the panel leaves the bar as it is.
export const ToolBar = memo(ToolBarBody);
