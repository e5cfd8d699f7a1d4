// The Media Pool panel: the project's sources as cards, by bin and query.
import { useState, type ReactElement } from "react";
import { useApp } from "../state/store";
import { importMediaDialog } from "../flows/file-flows";
import { translate } from "../i18n/language";
import { Button, Icon } from "../kit/controls";
import { BinSelect } from "./bins";
import { ClipCard } from "./clip-card";
import { ImportMenu } from "./import-menu";
import { queryWords, usePoolClips } from "./pool-clips";
import css from "./pool.module.css";

export function MediaPool(): ReactElement {
  const [bin, setBin] = useState("all");
  const [query, setQuery] = useState("");
  const clips = usePoolClips(bin, query);
  const fps = useApp((s) => (typeof s.project?.fps === "number" && s.project.fps > 0 ? s.project.fps : 29.97));
  const blank = bin === "all" && queryWords(query).length === 0;
  return (
    <div className={css.pool} role="region" aria-label={translate("Media Pool")}>
      <div className={css.head}>
        <BinSelect value={bin} onChange={setBin} />
        <ImportMenu />
      </div>
      <label className={css.find}>
        <Icon name="search" />
        <input
          type="search"
          value={query}
          placeholder={translate("Find: names, words said")}
          aria-label={translate("Find: names, words said")}
          onChange={(e) => setQuery(e.currentTarget.value)}
        />
      </label>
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
