// Choosing the bin the pool shows.
import type { ReactElement } from "react";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { Icon } from "../kit/controls";
import { Select } from "../kit/select";
import { classList } from "../kit/small";
import { binsOf } from "./pool-clips";
import css from "./pool.module.css";

export function BinSelect({ value, onChange }: { value: string; onChange: (bin: string) => void }): ReactElement {
  const bins = binsOf(useApp((s) => s.project));
  const options = [{ value: "all", label: translate("All clips") }, ...bins.map((b) => ({ value: b.id, label: b.name }))];
  return <Select label={translate("Bin")} value={value} options={options} change={onChange} />;
}

export function BinList({ bin, onBin }: { bin: string; onBin: (bin: string) => void }): ReactElement | null {
  const project = useApp((s) => s.project);
  if (!project) return null;
  const all = Array.isArray(project.sources) ? project.sources.length : 0;
  return (
    <nav className={css.bins} aria-label={translate("Bins")}>
      <button type="button" className={classList(bin === "all" && css.binOn)} onClick={() => onBin("all")}>
        <Icon name="folder" />
        <span>{translate("All clips")}</span>
        <span>{all}</span>
      </button>
      {binsOf(project).map((b) => (
        <button key={b.id} type="button" className={classList(bin === b.id && css.binOn)} onClick={() => onBin(b.id)}>
          <span>{b.name}</span>
          <span>{(b.sources ?? []).length}</span>
        </button>
      ))}
    </nav>
  );
}
