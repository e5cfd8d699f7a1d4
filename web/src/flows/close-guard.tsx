// Closing a project, asking first while it still works: its agent turns,
// renders and imports would be stopped with it.
import { useEffect, useSyncExternalStore, type ReactElement } from "react";
import { projectId } from "../state/address";
import { loadApp } from "../loading/load";
import { switchProject } from "../loading/project";
import { readSummaries } from "../app/project-rows";
import { post } from "../state/requests";
import { readNow, useApp } from "../state/store";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import { Sheet, SheetNote } from "../kit/sheet";
import { WorkList, workCount } from "./work-list";
import { forgetView } from "../view/view";

interface CloseGuardState {
  id?: string;
}

let guard: CloseGuardState = {};
const listeners = new Set<() => void>();

// The one project whose closing waits for an answer; a second ask replaces it.
export const closeGuardStore = {
  getState: (): CloseGuardState => guard,
  setState(next: CloseGuardState): void {
    if (next.id === guard.id) return;
    guard = next;
    for (const listener of listeners) listener();
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

// Closes the project in the backend with its work stopped; this window goes
// home when it showed that project.
export async function closeProjectNow(id: string): Promise<void> {
  await post("projects/close", { project: id, stop: true });
  if (id === projectId()) switchProject(undefined);
  forgetView(id);
  await loadApp();
}

function closeOrTell(id: string): void {
  closeProjectNow(id).catch((error) => notifyFailure(error, translate("It could not be closed")));
}

export function requestClose(id: string | undefined = projectId()): void {
  if (!id) return;
  const summary = readSummaries(readNow().open).find((s) => s.id === id);
  if (summary && workCount([summary]) > 0) closeGuardStore.setState({ id });
  else closeOrTell(id);
}

export function CloseGuard(): ReactElement | null {
  const id = useSyncExternalStore(closeGuardStore.subscribe, () => closeGuardStore.getState().id);
  const open = useApp((s) => s.open);
  const project = id === undefined ? undefined : readSummaries(open).find((s) => s.id === id);
  const gone = id !== undefined && project === undefined;

  // Closed elsewhere: the question is dropped, so a reopened project never brings it back.
  useEffect(() => {
    if (gone) closeGuardStore.setState({});
  }, [gone]);
  if (!project) return null;

  const keep = () => closeGuardStore.setState({});
  const stop = () => {
    closeGuardStore.setState({});
    closeOrTell(project.id);
  };
  const footer = (
    <>
      <Button onClick={stop}>{translate("Stop and close")}</Button>
      <Button variant="primary" onClick={keep}>{translate("Keep it open")}</Button>
    </>
  );
  return (
    <Sheet open close={keep} title={translate("{name} is still working", { name: project.name })} footer={footer}>
      <WorkList open={[project]} />
      <SheetNote text={translate("Kept open, it carries on in the background while you work elsewhere.")} />
    </Sheet>
  );
}
