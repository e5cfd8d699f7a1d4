// Every render job of the project, newest first, as the event stream keeps them.
import type { ReactElement } from "react";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { JobCard } from "./job-card";
import { PanelHeading } from "./render-panel";
import css from "./deliver.module.css";

export function QueuePanel(): ReactElement | null {
  const tl = useApp((s) => s.tl);
  const jobs = useApp((s) => s.jobs);
  if (!tl) return null;
  return (
    <section className={css.panel} aria-label={translate("Queue")}>
      <PanelHeading title={translate("Queue")} />
      <div className={css.queue}>
        {jobs.length === 0 ? (
          <p className={css.hint}>{translate("Renders show here.")}</p>
        ) : (
          jobs.map((job) => <JobCard key={String(job.id)} job={job} fps={tl.fps} timeline={tl.id} />)
        )}
      </div>
    </section>
  );
}
