// One render job in the queue: its name and state, progress, the quality
// check's line, what went wrong, and what can be done with it.
import type { ReactElement } from "react";
import { cancelJob, openFile, reveal, startRender } from "../loading/actions";
import type { Json } from "../state/store";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { messageText } from "../kit/failure";
import { notifyFailure } from "../kit/notices";
import { classList } from "../kit/small";
import { inShell } from "../lib/shell";
import { renderWorking } from "../lib/status";
import { timeCode } from "../lib/timeline";
import { showInFolderLabel } from "../flows/file-flows";
import css from "./deliver.module.css";

export function jobStatusWords(): Record<string, string> {
  return {
    queued: translate("Waiting"),
    running: translate("Rendering"),
    checking: translate("Checking"),
    paused: translate("Paused"),
    done: translate("Done"),
    failed: translate("Failed"),
    cancelled: translate("Stopped"),
  };
}

type Stretch = [number, number];

interface Qc {
  lufs?: number;
  true_peak?: number;
  lra?: number;
  black?: Stretch[];
  frozen?: Stretch[];
}

const one = (n: number | undefined) => (typeof n === "number" ? n.toFixed(1) : "—");

export function qcLine(qc: Qc, fps: number): string {
  const levels = translate("{lufs} LUFS · true peak {peak} dBTP · range {lra} LU", {
    lufs: one(qc.lufs), peak: one(qc.true_peak), lra: one(qc.lra),
  });
  const ends = ([from, to]: Stretch) => ({ from: timeCode(from, fps), to: timeCode(to, fps) });
  const found = [
    ...(qc.black ?? []).map((s) => translate("Black {from}–{to}", ends(s))),
    ...(qc.frozen ?? []).map((s) => translate("Frozen {from}–{to}", ends(s))),
  ];
  return `${levels} · ${found.length ? found.join(" · ") : translate("no black or frozen frames")}`;
}

export function jobName(job: Json): string {
  return typeof job.file === "string" && job.file ? job.file : `${String(job.name ?? "")} · ${String(job.preset ?? "")}`;
}

export function jobState(job: Json): string {
  const status = String(job.status ?? "");
  const word = jobStatusWords()[status] ?? status;
  const progress = typeof job.progress === "number" ? job.progress : 0;
  return status === "running" ? `${word} ${Math.round(progress * 100)}%` : word;
}

// Every failure of an action on a job is told, but a refused stop: the
// job's own status says whether it stopped.
const told = (run: () => Promise<unknown>, fallback: string) => () => void run().catch((e: unknown) => notifyFailure(e, fallback));
const untold = (run: () => Promise<unknown>) => () => void run().catch(() => undefined);

export function JobCard({ job, fps, timeline }: { job: Json; fps: number; timeline?: string }): ReactElement {
  const status = String(job.status ?? "");
  const active = renderWorking(status);
  const progress = Math.round((typeof job.progress === "number" ? job.progress : 0) * 100);
  const file = String(job.path || job.file || "");
  const proxy = Array.isArray(job.proxy) ? (job.proxy as string[]) : [];
  const range = Array.isArray(job.range) ? (job.range as number[]) : [0, 0];
  const again = () =>
    startRender({ preset: String(job.preset), from: range[0], to: range[1], path: String(job.path ?? ""), deliver: job.deliver, fileMode: "number" });
  const error = typeof job.error === "string" && job.error ? job.error : "";
  // An empty action row takes no room.
  const actions: ReactElement[] = [];
  if (active) {
    actions.push(
      <Button key="stop" size="sm" variant="quiet" onClick={untold(() => cancelJob(String(job.id)))}>
        {translate("Stop")}
      </Button>,
    );
  }
  if (status === "failed" && job.timeline === timeline) {
    actions.push(
      <Button key="again" size="sm" onClick={told(again, translate("The render could not start"))}>
        {translate("Try again")}
      </Button>,
    );
  }
  if (status === "done" && file) {
    actions.push(
      <Button key="reveal" size="sm" variant="quiet" onClick={told(() => reveal(file), translate("The file could not be shown"))}>
        {showInFolderLabel()}
      </Button>,
      inShell() ? (
        <Button key="open" size="sm" onClick={told(() => openFile(file), translate("The file could not be opened"))}>
          {translate("Open")}
        </Button>
      ) : (
        <a key="open" className={css.link} href={`api/jobs/${encodeURIComponent(String(job.id))}/file`} target="_blank" rel="noreferrer">
          {translate("Open")}
        </a>
      ),
    );
  }
  return (
    <article className={classList(css.job, status === "failed" && css.failed)} aria-label={jobName(job)} data-status={status}>
      <div className={css.jtop}>
        <span className={css.jname}>{jobName(job)}</span>
        {status === "failed" ? <strong className={css.jstate}>{jobState(job)}</strong> : <span className={css.jstate}>{jobState(job)}</span>}
      </div>
      {active && (
        <div className={css.prog} role="progressbar" aria-valuenow={progress} aria-valuemin={0} aria-valuemax={100} aria-label={jobName(job)}>
          <div style={{ width: `${progress}%` }} />
        </div>
      )}
      {job.qc ? <p className={css.qc}>{qcLine(job.qc as Qc, fps)}</p> : null}
      {error && (status === "failed" ? <p role="alert">{messageText(error)}</p> : <p>{error}</p>)}
      {typeof job.note === "string" && job.note && <p>{job.note}</p>}
      {status === "done" && proxy.length > 0 && (
        <p role="alert">{translate("Used the proxy for {names}: the original file is missing.", { names: proxy.join(", ") })}</p>
      )}
      {actions.length > 0 && <div className={css.jacts}>{actions}</div>}
    </article>
  );
}
