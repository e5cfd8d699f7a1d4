// The first run's screen over the whole window: what the artist makes,
// which agent edits with them, the first project and the milestones
// question; when it ends, this computer is onboarded.
import { useCallback, useEffect, useRef, useState, type ReactElement } from "react";
import { patchApp, setMode } from "../loading/actions";
import { fetchRuntime } from "../loading/load";
import { readAgents, type Harness } from "../loading/runs";
import { get, post } from "../state/requests";
import { readNow, useApp } from "../state/store";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { ChoiceCards } from "../kit/choices";
import { notifyFailure } from "../kit/notices";
import { motionDuration } from "../kit/small";
import { setOnboardingShown } from "../agents/onboarding-shown";
import { houseAgent, type ClaudeState } from "../agents/agent-labels";
import { useShownTheme } from "../lib/theme";
import { ThemeArt } from "../sheets/theme-art";
import { ReadyStrip } from "../parts/ready-strip";
import { Showcase } from "../parts/showcase";
import { StatusRing } from "../parts/status-ring";
import { prepared as partsPrepared } from "../parts/part-figures";
import { privacyNow, setPrivacy } from "../privacy/privacy-store";
import { cancelSignIn, needsSignIn, useAccount } from "../account/account-store";
import { SignInScreen, failed } from "../account/sign-in-screen";
import { useUsage } from "../account/usage-watch";
import { AgentStep, Heading, chooseHouseAgent } from "./agent-step";
import { ProjectStep } from "./project-step";
import { afterProject, backOf, stepCounter, type Mode, type Step } from "./steps";
import css from "./onboarding.module.css";

export const takeAfterMs = 320;
export const doneHoldMs = 900;
export const fadeOutMs = 500;

// A click marks the card at once; the value is taken a moment later, and
// another click within that moment starts the wait again.
function ModeStep({ take }: { take: (mode: Mode) => void }): ReactElement {
  const [chosen, setChosen] = useState<Mode | undefined>(undefined);
  const shown = useShownTheme();
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const choose = (mode: Mode) => {
    setChosen(mode);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => take(mode), motionDuration(takeAfterMs));
  };
  return (
    <>
      <Heading pattern={translate("What are you <b>making?</b>")} lead={translate("Both open the same projects. Switch any time in Settings.")} />
      <ChoiceCards
        label={translate("What you are making")}
        size="large"
        value={chosen}
        change={choose}
        options={[
          { value: "lite", tag: "Lite", label: translate("Quick videos for social"), what: translate("Drop your clips, say what you want, post it."), art: <ThemeArt theme={shown} lite /> },
          { value: "pro", tag: "Pro", label: translate("Edits for film, TV and clients"), what: translate("Timelines, color, sound and interchange."), art: <ThemeArt theme={shown} lite={false} /> },
        ]}
      />
    </>
  );
}

function MilestonesStep({ finish }: { finish: () => void }): ReactElement {
  const [answered, setAnswered] = useState(false);
  const answer = (milestones: boolean) => {
    setAnswered(true);
    setPrivacy({ milestones })
      .catch((error) => notifyFailure(error, translate("Your answer couldn’t be saved. Change it in Settings › Privacy.")))
      .finally(finish);
  };
  return (
    <>
      <Heading
        pattern={translate("Help us make <b>the first hour better</b>")}
        lead={translate("Five milestones, each sent once: your first project, first clip on the timeline, first agent turn, first Keep and first export. They carry no file names, paths, words or account. Change it any time in Settings › Privacy.")}
      />
      <div className={css.buttons}>
        <Button size="lg" variant="primary" disabled={answered} onClick={() => answer(true)}>{translate("Send them")}</Button>
        <Button size="lg" disabled={answered} onClick={() => answer(false)}>{translate("Don’t send")}</Button>
      </div>
    </>
  );
}

function DoneStep(): ReactElement {
  const name = useApp((s) => (typeof s.project?.name === "string" ? s.project.name : ""));
  return (
    <>
      <StatusRing state="done" />
      <Heading pattern={name ? translate("Opening <b>{name}</b>", { name }) : translate("Opening <b>the editor</b>")} />
    </>
  );
}

// While signed in, the built-in agent's program is made ready to run.
function useHouseProgram(signedIn: boolean): void {
  useEffect(() => {
    if (!signedIn) return;
    void (async () => {
      await readAgents();
      if (!(readNow().harnesses as Harness[]).some((h) => h.id === houseAgent)) return;
      const claude = await get<ClaudeState>("agents/claude/setup");
      if (!claude?.installed && !claude?.installing) await post("agents/claude/install", {});
    })().catch(() => undefined);
  }, [signedIn]);
}

export function Onboarding({ close }: { close: () => void }): ReactElement {
  const [step, setStep] = useState<Step>("mode");
  const [leaving, setLeaving] = useState(false);
  const [showcase, setShowcase] = useState(false);
  const [own, setOwn] = useState(false);
  const mode: Mode = useApp((s) => (s.app?.mode === "pro" ? "pro" : "lite"));
  const ready = useApp((s) => partsPrepared(s.app, s.runtime));
  const account = useAccount();
  const signedIn = account?.signed_in === true;
  const credits = useUsage()?.plan?.credits;
  useHouseProgram(signedIn);

  useEffect(() => {
    setOnboardingShown(true);
    return () => setOnboardingShown(false);
  }, []);

  const closeOnce = useRef(close);
  closeOnce.current = close;
  const timers = useRef<Array<ReturnType<typeof setTimeout>>>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const finish = useCallback(() => {
    setStep("done");
    timers.current.push(
      setTimeout(() => {
        setLeaving(true);
        timers.current.push(
          setTimeout(() => {
            void patchApp({ onboarded: true })
              .catch(failed)
              .finally(() => closeOnce.current());
          }, motionDuration(fadeOutMs)),
        );
      }, doneHoldMs),
    );
  }, []);

  const takeMode = (next: Mode) => {
    setMode(next).catch(failed);
    const names = readNow()
      .runtime.filter((p) => Array.isArray(p.modes) && (p.modes as string[]).includes(next))
      .map((p) => String(p.name));
    if (names.length > 0) fetchRuntime(names).catch(() => undefined);
    setStep("agent");
  };
  const projectEnded = useCallback(() => {
    const next = afterProject(privacyNow());
    if (next === "finish") finish();
    else setStep("milestones");
  }, [finish]);
  const signedInDone = useCallback(() => {
    void chooseHouseAgent().then(() => setStep("project"));
  }, []);

  const back = backOf(step, own);
  const goBack = () => {
    if (step === "signin") cancelSignIn().catch(() => undefined);
    if (back) setStep(back);
  };
  const counter = stepCounter(step);

  return (
    <div className={css.screen} role="dialog" aria-modal="true" aria-label={translate("Welcome to tulvolabs")} data-leaving={leaving || undefined}>
      <header className={css.head} data-shell-drag="deep">
        <span className={css.wordmark}><b>tulvo</b>labs</span>
      </header>
      <div className={css.column} hidden={showcase}>
        {(back || counter) && (
          <div className={css.top}>
            {back && <Button size="sm" variant="quiet" icon="chevron-left" onClick={goBack}>{translate("Back")}</Button>}
            {counter && <span className={css.counter}>{translate("Step {n} of {total}", counter)}</span>}
          </div>
        )}
        <div key={step} className={css.step}>
          {step === "mode" && <ModeStep take={takeMode} />}
          {step === "agent" && (
            <AgentStep own={own} setOwn={setOwn} signedIn={signedIn} needsSignIn={needsSignIn(account)} credits={credits} go={setStep} />
          )}
          {step === "signin" && <SignInScreen done={signedInDone} />}
          {step === "milestones" && <MilestonesStep finish={finish} />}
          {step === "done" && <DoneStep />}
        </div>
        {step === "project" && (
          <div className={css.step}>
            <ProjectStep mode={mode} prepared={ready} showcase={showcase} hold={() => setShowcase(true)} ended={projectEnded} />
          </div>
        )}
      </div>
      {showcase && <Showcase done={() => setShowcase(false)} back={() => setShowcase(false)} />}
      {step !== "done" && !showcase && (
        <footer className={css.foot}>
          <ReadyStrip />
        </footer>
      )}
    </div>
  );
}
