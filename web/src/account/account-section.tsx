// The Account section of Settings: who is signed in, a sign-in under way,
// the month's credits and the account's devices.
import { useCallback, useEffect, useRef, useState, type ReactElement } from "react";
import { formats, translate } from "../i18n/language";
import { errorSentence } from "../kit/failure";
import { Button, Fault, StatusMark } from "../kit/controls";
import { SheetSection } from "../kit/sheet";
import {
  askSignIn, askSignOut, cancelSignIn, listDevices, openAccountPage, readUsage, removeDevice, signIn,
  useAccount, type AccountPage, type AccountStatus, type Device,
} from "./account-store";
import { deviceLine, deviceName, displayName, friendlyError, siteOf } from "./account-words";
import { Avatar } from "./avatar";
import { costSentence, formatCredits, hasPaidPlan, monthDay, unreachableText, type Usage } from "./credits";
import css from "./account.module.css";
import { attempt, copyText, failed } from "./sign-in-screen";
import { onRefocus } from "./usage-watch";

type Report = (list: "credits" | "devices", sentence: string) => void;

const openPage = (page: AccountPage) => attempt(() => openAccountPage(page));

function SignInWait({ account }: { account: AccountStatus }): ReactElement | null {
  const pending = account.pending;
  if (!pending) return null;
  if (pending.error) {
    return (
      <div className={css.line}>
        <Fault text={pending.expired ? translate("This sign-in expired.") : friendlyError(pending.error)} />
        <Button size="sm" onClick={attempt(() => signIn(pending.method))}>
          {pending.expired ? translate("Start again") : translate("Try again")}
        </Button>
      </div>
    );
  }
  const code = pending.user_code;
  return (
    <div className={css.line}>
      <StatusMark status="working" />
      <div className={css.grow}>
        {code ? (
          <>
            <p>{translate("Enter this code at {site}", { site: siteOf(pending).shown })}</p>
            <p className={css.codeSmall} data-film-hide="">{code}</p>
          </>
        ) : (
          <p>{translate("Waiting for the browser")}</p>
        )}
      </div>
      {code && <Button size="sm" icon="copy" onClick={attempt(() => copyText(code))}>{translate("Copy")}</Button>}
      <Button size="sm" variant="quiet" onClick={attempt(cancelSignIn)}>{translate("Cancel")}</Button>
    </div>
  );
}

function AccountLine({ account }: { account: AccountStatus }): ReactElement | null {
  if (account.state === "waiting" || account.state === "failed") return <SignInWait account={account} />;
  if (account.state === "signed_in") {
    const user = account.user;
    const second = user?.name ? user.email ?? "" : translate("tulvolabs account");
    return (
      <div className={css.line}>
        <Avatar user={user} />
        <div className={css.grow}>
          <p className={css.name}>{displayName(user)}</p>
          <p className={css.quiet}>
            {account.this_run_only ? `${second} · ${translate("until the editor quits")}` : second}
          </p>
        </div>
        <Button size="sm" onClick={askSignOut}>{translate("Sign out")}</Button>
      </div>
    );
  }
  return (
    <div className={css.line}>
      <div className={css.grow}>
        <p className={css.name}>{translate("Not signed in")}</p>
        <p className={css.quiet}>{translate("Sign in for Tulvo Edit and its credits. Editing and your own agents need no account.")}</p>
      </div>
      <Button size="sm" onClick={askSignIn}>{translate("Sign in")}</Button>
    </div>
  );
}

function paymentFault(usage: Usage): string {
  const grace = usage.billing?.grace_until;
  return grace
    ? translate("The last payment didn’t go through. Fix the card in Manage plan by {date} to keep the {plan} plan.", {
        date: monthDay(grace),
        plan: usage.plan?.name ?? "",
      })
    : translate("The last payment didn’t go through, so the account is on the Free plan. Fix the card in Manage plan.");
}

function AddedCredits({ usage }: { usage: Usage }): ReactElement | null {
  const packs = usage.packs;
  if (!packs?.on || !(packs.can_buy || usage.extra.left > 0)) return null;
  const expiry = usage.extra.next_expiry ? formats.date(usage.extra.next_expiry, { year: "numeric", month: "long", day: "numeric" }) : "";
  return (
    <div className={css.line}>
      <div className={css.grow}>
        <p className={css.name}>{translate("Added credits")}</p>
        <p className={css.quiet}>
          {usage.extra.left > 0
            ? translate("{n} left, used once this month’s run out. Next to expire: {date}.", { n: formatCredits(usage.extra.left), date: expiry })
            : translate("{credits} for {price}, used once a month’s run out. Kept for a year.", {
                credits: formatCredits(packs.credits),
                price: `$${packs.usd}`,
              })}
        </p>
      </div>
      {packs.can_buy && <Button size="sm" variant="quiet" onClick={openPage("credits")}>{translate("Add credits")}</Button>}
    </div>
  );
}

function CreditsRow({ again, report }: { again: number; report: Report }): ReactElement | null {
  const [usage, setUsage] = useState<Usage | undefined>(undefined);
  const succeeded = useRef(false);
  const asked = useRef(0);
  const read = useCallback(() => {
    const mine = ++asked.current;
    readUsage().then(
      (u) => {
        if (mine !== asked.current) return;
        succeeded.current = true;
        setUsage(u);
        report("credits", "");
      },
      () => {
        // After one reading the last figures stay, silently.
        if (mine === asked.current && !succeeded.current) report("credits", unreachableText());
      },
    );
  }, [report]);
  useEffect(() => {
    read();
  }, [read, again]);
  useEffect(() => {
    const stop = onRefocus(read);
    return () => {
      stop();
      asked.current++;
    };
  }, [read]);
  if (!usage) return null;
  return (
    <>
      <div className={css.line}>
        <div className={css.grow}>
          <p className={css.name}>
            {translate("TulvoX credits")} {usage.plan && <span className={css.tag}>{usage.plan.name}</span>}
          </p>
          {usage.billing?.payment_failed && <Fault text={paymentFault(usage)} />}
          {usage.resets && <p className={css.quiet}>{translate("They come back on {date}.", { date: monthDay(usage.resets, true) })}</p>}
          <p className={css.quiet}>
            {costSentence()}
          </p>
        </div>
        <span className={css.figure}>
          {usage.plan
            ? translate("{left} of {total} left", { left: formatCredits(usage.left), total: formatCredits(usage.plan.credits) })
            : translate("{n} used this month", { n: formatCredits(usage.used) })}
        </span>
        {hasPaidPlan(usage) ? (
          <Button size="sm" variant="quiet" onClick={openPage("billing")}>{translate("Manage plan")}</Button>
        ) : (
          <Button size="sm" variant="quiet" onClick={openPage("pricing")}>{translate("See plans")}</Button>
        )}
      </div>
      <AddedCredits usage={usage} />
    </>
  );
}

function DeviceList({ again, report }: { again: number; report: Report }): ReactElement | null {
  const [devices, setDevices] = useState<Device[]>([]);
  useEffect(() => {
    let live = true;
    listDevices().then(
      (list) => {
        if (!live) return;
        setDevices(list);
        report("devices", "");
      },
      (error) => live && report("devices", errorSentence(error, translate("Could not list them"))),
    );
    return () => {
      live = false;
    };
  }, [again, report]);
  if (devices.length === 0) return null;
  const remove = (id: string) =>
    removeDevice(id).then(() => setDevices((list) => list.filter((d) => d.id !== id)), failed);
  return (
    <ul className={css.devices} aria-label={translate("Devices")}>
      {devices.map((d) => (
        <li key={d.id} className={css.line}>
          <div className={css.grow}>
            <p className={css.name}>
              {deviceName(d)} {d.this && <span className={css.tag}>{translate("This computer")}</span>}
            </p>
            <p className={css.quiet}>{deviceLine(d)}</p>
          </div>
          {!d.this && <Button size="sm" variant="quiet" onClick={() => void remove(d.id)}>{translate("Remove")}</Button>}
        </li>
      ))}
    </ul>
  );
}

function AccountFault({ words, again }: { words: string; again: () => void }): ReactElement {
  return (
    <div className={css.line} role="status">
      <p className={`${css.quiet} ${css.grow}`}>{words}</p>
      <Button size="sm" onClick={again}>{translate("Try again")}</Button>
    </div>
  );
}

function SignedInParts(): ReactElement {
  const [again, setAgain] = useState(0);
  const [reports, setReports] = useState<Record<string, string>>({});
  const report = useCallback<Report>((list, sentence) => {
    setReports((was) => (was[list] === sentence ? was : { ...was, [list]: sentence }));
  }, []);
  const words = [...new Set(Object.values(reports).filter((w) => w !== ""))].join(" ");
  return (
    <>
      {words && <AccountFault words={words} again={() => setAgain((n) => n + 1)} />}
      <CreditsRow again={again} report={report} />
      <DeviceList again={again} report={report} />
    </>
  );
}

export function AccountSection(): ReactElement | null {
  const account = useAccount();
  if (!account || account.state === "off") return null;
  return (
    <SheetSection label={translate("Account")}>
      <div className={css.section}>
        <AccountLine account={account} />
        {account.signed_in && <SignedInParts />}
      </div>
    </SheetSection>
  );
}
