// The Media and Audio tabs: the project's sources as cards that add
// themselves with one click, and a way to import more.
import { useRef, type ReactElement } from "react";
import { translate } from "../../i18n/language";
import { useApp } from "../../state/store";
import { Button, Icon } from "../../kit/controls";
import { absoluteAddress } from "../../kit/small";
import { inShell } from "../../lib/shell";
import type { Source } from "../../lib/records";
import { addSource } from "../../edits/quick-edits";
import { importMediaDialog } from "../../flows/file-flows";
import { uploadFiles } from "../../media/import-files";
import { PreparingMark } from "../../media/clip-card";
import { withPreparingNote } from "../../media/source-info";
import { useSourceMenu } from "../../media/source-menu";
import { poolType } from "../../timeline/pool-drop";
import { lengthText } from "../time-texts";
import css from "./add-panel.module.css";

// A source without a poster picture has only sound.
export const isSoundOnly = (x: Source) => !x.poster;

export function LiteSourceCard({ x, fps }: { x: Source; fps: number }): ReactElement {
  const sound = isSoundOnly(x);
  const add = () => void addSource(x.id);
  const { props, menu } = useSourceMenu(x, [
    { label: sound ? translate("Add at the playhead") : translate("Add to the end"), icon: "plus", select: add },
  ]);
  const tip = sound ? translate("Add {name} at the playhead", { name: x.name }) : translate("Add {name} to the end", { name: x.name });
  return (
    <>
      <button
        type="button"
        className={css.card}
        title={withPreparingNote(x, tip)}
        draggable
        onClick={add}
        onDragStart={(e) => {
          e.dataTransfer.setData(poolType, x.id);
          e.dataTransfer.effectAllowed = "copy";
        }}
        {...props}
      >
        <span className={css.thumb} style={x.poster ? { backgroundImage: `url("${absoluteAddress(x.poster)}")` } : undefined}>
          {!x.poster && <Icon name="audio" size={20} />}
          <PreparingMark x={x} />
          <span className={css.len}>{x.still ? translate("Still") : lengthText(x.frames, x.fps || fps)}</span>
          <span className={css.plus} aria-hidden>
            <Icon name="plus" size={12} />
          </span>
        </span>
        <span className={css.cname}>{x.name}</span>
      </button>
      {menu}
    </>
  );
}

export function LiteMediaTab({ sound }: { sound: boolean }): ReactElement {
  const listed = useApp((s) => s.project?.sources) as Source[] | undefined;
  const records = useApp((s) => s.sources);
  const fps = useApp((s) => s.tl?.fps) || 30;
  const input = useRef<HTMLInputElement>(null);
  // The project's order, with each record as the store keeps it current.
  const shown = (listed ?? []).map((x) => records[x.id] ?? x).filter((x) => !x.compound && isSoundOnly(x) === sound);
  const importMore = () => (inShell() ? void importMediaDialog() : input.current?.click());
  return (
    <>
      <div className={css.head}>
        <h3>{sound ? translate("Music and sound") : translate("Clips and pictures")}</h3>
        <Button size="sm" variant="quiet" icon="download" onClick={importMore}>
          {translate("Import")}
        </Button>
        <input
          ref={input}
          type="file"
          multiple
          hidden
          accept={sound ? "audio/*" : "video/*,image/*"}
          onChange={(e) => {
            const files = [...(e.target.files ?? [])];
            e.target.value = "";
            void uploadFiles(files);
          }}
        />
      </div>
      {shown.length > 0 ? (
        <div className={css.grid}>
          {shown.map((x) => (
            <LiteSourceCard key={x.id} x={x} fps={fps} />
          ))}
        </div>
      ) : (
        <div className={css.drop}>
          <Icon name={sound ? "audio" : "film"} size={24} />
          <p>{sound ? translate("Drop music or sound files on the window") : translate("Drop clips or pictures on the window")}</p>
        </div>
      )}
    </>
  );
}
