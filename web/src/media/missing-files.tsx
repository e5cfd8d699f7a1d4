// The sheet that finds the project's missing files again: it opens by itself
// when a project opens with files gone, and from the project menu.
import { useEffect, useState, useSyncExternalStore, type ReactElement } from "react";
import { get, post } from "../state/requests";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { Button, Fault } from "../kit/controls";
import { errorSentence } from "../kit/failure";
import { notify, notifyFailure } from "../kit/notices";
import { Sheet, SheetNote } from "../kit/sheet";
import { openDialog } from "../lib/dialogs";
import css from "./missing-files.module.css";

export interface Offline {
  src: string;
  name: string;
  path: string;
}

let open = false;
const watchers = new Set<() => void>();

export function showMissingFiles(next = true): void {
  open = next;
  for (const watcher of watchers) watcher();
}

export const missingFilesStore = {
  subscribe(watcher: () => void) {
    watchers.add(watcher);
    return () => watchers.delete(watcher);
  },
  read: () => ({ open }),
};

function useOpen(): boolean {
  return useSyncExternalStore(missingFilesStore.subscribe, () => open);
}

export const readOffline = () => get<Offline[]>("sources/offline");

interface RelinkAnswer {
  relinked?: unknown[];
  missing?: unknown[];
}

export function relinkToast(answer: RelinkAnswer): string {
  const found = answer.relinked?.length ?? 0;
  const missing = answer.missing?.length ?? 0;
  return missing > 0
    ? translate("{found} found, {missing} still missing", { found, missing })
    : translate("{found} found", { found });
}

export function MissingFilesSheet(): ReactElement | null {
  const shown = useOpen();
  const projectId = useApp((s) => (typeof s.project?.id === "string" ? s.project.id : undefined));
  const [list, setList] = useState<Offline[]>([]);
  const [fault, setFault] = useState("");

  useEffect(() => {
    if (projectId === undefined) return;
    let live = true;
    setFault("");
    readOffline().then(
      (answer) => {
        if (!live) return;
        const offline = Array.isArray(answer) ? answer : [];
        setList(offline);
        if (offline.length > 0) showMissingFiles();
      },
      (error) => {
        if (!live) return;
        // No toast for a check the artist did not ask for; the sheet keeps
        // the reason for when it is opened.
        setList([]);
        setFault(errorSentence(error, translate("The missing files could not be looked for")));
      },
    );
    return () => {
      live = false;
    };
  }, [projectId]);

  const relink = async (body: Record<string, string>) => {
    try {
      notify(relinkToast(await post<RelinkAnswer>("sources/relink", body)));
    } catch (error) {
      notifyFailure(error, translate("That file could not be used"));
    }
    try {
      setList(await readOffline());
      setFault("");
    } catch (error) {
      setList([]);
      setFault(errorSentence(error, translate("The missing files could not be looked for")));
    }
  };

  const locate = async (x: Offline) => {
    const paths = await openDialog({ title: translate("Find {name}", { name: x.name }) }).catch(() => null);
    if (paths?.[0]) await relink({ src: x.src, path: paths[0] });
  };
  const lookInFolder = async () => {
    const paths = await openDialog({ title: translate("Look in a folder"), directory: true }).catch(() => null);
    if (paths?.[0]) await relink({ folder: paths[0] });
  };

  if (!shown) return null;
  const close = () => showMissingFiles(false);
  const footer = (
    <>
      <Button variant="quiet" onClick={close}>{translate("Close")}</Button>
      <Button variant="primary" disabled={list.length === 0} onClick={() => void lookInFolder()}>
        {translate("Look in a folder…")}
      </Button>
    </>
  );
  return (
    <Sheet open close={close} title={translate("Find missing files")} footer={footer}>
      {fault && <Fault text={fault} />}
      {list.length === 0 && !fault && <SheetNote text={translate("Every file is where it should be.")} />}
      {list.map((x) => (
        <div key={x.src} className={css.relinkRow}>
          <span title={x.path}>{x.name}</span>
          <Button size="sm" onClick={() => void locate(x)}>{translate("Locate…")}</Button>
        </div>
      ))}
    </Sheet>
  );
}
