// The house agent's credits in the chat: the badge in its header and the
// notice under the transcript before a turn would run out.
import type { ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button, withTip } from "../kit/controls";
import { attempt } from "./sign-in-screen";
import { openAccountPage, type AccountPage } from "./account-store";
import { canAddCredits, creditsLeft, formatCredits, shortOfCredits, type Guess, type Usage } from "./credits";
import css from "./account.module.css";
import { useSharedUsage, useUsage } from "./usage-watch";

const open = (page: AccountPage) => attempt(() => openAccountPage(page))();

export function CreditsBadge(): ReactElement | null {
  const usage = useSharedUsage();
  if (!usage?.plan) return null;
  if (usage.billing?.payment_failed) {
    return (
      <Button
        size="sm"
        variant="quiet"
        className={css.payFailed}
        tip={translate("The last payment didn’t go through. Fix the card in Manage plan.")}
        onClick={() => open("billing")}
      >
        {translate("Payment failed")}
      </Button>
    );
  }
  const n = formatCredits(creditsLeft(usage));
  const tip =
    usage.extra.left > 0
      ? translate("{month} left this month on the {plan} plan, and {added} you added", {
          month: formatCredits(usage.left),
          plan: usage.plan.name,
          added: formatCredits(usage.extra.left),
        })
      : translate("TulvoX credits left this month, of {credits} on the {plan} plan", {
          credits: formatCredits(usage.plan.credits),
          plan: usage.plan.name,
        });
  return withTip(
    <span className={css.badge} role="status" aria-label={translate("{n} TulvoX credits left", { n })}>
      <span className={css.long}>{translate("{n} credits left", { n })}</span>
      <span className={css.short}>{translate("{n} left", { n })}</span>
    </span>,
    { tip },
  );
}

// "Add credits" when packs can be bought, else "See plans" when a bigger
// plan exists, read from a fresh usage record.
export function CreditActions({ usage, canAdd }: { usage?: Usage; canAdd?: boolean }): ReactElement | null {
  const fresh = useUsage();
  const adds = canAdd ?? (usage ? canAddCredits(usage) : false);
  if (adds) {
    return (
      <Button size="sm" variant="quiet" onClick={() => open("credits")}>
        {translate("Add credits")}
      </Button>
    );
  }
  const current = fresh?.plan?.credits ?? usage?.plan?.credits ?? 0;
  if (!fresh?.plans.some((p) => p.credits > current)) return null;
  return (
    <Button size="sm" variant="quiet" onClick={() => open("pricing")}>
      {translate("See plans")}
    </Button>
  );
}

export function OutOfCredits({ guess }: { guess?: Guess }): ReactElement | null {
  const usage = useSharedUsage();
  const text = usage && shortOfCredits(usage, guess);
  if (!usage || !text) return null;
  return (
    <div className={css.outOfCredits} role="status">
      <p>{text}</p>
      <CreditActions usage={usage} />
    </div>
  );
}
