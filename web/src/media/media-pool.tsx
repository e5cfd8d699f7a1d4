// The Media Pool panel: the project's sources as cards, by bin and query.
import { useState, type ReactElement } from "react";
import { importMediaDialog } from "../flows/file-flows";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { BinSelect } from "./bins";
import { ClipCard } from "./clip-card";
import { FindField } from "./find-field";
import { ImportMenu } from "./import-menu";
import { queryWords, usePoolClips, useProjectFps } from "./pool-clips";
import css from "./pool.module.css";

export function MediaPool(): ReactElement {
  const [bin, setBin] = useState("all");
  const [query, setQuery] = useState("");
  const clips = usePoolClips(bin, query);
  const fps = useProjectFps();
  const blank = bin === "all" && queryWords(query).length === 0;
  return (
    <div className={css.pool} role="region" aria-label={translate("Media Pool")}>
      <div className={css.head}>
        <BinSelect value={bin} onChange={setBin} />
        <ImportMenu />
      </div>
      <FindField value={query} change={setQuery} />
      {clips.length > 0 ? (
        <div className={css.grid}>
          {clips.map((x) => (
            <ClipCard key={x.id} x={x} fps={fps} />
          ))}
        </div>
      ) : blank ? (
        <div className={css.empty}>
          <span>{translate("No clips yet. Drop them anywhere on the window.")}</span>
          <Button size="sm" onClick={() => void importMediaDialog()}>
            {translate("Import media…")}
          </Button>
        </div>
      ) : (
        <div className={css.empty}>{translate("Nothing found")}</div>
      )}
    </div>
  );
}
