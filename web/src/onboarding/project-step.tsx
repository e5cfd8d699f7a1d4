// The onboarding's project step: make, open or try a sample, held behind
// the showcase while FFmpeg and Node are not in yet.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { loadApp } from "../loading/load";
import { get } from "../state/requests";
import { readNow, useApp, type Json } from "../state/store";
import { patchApp } from "../loading/actions";
import { openProjectHere } from "../app/home";
import { createProject, type NewProjectBody } from "../sheets/new-project";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { ChoiceCards } from "../kit/choices";
import { notify, notifyFailure } from "../kit/notices";
import { Select } from "../kit/select";
import { leftToRight } from "../kit/small";
import { openDialog } from "../lib/dialogs";
import { frameRates } from "../sheets/frames";
import { framesOf, rateLabel, type Mode } from "./steps";
import { Heading } from "./agent-step";
import css from "./onboarding.module.css";

export type Pending = { kind: "make" } | { kind: "sample" } | { kind: "open"; path: string };
type Running = "make" | "sample" | "open" | undefined;

const opened = () => readNow().project !== undefined && readNow().tl !== undefined;

// The action races a look at the store every 100 ms: the step may end
// before the action's own promise does.
export function waitOpened(job: Promise<unknown>, everyMs = 100): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    let over = false;
    const timer = setInterval(() => {
      if (!opened()) return;
      over = true;
      clearInterval(timer);
      resolve();
    }, everyMs);
    job.then(
      () => {
        clearInterval(timer);
        if (!over) resolve();
      },
      (error) => {
        clearInterval(timer);
        if (!over) reject(error);
      },
    );
  });
}

// A chosen folder that is itself a project, as its parent lists it.
async function isProject(folder: string): Promise<boolean> {
  const parent = folder.replace(/[/\\][^/\\]*[/\\]?$/, "") || "/";
  try {
    const listing = await get<{ entries?: Json[] }>("fs?path=" + encodeURIComponent(parent));
    return (listing?.entries ?? []).some((e) => e.path === folder && (e.kind === "project" || e.project === true));
  } catch {
    return false;
  }
}

interface ProjectStepProps {
  mode: Mode;
  prepared: boolean;
  showcase: boolean;
  hold: () => void;
  ended: () => void;
}

export function ProjectStep({ mode, prepared, showcase, hold, ended }: ProjectStepProps): ReactElement {
  const lite = mode === "lite";
  const home = useApp((s) => (typeof s.app?.home === "string" ? s.app.home : ""));
  const projectName = useApp((s) => (typeof s.project?.name === "string" ? s.project.name : ""));
  const isOpen = useApp((s) => s.project !== undefined && s.tl !== undefined);
  const frames = framesOf(mode);
  const [name, setName] = useState(lite ? translate("My first video") : translate("Untitled"));
  const [frameId, setFrameId] = useState(frames[0].id);
  const [rate, setRate] = useState(24);
  const [running, setRunning] = useState<Running>(undefined);
  const [failure, setFailure] = useState<string | undefined>(undefined);
  const [pending, setPending] = useState<Pending | undefined>(undefined);
  const endedOnce = useRef(false);

  const endOnce = () => {
    if (endedOnce.current) return;
    endedOnce.current = true;
    ended();
  };
  useEffect(() => {
    if (isOpen) endOnce();
  });

  const frame = frames.find((f) => f.id === frameId) ?? frames[0];
  const body = (projectName: string, fps: number): NewProjectBody => ({
    name: projectName, location: home, w: frame.w, h: frame.h, fps, fps_from_footage: lite,
  });

  const check = () => {
    if (readNow().tl) return;
    setRunning(undefined);
    setFailure(readNow().unopened ?? "");
  };
  const runJob = async (kind: Running, job: () => Promise<void>, fallback: string) => {
    setRunning(kind);
    setFailure(undefined);
    try {
      await waitOpened(job());
      check();
    } catch (error) {
      setRunning(undefined);
      notifyFailure(error, fallback);
    }
  };

  const make = () => {
    const trimmed = name.trim();
    if (!trimmed) {
      notify(translate("Give the project a name"));
      return;
    }
    if (!prepared) {
      setPending({ kind: "make" });
      hold();
      return;
    }
    void runJob("make", () => createProject(body(trimmed, lite ? 30 : rate)), translate("That did not work"));
  };
  const sample = () => {
    if (!prepared) {
      setPending({ kind: "sample" });
      hold();
      return;
    }
    void runJob("sample", () => createProject(body(translate("Sample film"), 25), "projects/sample"), translate("That did not work"));
  };
  const open = (path: string) => {
    if (!prepared) {
      setPending({ kind: "open", path });
      hold();
      return;
    }
    void runJob("open", () => openProjectHere(path), translate("That is not a project the editor can open"));
  };
  const again = () => void runJob("make", loadApp, translate("That did not work"));

  // A request made too early runs once the showcase hands back ready, and
  // is dropped when the artist left the showcase before that.
  const act = useRef({ make, sample, open });
  act.current = { make, sample, open };
  useEffect(() => {
    if (!pending || showcase) return;
    setPending(undefined);
    if (!prepared) return;
    if (pending.kind === "open") act.current.open(pending.path);
    else act.current[pending.kind]();
  }, [pending, showcase, prepared]);

  const chooseProject = async () => {
    const paths = await openDialog({ title: translate("Open a project"), project: true, defaultPath: home || undefined }).catch(() => null);
    if (paths?.[0]) open(paths[0]);
  };
  const changeFolder = async () => {
    const paths = await openDialog({ title: translate("Where new projects go"), directory: true, defaultPath: home || undefined }).catch(() => null);
    const folder = paths?.[0];
    if (!folder) return;
    if (await isProject(folder)) open(folder);
    else patchApp({ projects: folder }).catch((error) => notifyFailure(error, translate("That did not work")));
  };

  const busy = running !== undefined;
  const failed = failure !== undefined;
  return (
    <>
      <Heading pattern={translate("Start your <b>first project</b>")} lead={translate("It opens as soon as it is made. Media stays where it is on disk.")} />
      <div className={css.form}>
        <label className={css.field}>
          <span>{translate("Name")}</span>
          <input
            className="field-input"
            data-size="lg"
            value={name}
            spellCheck={false}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !busy) make();
            }}
          />
        </label>
        <div className={css.field}>
          <span>{translate("Frame")}</span>
          <ChoiceCards
            label={translate("Frame")}
            value={frameId}
            change={setFrameId}
            options={frames.map((f) => ({
              value: f.id,
              label: f.label,
              what: f.line,
              art: <span className={css.frameBox} style={{ aspectRatio: `${f.w} / ${f.h}` }} />,
            }))}
          />
        </div>
        {!lite && (
          <div className={css.field}>
            <span>{translate("Rate")}</span>
            <Select
              label={translate("Frame rate")}
              value={String(rate)}
              options={frameRates.map((r) => ({ value: String(r), label: rateLabel(r) }))}
              change={(value) => setRate(Number(value))}
            />
          </div>
        )}
        <div className={css.field}>
          <span>{translate("Saved in")}</span>
          <span className={css.where}>
            <span title={home}>{leftToRight(home)}</span>
            <Button size="sm" variant="quiet" onClick={() => void changeFolder()}>{translate("Change…")}</Button>
          </span>
        </div>
      </div>
      {failed && (
        <p className={css.alert} role="alert">
          {`${translate("{name} didn’t open.", { name: projectName || name.trim() })} ${failure}`.trim()}
        </p>
      )}
      <div className={css.buttons}>
        <Button size="lg" variant="primary" disabled={busy} onClick={failed ? again : make}>
          {failed ? translate("Try again") : running === "make" ? translate("Creating…") : translate("Create project")}
        </Button>
        <Button size="lg" disabled={busy} onClick={() => void chooseProject()}>
          {running === "open" ? translate("Opening…") : translate("Open a project…")}
        </Button>
        <Button size="lg" variant="quiet" disabled={busy} onClick={failed ? endOnce : sample}>
          {failed ? translate("Skip for now") : running === "sample" ? translate("Creating…") : translate("Try with sample footage")}
        </Button>
      </div>
    </>
  );
}
