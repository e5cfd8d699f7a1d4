// The Clip Info panel: everything known of the source in the source viewer,
// the colour it was shot in, and what can be done with it.
import type { ReactElement } from "react";
import { showInFolderLabel } from "../flows/file-flows";
import { removeSources } from "../flows/quick-ops";
import { HighlightsFinder } from "../inspector/measures";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import type { Source } from "../lib/records";
import { timeCode } from "../lib/timeline";
import { reveal } from "../loading/actions";
import { useApp } from "../state/store";
import { useView } from "../view/view";
import { clipFacts } from "./clip-facts";
import css from "./media-page.module.css";
import { ShotInSelect } from "./shot-in";
import { sourceInfoLine } from "./source-info";

function showFile(path: string): void {
  reveal(path).catch((error: unknown) => notifyFailure(error, translate("The file could not be shown")));
}

function SourceFacts({ x }: { x: Source }): ReactElement {
  const { original } = x;
  const lines = x.lines ?? [];
  return (
    <>
      <h2 className={css.name}>{x.name}</h2>
      <p className={css.hint}>{sourceInfoLine(x)}</p>
      <dl className={css.facts}>
        {clipFacts(x).map((f) => (
          <div key={f.label}>
            <dt>{f.label}</dt>
            <dd title={f.value}>{f.value}</dd>
          </div>
        ))}
      </dl>
      {(!x.still || original) && <ShotInSelect key={x.id} src={x.id} colour={x.colour} transfer={x.transfer} />}
      <div className={css.infoActs}>
        {original && (
          <Button size="sm" onClick={() => showFile(original)}>
            {showInFolderLabel()}
          </Button>
        )}
        <Button size="sm" variant="quiet" onClick={() => void removeSources([x.id])}>
          {translate("Remove from project")}
        </Button>
      </div>
      {!x.still && Boolean(x.w) && <HighlightsFinder src={x.id} fps={x.fps} />}
      {lines.length > 0 && (
        <>
          <h3 className={css.sub}>{translate("Lines")}</h3>
          <ol className={css.lines}>
            {lines.map((line, at) => (
              <li key={at}>
                <span>{timeCode(line.in, x.fps)}</span> <span>{line.text}</span>
              </li>
            ))}
          </ol>
        </>
      )}
    </>
  );
}

export function ClipInfoPanel(): ReactElement {
  const id = useView((v) => v.src);
  const x = useApp((s) => (id !== undefined ? s.sources[id] : undefined));
  return (
    <div className={css.info} role="region" aria-label={translate("Clip Info")}>
      {x ? <SourceFacts x={x} /> : <p className={css.hint}>{translate("Pick a clip to see it and what is known of it.")}</p>}
    </div>
  );
}
