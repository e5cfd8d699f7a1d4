// The little the onboarding needs of the account: whether it is set up and
// signed in, and the pending sign-in; kept fresh by the "account" events.
import { useEffect, useState } from "react";
import { listen } from "../loading/events";
import { get, post } from "../state/requests";
import type { Json } from "../state/store";

export interface AccountView extends Json {
  state?: string;
  configured?: boolean;
  signed_in?: boolean;
  pending?: Json;
}

// Undefined until the first answer; a backend without account routes
// counts as an account that is not configured.
export function useAccount(): AccountView | undefined {
  const [account, setAccount] = useState<AccountView | undefined>(undefined);
  useEffect(() => {
    let live = true;
    const read = () =>
      get<AccountView>("account")
        .then((answer) => live && setAccount(answer ?? {}))
        .catch(() => live && setAccount((old) => old ?? { configured: false }));
    void read();
    const stop = listen((event) => {
      if (event.type === "account" && event.account && typeof event.account === "object") setAccount(event.account as AccountView);
      else if (event.type === "back") void read();
    });
    return () => {
      live = false;
      stop();
    };
  }, []);
  return account;
}

export const signIn = () => post<AccountView>("account/login", { method: "browser" });
export const cancelSignIn = () => post("account/cancel", {}).catch(() => undefined);

// The plan's monthly credits, read only while signed in.
export function useMonthlyCredits(signedIn: boolean): number | undefined {
  const [credits, setCredits] = useState<number | undefined>(undefined);
  useEffect(() => {
    if (!signedIn) return undefined;
    let live = true;
    get<Json>("model/usage")
      .then((answer) => {
        const plan = answer?.plan as Json | undefined;
        if (live && typeof plan?.credits === "number") setCredits(plan.credits);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [signedIn]);
  return credits;
}
