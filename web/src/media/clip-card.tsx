// One source as a card: its poster, length and name; dragged onto a
// timeline or viewer it places the source.
import type { ReactElement } from "react";
import { openSource } from "../edits/source-edits";
import { translate } from "../i18n/language";
import { Icon, StatusMark } from "../kit/controls";
import { absoluteAddress, classList } from "../kit/small";
import type { Source } from "../lib/records";
import { timeCode } from "../lib/timeline";
import { poolType } from "../timeline/pool-drop";
import { useView } from "../view/view";
import css from "./pool.module.css";
import { isPreparing, sourceInfoLine, withPreparingNote } from "./source-info";
import { useSourceMenu } from "./source-menu";

export function PreparingMark({ x }: { x: Source }): ReactElement | null {
  if (!isPreparing(x)) return null;
  return (
    <span className={css.chip}>
      <StatusMark status="working" />
      {translate("Preparing")}
    </span>
  );
}

interface ClipCardProps {
  x: Source;
  fps: number;
  big?: boolean;
  onPick?: () => void;
  onOpen?: () => void;
}

export function ClipCard({ x, fps, big, onPick, onOpen }: ClipCardProps): ReactElement {
  const open = useView((v) => v.src === x.id);
  const openHere = () => openSource(x.id, 0);
  const { props, menu } = useSourceMenu(x, [{ label: translate("Open in the source viewer"), icon: "play", select: openHere }]);
  const versions = (x.media ?? []).length;
  return (
    <>
      <button
        type="button"
        className={classList(css.card, big && css.big, open && css.open)}
        aria-label={x.name}
        title={withPreparingNote(x, sourceInfoLine(x))}
        draggable
        onDragStart={(e) => {
          e.dataTransfer.setData(poolType, x.id);
          e.dataTransfer.effectAllowed = "copy";
        }}
        onClick={onPick}
        onDoubleClick={() => {
          onOpen?.();
          openHere();
        }}
        {...props}
      >
        <span className={css.thumb} style={x.poster ? { backgroundImage: `url("${absoluteAddress(x.poster)}")` } : undefined}>
          {!x.poster && <Icon name="audio" size={20} />}
          <PreparingMark x={x} />
          {versions > 1 && <span className={classList(css.badge, css.more)}>{translate("{n} more", { n: versions - 1 })}</span>}
          <span className={classList(css.badge, css.length)}>{x.still ? translate("Still") : timeCode(x.frames ?? 0, x.fps || fps)}</span>
        </span>
        <span className={css.name}>{x.name}</span>
      </button>
      {menu}
    </>
  );
}
