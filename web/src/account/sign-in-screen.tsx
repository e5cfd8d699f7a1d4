// The sign-in screen: it follows the account the backend reports, from the
// first "Sign in" to the browser or code screen and the welcome.
import { useEffect, useRef, type ReactElement } from "react";
import { formats, translate } from "../i18n/language";
import { Button, Fault, StatusMark } from "../kit/controls";
import { notify, notifyFailure } from "../kit/notices";
import { classList } from "../kit/small";
import { RichText } from "../lib/rich";
import { cancelSignIn, openSignInPage, signIn, useAccount, type AccountStatus, type Pending } from "./account-store";
import { friendlyError, siteOf, welcomeName } from "./account-words";
import css from "./account.module.css";
import { QrCode } from "./qr-code";

export const doneAfterMs = 1100;

export function failed(error: unknown): void {
  notifyFailure(error, translate("That did not work"));
}

// A button's press: the job, and the failure notice when it fails.
export const attempt = (job: () => Promise<unknown>) => () => void job().catch(failed);

export async function copyText(text: string): Promise<void> {
  await navigator.clipboard.writeText(text);
  notify(translate("Copied"));
}

const untilTime = (expires: string | undefined) => (expires ? formats.time(expires) : "");

function BrowserScreen({ pending }: { pending: Pending }): ReactElement {
  const url = pending.url ?? "";
  return (
    <>
      <StatusMark status="working" />
      <h2 className={css.heading}><RichText pattern={translate("Finish <b>in your browser</b>")} /></h2>
      <p className={css.lead}>{translate("Enter your email in the page that just opened. We’ll send you a code.")}</p>
      <p className={css.quiet}>
        {translate("This screen moves on by itself. The page works until {time}.", { time: untilTime(pending.expires) })}
      </p>
      <div className={css.buttons}>
        <Button size="lg" onClick={attempt(() => openSignInPage(url))}>{translate("Open the page again")}</Button>
        <Button size="lg" variant="quiet" onClick={attempt(cancelSignIn)}>{translate("Cancel")}</Button>
      </div>
      <p className={css.quiet}>{translate("No page opened? Open this address in your browser:")}</p>
      <div className={css.address}>
        <span className={css.cut} title={url}>{url}</span>
        <Button size="sm" variant="quiet" icon="copy" onClick={attempt(() => copyText(url))}>{translate("Copy")}</Button>
      </div>
    </>
  );
}

function CodeScreen({ pending }: { pending: Pending }): ReactElement {
  const site = siteOf(pending);
  const code = pending.user_code ?? "";
  return (
    <>
      <h2 className={css.heading}><RichText pattern={translate("Enter <b>this code</b>")} /></h2>
      <p className={css.lead}>{translate("On your phone or any computer, go to {page} and enter:", { page: site.shown })}</p>
      <div className={css.codeBox}>
        <div>
          <p className={css.code} data-film-hide="">{code}</p>
          <p className={css.quiet}>{translate("The code works until {time}.", { time: untilTime(pending.expires) })}</p>
        </div>
        <div className={css.scan}>
          <QrCode className={css.qr} text={site.link} label={translate("A code to scan with your phone’s camera")} />
          <p className={css.quiet}>{translate("Or scan this with your phone. The code is filled in.")}</p>
        </div>
      </div>
      <div className={css.buttons}>
        <Button size="lg" onClick={attempt(() => copyText(code))}>{translate("Copy code")}</Button>
        <Button size="lg" variant="quiet" onClick={attempt(cancelSignIn)}>{translate("Cancel")}</Button>
      </div>
    </>
  );
}

function Welcome({ account }: { account: AccountStatus }): ReactElement {
  const name = welcomeName(account.user);
  return (
    <>
      <StatusMark status="done" />
      <h2 className={css.heading}>
        {name ? <RichText pattern={translate("Welcome, <b>{name}</b>")} values={{ name }} /> : <RichText pattern={translate("You’re <b>signed in</b>")} />}
      </h2>
    </>
  );
}

function Expired({ pending }: { pending: Pending }): ReactElement {
  return (
    <>
      <StatusMark status="failed" />
      <h2 className={css.heading}><RichText pattern={translate("This sign-in <b>expired</b>")} /></h2>
      <p className={css.lead}>{translate("Its page and code last a few minutes. Start again for new ones.")}</p>
      <div className={css.buttons}>
        <Button size="lg" variant="primary" onClick={attempt(() => signIn(pending.method))}>{translate("Start again")}</Button>
        <Button size="lg" variant="quiet" onClick={attempt(cancelSignIn)}>{translate("Cancel")}</Button>
      </div>
    </>
  );
}

function Ask({ error, leave }: { error?: string; leave?: () => void }): ReactElement {
  return (
    <>
      <h2 className={css.heading}><RichText pattern={translate("Sign in to use <b>Tulvo Edit</b>")} /></h2>
      <p className={css.lead}>{translate("Free to start, with 100 credits a month. Editing by hand and your own agent need no account.")}</p>
      {error && <Fault text={friendlyError(error)} />}
      <div className={css.buttons}>
        <Button size="lg" variant="primary" onClick={attempt(() => signIn("browser"))}>{translate("Sign in")}</Button>
        {leave && <Button size="lg" variant="quiet" onClick={leave}>{translate("Not now")}</Button>}
      </div>
      <p className={css.quiet}>
        {translate("Can’t open a browser on this computer?")}{" "}
        <button type="button" className={css.linkButton} onClick={attempt(() => signIn("code"))}>
          {translate("Sign in with a code")}
        </button>
      </p>
    </>
  );
}

function Screen({ account, leave }: { account?: AccountStatus; leave?: () => void }): ReactElement {
  const pending = account?.pending;
  if (account?.signed_in && !pending) return <Welcome account={account} />;
  if (pending?.expired) return <Expired pending={pending} />;
  if (pending && !pending.error && pending.user_code) return <CodeScreen pending={pending} />;
  if (pending && !pending.error) return <BrowserScreen pending={pending} />;
  return <Ask error={pending?.error} leave={leave} />;
}

export function SignInScreen({ done, leave, alone }: { done: () => void; leave?: () => void; alone?: boolean }): ReactElement {
  const account = useAccount();
  const signedIn = account?.signed_in === true && !account.pending;
  const latest = useRef(done);
  latest.current = done;
  useEffect(() => {
    if (!signedIn) return undefined;
    const timer = setTimeout(() => latest.current(), doneAfterMs);
    return () => clearTimeout(timer);
  }, [signedIn]);
  return (
    <div className={classList(css.screen, alone && css.alone)}>
      <Screen account={account} leave={leave} />
    </div>
  );
}
