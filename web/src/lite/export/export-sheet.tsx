// The Lite export sheet: one of two formats, a name and a folder, then one
// render followed to its file. It stays mounted with the page, so its
// choices and the job it follows outlive closing it.
import { useState, type ReactElement } from "react";
import { cancelJob, openFile, reveal, startRender } from "../../loading/actions";
import { get } from "../../state/requests";
import { useApp, type Json } from "../../state/store";
import { translate } from "../../i18n/language";
import { Button, Fault, TextField } from "../../kit/controls";
import { messageText } from "../../kit/failure";
import { ChoiceCards } from "../../kit/choices";
import { notify, notifyFailure } from "../../kit/notices";
import { Sheet } from "../../kit/sheet";
import { classList } from "../../kit/small";
import { openDialog, saveDialog } from "../../lib/dialogs";
import { inShell } from "../../lib/shell";
import { renderWorking } from "../../lib/status";
import { timelineLength } from "../../lib/timeline";
import { showInFolderLabel } from "../../flows/file-flows";
import type { Preset } from "../../deliver/render-target";
import { durationText } from "../time-texts";
import {
  exportName, exportPath, fileMode, fileSizeText, liteFormats, madeFileName, presetLabel, presetSize, renderFlaws, splitChosen, splitFolder,
} from "./export-target";
import css from "./export-sheet.module.css";

function statusWords(): Record<string, string> {
  return {
    queued: translate("Exporting"),
    running: translate("Exporting"),
    checking: translate("Checking"),
    paused: translate("Paused"),
    done: translate("Exported"),
    failed: translate("It did not export"),
    cancelled: translate("Stopped"),
  };
}

const jobPath = (job: Json) => String(job.path || job.file || "");

// Whether the editor may make files in the folder; when not, a notice says
// why and the folder is not taken.
async function writableFolder(folder: string): Promise<boolean> {
  try {
    const listing = await get<{ read_only?: unknown }>("fs?path=" + encodeURIComponent(folder));
    if (listing?.read_only !== true) return true;
    notify(translate("tulvolabs isn’t allowed to write to {where}. Check that folder’s permissions.", { where: folder }), { bad: true });
  } catch (error) {
    notifyFailure(error, translate("That folder could not be opened"));
  }
  return false;
}

// Outside the shell the backend serves the finished file to a new tab.
export function openExported(job: Json): void {
  if (inShell()) {
    void openFile(jobPath(job)).catch(() => undefined);
    return;
  }
  window.open(`api/jobs/${encodeURIComponent(String(job.id))}/file`, "_blank", "noopener,noreferrer");
}

function barFill(job: Json): number {
  if (job.status === "checking") return 100;
  if (job.status !== "running") return 0;
  return Math.round((typeof job.progress === "number" ? job.progress : 0) * 100);
}

function Result({ job, fps, again }: { job: Json; fps: number; again: () => void }): ReactElement {
  const status = String(job.status ?? "");
  const flaws = renderFlaws(job, fps);
  const finished = status === "done" && Boolean(job.file);
  const failed = status === "failed";
  const fill = barFill(job);
  return (
    <div className={css.result} aria-live="polite">
      <h3 className={classList(css.state, (failed || flaws.length > 0) && css.bad)}>
        {flaws.length > 0 ? translate("Exported, with something to check") : statusWords()[status] ?? status}
      </h3>
      {finished && (
        <p className={css.madeFile} title={jobPath(job)}>
          <span>{madeFileName(job)}</span>
          {typeof job.size === "number" && <small>{fileSizeText(job.size)}</small>}
        </p>
      )}
      {renderWorking(status) && (
        <div className={css.bar2} role="progressbar" aria-valuenow={fill} aria-valuemin={0} aria-valuemax={100} aria-label={translate("Exporting")}>
          <div style={{ width: `${fill}%` }} />
        </div>
      )}
      {failed && (
        <div className={css.failed}>
          {typeof job.error === "string" && job.error && <Fault text={messageText(job.error)} />}
          <Button size="sm" onClick={again}>
            {translate("Try again")}
          </Button>
        </div>
      )}
      {flaws.map((flaw) => (
        <Fault key={flaw} className={css.flaws} text={flaw} />
      ))}
    </div>
  );
}

export function LiteExportSheet({ open, onClose }: { open: boolean; onClose: () => void }): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const projectName = useApp((s) => (typeof s.project?.name === "string" ? s.project.name : ""));
  const presets = useApp((s) => s.presets) as unknown as Preset[];
  const renders = useApp((s) => s.renders);
  const jobs = useApp((s) => s.jobs);
  const rev = useApp((s) => s.rev);
  const [presetId, setPresetId] = useState("");
  const [typed, setTyped] = useState("");
  const [folder, setFolder] = useState("");
  const [chosen, setChosen] = useState("");
  // The job as the start answered it, until the event stream brings it.
  const [started, setStarted] = useState<Json | undefined>(undefined);
  if (!tl) return null;

  const offered = liteFormats(presets);
  const format = offered.find((p) => p.id === presetId) ?? offered[0];
  const length = timelineLength(tl);
  const name = exportName(typed, projectName, tl.name);
  const where = folder || renders;
  const target = exportPath(where, name, format);
  const job = started ? jobs.find((j) => j.id === started.id) ?? started : undefined;
  const status = String(job?.status ?? "");
  const active = renderWorking(status);
  const current = status === "done" && Boolean(job?.file) && job?.rev === rev;
  const parts = splitFolder(where);

  const start = async () => {
    if (!format || length <= 0) return;
    try {
      const answer = await startRender({ preset: format.id, from: 0, to: length, path: target, fileMode: fileMode(target, chosen) });
      setChosen("");
      setStarted(answer);
    } catch (error) {
      notifyFailure(error, translate("The export could not start"));
    }
  };
  // Inside the shell its save dialog asks for the file, and agrees to
  // replace one there. In a browser the page's own chooser picks the folder
  // alone, so a taken name is numbered, never written over unasked.
  const choose = async () => {
    const failed = (error: unknown) => void notifyFailure(error, translate("The file dialog could not open"));
    if (!inShell()) {
      const folders = await openDialog({ title: translate("Export to"), directory: true, defaultPath: where }).catch(failed);
      const picked = folders?.[0];
      if (!picked || !(await writableFolder(picked))) return;
      setChosen("");
      setStarted(undefined);
      setFolder(picked);
      return;
    }
    const path = await saveDialog({
      title: translate("Export to"),
      defaultPath: target,
      filters: [{ name: translate("Movie"), extensions: [format?.ext || "mp4"] }],
    }).catch(failed);
    if (!path) return;
    const picked = splitChosen(path);
    if (!(await writableFolder(picked.folder))) return;
    setChosen(path);
    setStarted(undefined);
    setFolder(picked.folder);
    setTyped(picked.name);
  };

  let footer: ReactElement;
  if (job && active) {
    footer = (
      <Button variant="quiet" onClick={() => void cancelJob(String(job.id)).catch(() => undefined)}>
        {translate("Stop")}
      </Button>
    );
  } else if (job && current) {
    footer = (
      <>
        <Button variant="quiet" onClick={() => void reveal(jobPath(job)).catch(() => undefined)}>
          {showInFolderLabel()}
        </Button>
        <Button variant="primary" onClick={() => openExported(job)}>
          {translate("Open file")}
        </Button>
      </>
    );
  } else {
    footer = (
      <Button variant="primary" disabled={length <= 0 || !format} onClick={() => void start()}>
        {translate("Export · {length}", { length: durationText(length, tl.fps) })}
      </Button>
    );
  }

  return (
    <Sheet open={open} close={onClose} title={translate("Export")} footer={footer}>
      <div className={css.form}>
        <h3>{translate("Format")}</h3>
        <ChoiceCards
          label={translate("Format")}
          value={format?.id}
          options={offered.map((p) => ({ value: p.id, label: presetLabel(p), what: presetSize(p, tl) }))}
          change={(id) => {
            setPresetId(id);
            setStarted(undefined);
          }}
        />
        <TextField
          label={translate("Name")}
          id="lite-export-name"
          value={typed}
          placeholder={projectName || tl.name}
          change={(text) => {
            setTyped(text);
            setStarted(undefined);
          }}
        />
        <h3>{translate("Folder")}</h3>
        <div className={css.where}>
          <span className={css.dir} title={where}>
            <span className={css.head}>{parts.head}</span>
            <span className={css.last}>{parts.last}</span>
          </span>
          <Button size="sm" variant="quiet" onClick={() => void choose()}>
            {translate("Choose…")}
          </Button>
        </div>
        {job && <Result job={job} fps={tl.fps} again={() => void start()} />}
      </div>
    </Sheet>
  );
}
