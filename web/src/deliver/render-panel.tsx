// The Render panel: a format, a range and a target, then one render queued.
// Nothing is sent until "Render".
import { useId, useState, type ReactElement, type ReactNode } from "react";
import { startRender } from "../loading/actions";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { Button, Icon, IconButton } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import { classList, leftToRight } from "../kit/small";
import { saveDialog } from "../lib/dialogs";
import { timelineTimeCode, timeCode } from "../lib/timeline";
import { useView } from "../view/view";
import { CustomRenderFields } from "./custom-render-fields";
import {
  bitrateOk, choosePreset, presetLine, presetName, renderOrder, renderRange, savePath, startingCustom, targetExtension, targetPath,
  timelineEnd, type Deliver, type Preset,
} from "./render-target";
import css from "./deliver.module.css";

// Named by its label; its line describes it.
function Choice({ on, label, line, disabled, press }: { on: boolean; label: string; line: string; disabled?: boolean; press: () => void }): ReactElement {
  const id = useId();
  return (
    <button
      type="button"
      className={classList(css.choice, on && css.choiceOn)}
      aria-pressed={on}
      aria-label={label}
      aria-describedby={id}
      disabled={disabled}
      onClick={press}
    >
      <span>
        <b>{label}</b>
        <small id={id}>{line}</small>
      </span>
      {on && (
        <span className={css.tick}>
          <Icon name="check" />
        </span>
      )}
    </button>
  );
}

export function PanelHeading({ title }: { title: string }): ReactElement {
  return (
    <h2 className={css.ph} data-dock-title="">
      {title}
    </h2>
  );
}

function Part({ title, children }: { title: string; children: ReactNode }): ReactElement {
  return (
    <div className={css.form} role="group" aria-label={title}>
      <h3>{title}</h3>
      <div className={css.choices}>{children}</div>
    </div>
  );
}

export function RenderPanel(): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const presets = useApp((s) => s.presets) as unknown as Preset[];
  const folder = useApp((s) => s.renders);
  const recIn = useView((v) => v.recIn);
  const recOut = useView((v) => v.recOut);
  const [presetId, setPresetId] = useState("h264");
  const [range, setRange] = useState<"all" | "marks">("all");
  const [chosen, setChosen] = useState("");
  const [customOn, setCustomOn] = useState(false);
  const [custom, setCustom] = useState<Deliver>(startingCustom);
  if (!tl) return null;

  const preset = choosePreset(presets, presetId);
  const deliver = customOn ? custom : undefined;
  const ext = targetExtension(preset, deliver);
  const target = targetPath(chosen, ext);
  const marks = recIn != null && recOut != null;
  const [from, to] = renderRange(tl, range, recIn, recOut);
  const where = target || `${folder}/`;
  const blocked = customOn && !bitrateOk(custom.bitrate);

  const render = async () => {
    if (!preset) return;
    try {
      await startRender(renderOrder(preset, [from, to], chosen, deliver));
      setChosen("");
    } catch (error) {
      notifyFailure(error, translate("The render could not start"));
    }
  };
  const choose = async () => {
    const path = await saveDialog({
      title: translate("Render to"),
      defaultPath: savePath(target, folder, tl, ext),
      filters: [{ name: preset ? presetName(preset) : translate("Movie"), extensions: [ext] }],
    }).catch((error: unknown) => void notifyFailure(error, translate("The file dialog could not open")));
    if (path) setChosen(path);
  };

  return (
    <section className={css.panel} aria-label={translate("Render")}>
      <PanelHeading title={translate("Render")} />
      <Part title={translate("Format")}>
        {presets.map((p) => (
          <Choice key={p.id} on={p === preset} label={presetName(p)} line={presetLine(p, tl)} press={() => setPresetId(p.id)} />
        ))}
        <Choice
          on={customOn}
          label={translate("Custom")}
          line={translate("Any codec, bit depth, image sequence, alpha, HDR or loudness, over the format above")}
          press={() => setCustomOn(!customOn)}
        />
        {customOn && <CustomRenderFields value={custom} change={setCustom} />}
      </Part>
      <Part title={translate("Range")}>
        <Choice on={range === "all" || !marks} label={translate("Whole timeline")} line={timelineTimeCode(tl, timelineEnd(tl))} press={() => setRange("all")} />
        <Choice
          on={range === "marks" && marks}
          disabled={!marks}
          label={translate("In to out")}
          line={marks ? `${timelineTimeCode(tl, recIn)} – ${timelineTimeCode(tl, recOut)}` : translate("Mark in and out on the timeline")}
          press={() => setRange("marks")}
        />
      </Part>
      <div className={css.form} role="group" aria-label={translate("Where")}>
        <h3>{translate("Where")}</h3>
        <div className={css.where}>
          <span className={css.path} title={where}>
            {leftToRight(where)}
          </span>
          <Button size="sm" variant="quiet" onClick={() => void choose()}>
            {translate("Choose…")}
          </Button>
          {chosen && <IconButton icon="x" label={translate("Back to the renders folder")} onClick={() => setChosen("")} />}
        </div>
      </div>
      <Button variant="primary" disabled={blocked || !preset} onClick={() => void render()}>
        {translate("Render")}
      </Button>
      <p className={css.hint}>{`${tl.name} · ${timeCode(to - from, tl.fps)}`}</p>
    </section>
  );
}
