// The sign-in screen over the whole window, raised by the account store's
// sign-in request.
import { useCallback, useEffect, useRef, useState, type ReactElement } from "react";
import { setOnboardingShown } from "../agents/onboarding-shown";
import { translate } from "../i18n/language";
import { classList, motionDuration } from "../kit/small";
import { cancelSignIn } from "./account-store";
import css from "./account.module.css";
import { SignInScreen } from "./sign-in-screen";

export const fadeMs = 500;

export function SignInOverlay({ close }: { close: () => void }): ReactElement {
  const [leaving, setLeaving] = useState(false);
  const latest = useRef(close);
  latest.current = close;

  useEffect(() => {
    setOnboardingShown(true);
    return () => setOnboardingShown(false);
  }, []);

  const fadeOut = useCallback(() => {
    setLeaving(true);
    setTimeout(() => latest.current(), motionDuration(fadeMs));
  }, []);

  // Leaving cancels a sign-in under way first; a finished one just closes.
  const leave = useCallback(() => {
    cancelSignIn()
      .catch(() => undefined)
      .finally(fadeOut);
  }, [fadeOut]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      leave();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [leave]);

  return (
    <div
      className={classList(css.overlay, leaving && css.fading)}
      style={{ transitionDuration: `${motionDuration(fadeMs)}ms` }}
      role="dialog"
      aria-modal="true"
      aria-label={translate("Sign in to tulvolabs")}
    >
      <SignInScreen alone done={fadeOut} leave={leave} />
    </div>
  );
}
