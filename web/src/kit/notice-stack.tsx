// The notice stack: centred at the bottom, newest in front.
import type { CSSProperties, ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button, Icon, IconButton } from "./controls";
import { dismiss, useNotices } from "./notices";

export function NoticeStack({ room = 0 }: { room?: number }): ReactElement {
  const notices = useNotices();
  return (
    <div className="notices" style={{ ["--notice-room" as string]: `${room}px` } as CSSProperties}>
      {notices.map((n, depth) => (
        <div
          key={n.id}
          className="notice"
          role={n.data.bad ? "alert" : "status"}
          data-bad={n.data.bad ? "" : undefined}
          style={{ ["--depth" as string]: depth, zIndex: notices.length - depth } as CSSProperties}
        >
          {n.data.bad && <Icon name="circle-alert" />}
          <div className="notice-text">
            <div className="notice-title">{n.title}</div>
            {n.description && <div className="notice-line">{n.description}</div>}
          </div>
          {n.action && (
            <Button size="sm" onClick={() => { dismiss(n.id); n.action!.run(); }}>
              {n.action.label}
            </Button>
          )}
          {n.data.later && (
            <Button size="sm" variant="quiet" onClick={() => dismiss(n.id)}>
              {n.data.later}
            </Button>
          )}
          {n.data.bad && <IconButton icon="x" label={translate("Close")} onClick={() => dismiss(n.id)} />}
        </div>
      ))}
    </div>
  );
}
