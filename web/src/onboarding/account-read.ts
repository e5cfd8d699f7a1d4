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

const readers = new Set<() => void>();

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
    readers.add(read);
    const stop = listen((event) => {
      if (event.type === "account" && event.account && typeof event.account === "object") setAccount(event.account as AccountView);
      else if (event.type === "back") void read();
    });
    return () => {
      live = false;
      readers.delete(read);
      stop();
    };
  }, []);
  return account;
}

// The account is read again after the sign-in starts, as after every change.
export async function signIn(): Promise<void> {
  await post("account/login", { method: "browser" });
  readers.forEach((read) => read());
}
export async function cancelSignIn(): Promise<void> {
  await post("account/cancel", {}).catch(() => undefined);
  readers.forEach((read) => read());
}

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
