// What the window shows: the projects home, a project's pages, or why
// neither can be shown; and the page's answers to the shell.
import { Suspense, useEffect, useLayoutEffect, useState, type ReactElement, type ReactNode } from "react";
import { accountNow, endSignInAsk, startAccount, useAccountStore } from "../account/account-store";
import { startPageTelemetry } from "../account/page-telemetry";
import { SignInOverlay } from "../account/sign-in-overlay";
import { CloseGuard, requestClose } from "../flows/close-guard";
import { installKeyRouting } from "../flows/keyboard";
import { HintBubble } from "../flows/hint-bubble";
import { closeHelp, KeysSheet, openKeys, openReport } from "../flows/keys-sheet";
import { handOff, importMediaDialog, importTimelineDialog } from "../flows/file-flows";
import { listenImportNews } from "../flows/import-news";
import { useFinishNotices, useProjectWatch } from "../flows/notices";
import { openProjectDialog } from "../flows/open-project";
import { listenUpdateChecks } from "../flows/update-panel";
import { QuitGuard } from "../flows/quit-guard";
import { keyboardMap } from "../flows/shortcut-tables";
import { translate } from "../i18n/language";
import { MissingFilesSheet } from "../media/missing-files";
import { Button } from "../kit/controls";
import { messageText } from "../kit/failure";
import { notify } from "../kit/notices";
import { openWindow, windowShows } from "../lib/shell";
import { FileChooser } from "../sheets/file-chooser";
import { HeldProjectSheet } from "../sheets/held-project-sheet";
import { SheetHost } from "../sheets/sheet-host";
import { liteOneTimeline, liteWithProject } from "../sheets/one-timeline";
import { openSheet } from "../sheets/sheet-store";
import { PanelsMenu, afterFirstPicture, openPanelsMenu, resetLayout, showChat, toggleChat } from "../view/dock";
import { dropEarlyDock } from "../view/early-dock";
import { useView, viewNow, type PageName } from "../view/view";
import { pageAddress, projectId } from "../state/address";
import { EditPage, MediaPage } from "./docks";
import { DropOverlay, useDroppedFiles } from "./dropped-files";
import { listen } from "../loading/events";
import { openListedProject, showAllProjects } from "./home";
import { loadApp, restartAndLoad } from "../loading/load";
import { readNow, useApp } from "../state/store";
import { onboardingShown } from "../agents/onboarding-shown";
import { DownloadsFooter } from "../parts/downloads-footer";
import { openTimeline } from "../loading/timelines";
import { TopBarFrame } from "./top-bar-frame";
import { liteNow, setLiteChat } from "../lite/lite-store";
import { ModeShift, useModeShift } from "../lite/mode-shift";
import { later } from "../lib/later";
import { part } from "./later-part";

// The bar, and the pages and covers a project opens without: their code is
// loaded when they are first drawn.
const DeliverPage = part("DeliverPage");
const ProjectsHome = part("ProjectsHome");
const Onboarding = part("Onboarding");
const TopBar = part("TopBar");
const ClaudeSetupCard = part("ClaudeSetupCard");
const DiscardConfirmation = part("DiscardConfirmation");
const SignOutSheet = part("SignOutSheet");
const ReportSheet = part("ReportSheet");
// Lite's own, apart from the Pro parts it does not draw.
const LitePage = later(() => import("../lite/lite-page").then((m) => m.LitePage));
const LiteTopBar = later(() => import("../lite/lite-top-bar").then((m) => m.LiteTopBar));

const pageOrder: readonly PageName[] = ["media", "edit", "deliver"];

// The shell's menu commands this window answers; any other id does nothing.
export function runMenu(id: string): void {
  if (onboardingShown()) return;
  const project = projectId() !== undefined;
  if ((id === "file.new-timeline" || id === "file.import-timeline") && liteWithProject()) {
    liteOneTimeline();
    return;
  }
  if (id === "file.new-project") openSheet("new-project");
  if (id === "file.settings" && project) openSheet("project");
  if (id === "file.new-timeline") openSheet(project ? "new-timeline" : "new-project");
  if (id === "file.timeline-settings" && project) openSheet("timeline");
  if (id === "file.close" && project) requestClose();
  if (id === "file.import" && project) void importMediaDialog();
  if (id === "file.import-folder" && project) void importMediaDialog(true);
  if (id === "file.import-timeline" && project) void importTimelineDialog();
  if (id.startsWith("file.export-") && project) void handOff(id.slice("file.export-".length));
  if (id.startsWith("file.recent:")) {
    void openListedProject(id.slice("file.recent:".length));
    return;
  }
  if (id === "file.new-window") openWindow("", pageAddress(undefined));
  else if (id === "file.open") void openProjectDialog();
  else if (id === "file.open-new-window") void openProjectDialog({ newWindow: true });
  else if (id === "view.chat") {
    if (readNow().app?.mode === "lite") setLiteChat(!liteNow().chat);
    else toggleChat();
  }
  else if (id === "help.keys") openKeys();
  else if (id === "help.report") openReport();
  else if (id === "view.reset") resetLayout(viewNow().page);
  else if (id === "view.panels") {
    const button = document.querySelector('[data-block="top"] [aria-label="' + translate("Panels") + '"]');
    const rect = button?.getBoundingClientRect();
    if (rect) openPanelsMenu(rect.right - 200, rect.bottom + 4);
    else openPanelsMenu(window.innerWidth - 240, 44);
  }
}

function PageLayer({ page, shown }: { page: PageName; shown: boolean }): ReactElement {
  return (
    <div className="page-layer" data-page={page} hidden={!shown} aria-hidden={!shown || undefined}>
      <Suspense fallback={null}>{page === "edit" ? <EditPage /> : page === "media" ? <MediaPage /> : <DeliverPage />}</Suspense>
    </div>
  );
}

// Pro pages stay mounted once visited so their docks survive a switch.
function ProPages(): ReactElement {
  const page = useView((v) => v.page);
  const [visited, setVisited] = useState<PageName[]>([page]);
  useEffect(() => {
    setVisited((seen) => (seen.includes(page) ? seen : [...seen, page]));
  }, [page]);
  const shown = visited.includes(page) ? visited : [...visited, page];
  return (
    <>
      {pageOrder.filter((p) => shown.includes(p)).map((p) => (
        <PageLayer key={p} page={p} shown={p === page} />
      ))}
    </>
  );
}

function MainArea({ lite }: { lite: boolean }): ReactElement {
  const loaded = useApp((s) => s.app !== undefined);
  const offline = useApp((s) => s.offline);
  const hasTimeline = useApp((s) => s.tl !== undefined);
  const unopened = useApp((s) => s.unopened);
  const home = loaded && projectId() === undefined && !hasTimeline;
  // The Edit dock built before the editor's code is left for anything else.
  const elsewhere = (unopened && !hasTimeline) || home || (hasTimeline && lite) || (offline && !hasTimeline);
  useLayoutEffect(() => {
    if (elsewhere) dropEarlyDock();
  }, [elsewhere]);

  if (unopened && !hasTimeline && !offline) {
    return (
      <div className="root-alert" role="alert">
        <h2>{translate("This project didn’t open")}</h2>
        <p>{unopened}</p>
        <div className="root-actions">
          <Button size="sm" onClick={() => void loadApp()}>{translate("Try again")}</Button>
          <Button size="sm" variant="quiet" onClick={showAllProjects}>{translate("All projects")}</Button>
        </div>
      </div>
    );
  }
  if (home) {
    return (
      <Suspense fallback={null}>
        <ProjectsHome />
      </Suspense>
    );
  }
  if (hasTimeline) {
    return lite ? (
      <Suspense fallback={null}>
        <LitePage live />
      </Suspense>
    ) : (
      <ProPages />
    );
  }
  if (offline) {
    return (
      <div className="root-alert">
        <p>{translate("The editor stopped answering.")}</p>
        <Button size="sm" onClick={() => void restartAndLoad()}>{translate("Try again")}</Button>
      </div>
    );
  }
  return <p className="root-wait">{loaded ? translate("Opening the project…") : ""}</p>;
}

// The document title and the shell follow the project shown.
function useWindowTitle(): void {
  const name = useApp((s) => (s.project && typeof s.project.name === "string" ? s.project.name : ""));
  const loadedId = useApp((s) => (s.project ? projectId() ?? "" : ""));
  useEffect(() => {
    document.title = name ? `${name} · tulvolabs` : "tulvolabs";
    windowShows(loadedId, name);
  }, [name, loadedId]);
}

// The sign-in screen covers the window; the dialogs under it close.
function SignInCover(): ReactElement | null {
  const asking = useAccountStore((s) => s.asking);
  useEffect(() => {
    if (!asking) return;
    openSheet(undefined);
    closeHelp();
  }, [asking]);
  return asking ? <SignInOverlay close={endSignInAsk} /> : null;
}

// Shown while the backend says this computer is not onboarded, and kept
// until it closes itself, even when another window finished first.
function useOnboarding(): [boolean, () => void] {
  const fresh = useApp((s) => s.app?.onboarded === false);
  const [showing, setShowing] = useState(false);
  const [closed, setClosed] = useState(false);
  useEffect(() => {
    if (fresh) setShowing(true);
  }, [fresh]);
  return [!closed && (showing || fresh), () => setClosed(true)];
}

// On a project's Edit page the top bar and the shortcuts sheet are drawn once
// the first picture is, as the dock's other panels are: building them first
// holds the picture back.
function useAfterFirstPicture(): boolean {
  const [after, setAfter] = useState(() => projectId() === undefined || viewNow().page !== "edit");
  useEffect(() => (after ? undefined : afterFirstPicture(() => setAfter(true))), [after]);
  return after;
}

// A card or sheet that shows only once asked for: while a project's Edit page
// waits for its first picture it is not drawn, and its code not loaded.
function Later({ held, children }: { held: boolean; children: ReactNode }): ReactElement | null {
  return held ? null : <Suspense fallback={null}>{children}</Suspense>;
}

export function AppRoot(): ReactElement {
  const loaded = useApp((s) => s.app !== undefined);
  const [onboarding, endOnboarding] = useOnboarding();
  const offline = useApp((s) => s.offline);
  const [barLatch, setBarLatch] = useState(false);
  const dropShown = useDroppedFiles();
  const signingIn = useAccountStore((s) => s.asking);
  const mode = useApp((s) => s.app?.mode);
  const pictured = useAfterFirstPicture();
  useWindowTitle();
  useProjectWatch();
  useFinishNotices();

  useEffect(() => {
    if ((loaded || offline) && !barLatch) setBarLatch(true);
  }, [loaded, offline, barLatch]);

  useEffect(() => {
    const menu = window as unknown as { __tulvoMenu?: (id: string) => void };
    menu.__tulvoMenu = runMenu;
    const onShowChat = () => {
      if (readNow().app?.mode !== "lite") showChat();
    };
    window.addEventListener("tulvo-show-chat", onShowChat);
    startAccount();
    const stopTelemetry = startPageTelemetry();
    const stopKeys = installKeyRouting(() => onboardingShown() || accountNow().asking);
    const stopImportNews = listenImportNews((id) => void openTimeline(id).catch(() => undefined));
    const stopUpdateChecks = listenUpdateChecks();
    const stop = listen((event) => {
      if (event.type === "warning" && typeof event.error === "string") notify(messageText(event.error), { bad: true });
    });
    return () => {
      delete menu.__tulvoMenu;
      window.removeEventListener("tulvo-show-chat", onShowChat);
      stop();
      stopTelemetry();
      stopKeys();
      stopImportNews();
      stopUpdateChecks();
    };
  }, []);

  const { shown, to } = useModeShift(typeof mode === "string" ? mode : "", onboarding);
  const lite = shown === "lite";
  const barShown = barLatch || loaded || offline;
  const held = !pictured && !lite;
  // Under a cover neither the bar nor the pages take focus or clicks.
  const covered = onboarding || signingIn;
  return (
    <div className="app-root">
      {barShown && (
        <div className="app-bar" inert={covered}>
          <Suspense fallback={<TopBarFrame />}>{lite ? <LiteTopBar /> : held ? <TopBarFrame /> : <TopBar />}</Suspense>
        </div>
      )}
      <main className="app-main" inert={covered}>
        <MainArea lite={lite} />
      </main>
      {!onboarding && <DownloadsFooter />}
      <PanelsMenu />
      <Later held={held}>
        <ClaudeSetupCard />
      </Later>
      <SheetHost />
      <Later held={held}>
        <DiscardConfirmation />
        <SignOutSheet />
      </Later>
      <SignInCover />
      <ModeShift to={to} />
      {!held && <KeysSheet pro={keyboardMap} />}
      <HeldProjectSheet />
      <MissingFilesSheet />
      <CloseGuard />
      <QuitGuard />
      {/* Asked for by File ▸ Import and Open at any time, so never held. */}
      <FileChooser />
      <Later held={held}>
        <ReportSheet />
      </Later>
      {barShown && !held && !onboarding && !signingIn && <HintBubble />}
      {onboarding && (
        <Suspense fallback={null}>
          <Onboarding close={endOnboarding} />
        </Suspense>
      )}
      {dropShown && <DropOverlay />}
    </div>
  );
}
