// A viewer: the source viewer plays one source, the timeline viewer the
// timeline on screen. It owns a player on its canvas, registered as the
// page's player of its side while the page is live.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactElement } from "react";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { IconButton } from "../kit/controls";
import type { IconName } from "../kit/icons";
import { classList } from "../kit/small";
import { timeCode, timelineLength } from "../lib/timeline";
import { takeEarlyViewer } from "../player/early-viewer";
import { Player, type Drawing } from "../player/player";
import { sourceTimeline } from "../player/source-timeline";
import { gotoEdit } from "../edits/timeline-moves";
import { tellFirstPicture } from "../view/dock";
import { markIn, markOut } from "../view/marks";
import { players, registerPlayer, setView, useView } from "../view/view";
import { trackRenderCache } from "../player/render-cache";
import { AgentBanner } from "./agent-banner";
import { LevelMeter } from "./level-meter";
import { MaskHandles } from "./mask-handles";
import { ScrubBar } from "./scrub-bar";
import { TimecodeReadout } from "./timecode-readout";
import css from "./viewer-panel.module.css";

type Side = "source" | "record";

interface ViewerProps {
  side: Side;
  compact?: boolean;
  live?: boolean;
}

// The player is made on a canvas of its own, so a player made again (a
// remount) never meets the context the last one gave up. It is made, and
// given its view, before the panel is first painted, so its first picture
// is drawn in the frame after.
// The timeline viewer takes the canvas made for it while the page loaded,
// in its place from the start when the first frame was drawn in it.
function usePlayer(stage: React.RefObject<HTMLDivElement | null>, side: Side) {
  const [player, setPlayer] = useState<Player>();
  const [playing, setPlaying] = useState(false);
  const [drawing, setDrawing] = useState<Drawing>("ready");
  useLayoutEffect(() => {
    const early = side === "record" ? takeEarlyViewer() : undefined;
    const canvas = early?.canvas ?? document.createElement("canvas");
    canvas.className = css.canvas;
    stage.current?.prepend(canvas);
    // The stand-in it was drawn in before this panel's code ran.
    early?.frame?.remove();
    const made = new Player(canvas, setPlaying, { onDrawing: setDrawing, onDrawn: () => tellFirstPicture("drawn"), comp: early?.comp });
    setPlayer(made);
    setDrawing(made.drawing);
    if (made.drawing === "none") tellFirstPicture("none");
    return () => {
      made.destroy();
      canvas.remove();
      setPlayer(undefined);
    };
  }, [stage, side]);
  return { player, playing, drawing };
}

export function ViewerPanel({ side, compact = false, live = true }: ViewerProps): ReactElement {
  const stage = useRef<HTMLDivElement>(null);
  const { player, playing, drawing } = usePlayer(stage, side);
  const active = useView((v) => v.active === side);
  const sourceId = useView((v) => v.src);
  const marks = useView((v) => (side === "source" ? `${v.srcIn ?? ""},${v.srcOut ?? ""}` : `${v.recIn ?? ""},${v.recOut ?? ""}`));
  const [inMark, outMark] = marks.split(",").map((m) => (m === "" ? undefined : Number(m)));
  const shown = useApp((s) => s.shown);
  const sources = useApp((s) => s.sources);
  const source = sourceId !== undefined ? sources[sourceId] : undefined;
  const panelRate = shown?.fps || 29.97;
  const ofSource = useMemo(() => (source ? sourceTimeline(source, panelRate) : undefined), [source, panelRate]);
  const tl = side === "record" ? shown : ofSource;
  // The source side counts the source's own frames, so its time codes are at its rate.
  const rate = side === "record" ? panelRate : (ofSource?.fps ?? panelRate);
  const start = side === "record" ? (shown?.start ?? 0) : 0;
  const frames = tl ? timelineLength(tl) : 0;

  useEffect(() => {
    if (!player) return undefined;
    if (live) registerPlayer(side, player);
    else {
      player.stop();
      if (players[side] === player) registerPlayer(side, undefined);
    }
    player.look();
    return () => {
      if (players[side] === player) registerPlayer(side, undefined);
    };
  }, [player, live, side]);

  useLayoutEffect(() => {
    if (!player) return;
    if (tl) player.setView({ tl, sources });
    else player.clear();
  }, [player, tl, sources]);

  // The page's one cache tracker follows the timeline this viewer shows.
  const proposal = useApp((s) => s.onScreen?.id);
  useEffect(() => {
    if (side === "record" && live && tl) trackRenderCache(tl, proposal);
  }, [side, live, tl, proposal]);

  useEffect(() => {
    if (player) player.stopAt = outMark;
  }, [player, outMark]);

  const sideFirst = (run: () => void) => () => {
    setView({ active: side });
    run();
  };
  const other = side === "source" ? "record" : "source";
  const buttons: Array<[IconName, string, string, () => void]> = [
    ["mark-in", translate("Mark in"), "I", sideFirst(markIn)],
    ["first", translate("Previous edit"), "↑", sideFirst(() => gotoEdit(-1))],
    ["play-back", translate("Play backward"), "J", () => player?.shuttle(-1)],
    [playing ? "pause" : "play", playing ? translate("Pause") : translate("Play"), "Space", () => {
      players[other]?.stop();
      player?.toggle();
    }],
    ["last", translate("Next edit"), "↓", sideFirst(() => gotoEdit(1))],
    ["mark-out", translate("Mark out"), "O", sideFirst(markOut)],
  ];

  const name = side === "record" ? shown?.name : (source?.name ?? translate("no clip"));
  const title = (side === "record" ? translate("Timeline") : translate("Source")) + (name ? ` · ${name}` : "");
  let dur = "";
  if (inMark !== undefined) {
    dur = translate("In {tc}", { tc: timeCode(inMark + start, rate) });
    if (outMark !== undefined) dur += `  ·  ${timeCode(outMark - inMark, rate)}`;
  }

  return (
    <div
      className={classList(css.viewer, compact && css.compact)}
      role="region"
      aria-label={side === "record" ? translate("Timeline Viewer") : translate("Source")}
      onPointerDownCapture={() => setView({ active: side })}
    >
      <div className={css.head}>
        <span className={classList(css.title, active && css.active)}>{title}</span>
        {dur && <span className={css.dur}>{dur}</span>}
      </div>
      <div ref={stage} className={css.stage}>
        {side === "source" && !source && <p className={css.empty}>{translate("Double-click a clip to open it here")}</p>}
        {drawing !== "ready" && (
          <p className={css.empty} role="status">
            {drawing === "lost"
              ? translate("The picture stopped drawing; it comes back when the window can draw again")
              : translate("This window can’t draw with WebGL2")}
          </p>
        )}
        {side === "record" && <LevelMeter playing={playing} />}
        {side === "record" && <AgentBanner />}
        {side === "record" && <MaskHandles player={player} stage={stage} />}
      </div>
      <ScrubBar player={player} frames={frames} markIn={inMark} markOut={outMark} />
      <div className={css.foot}>
        <TimecodeReadout player={player} start={start} rate={rate} />
        <div className={css.transport}>
          {buttons.map(([icon, tip, key, run]) => (
            <IconButton key={icon === "pause" ? "play" : icon} icon={icon} label={tip} tipKey={key} onClick={run} />
          ))}
        </div>
        <span className={css.len}>{tl ? timeCode(frames, rate) : ""}</span>
      </div>
    </div>
  );
}
