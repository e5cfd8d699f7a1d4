// The round account button of the top bar while signed in, and the sign-out
// question every way of signing out goes through.
import type { ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Menu } from "../kit/menu";
import { Sheet, SheetNote } from "../kit/sheet";
import { openSheet } from "../sheets/sheet-store";
import { askSignOut, endSignOutAsk, signOut, useAccount, useAccountStore } from "./account-store";
import { displayName } from "./account-words";
import { Avatar } from "./avatar";
import css from "./account.module.css";
import { failed } from "./sign-in-screen";

export function AccountMenu(): ReactElement | null {
  const account = useAccount();
  if (!account?.signed_in) return null;
  const user = account.user;
  const trigger = (
    <button type="button" className={css.menuButton} aria-label={translate("Account")}>
      <Avatar user={user} />
    </button>
  );
  return (
    <Menu
      tip={displayName(user)}
      trigger={trigger}
      items={[
        { label: user?.email || displayName(user), disabled: true, select: () => undefined },
        "sep",
        { label: translate("Account settings…"), icon: "settings", select: () => openSheet("app") },
        { label: translate("Sign out"), icon: "x", select: askSignOut },
      ]}
    />
  );
}

export function SignOutSheet(): ReactElement {
  const leaving = useAccountStore((s) => s.leaving);
  const leave = () => {
    endSignOutAsk();
    signOut().catch(failed);
  };
  return (
    <Sheet
      open={leaving}
      close={endSignOutAsk}
      title={translate("Sign out of tulvolabs?")}
      footer={
        <>
          <Button variant="quiet" onClick={endSignOutAsk}>{translate("Cancel")}</Button>
          <Button variant="primary" onClick={leave}>{translate("Sign out")}</Button>
        </>
      }
    >
      <SheetNote text={translate("Tulvo Edit waits until you sign in again. Your projects, editing and your own agents carry on as they are.")} />
    </Sheet>
  );
}
