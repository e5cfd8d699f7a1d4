// One track's header: the destination switch, its name, lock, show or mute
// and solo, and a context menu for adding, panning and removing tracks.
import { memo, useState, type ReactElement } from "react";
import { addTrack, removeTrack, setTrack } from "../edits/track-edits";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { IconButton, withTip } from "../kit/controls";
import { Menu, type MenuItem } from "../kit/menu";
import { classList } from "../kit/small";
import type { Track } from "../lib/records";
import { setView } from "../view/view";
import { rowHeight } from "./layout";
import css from "./timeline.module.css";

export const panLeft = (pan: number | undefined) => Math.max(-1, (pan ?? 0) - 0.25);
export const panRight = (pan: number | undefined) => Math.min(1, (pan ?? 0) + 0.25);

export function headerMenu(track: Track, lastOfKind: boolean): MenuItem[] {
  const audio = track.kind === "audio";
  const pan = track.pan ?? 0;
  const items: MenuItem[] = [
    { label: translate("Add a video track"), icon: "plus", select: () => void addTrack("video") },
    { label: translate("Add an audio track"), icon: "plus", select: () => void addTrack("audio") },
    "sep",
    { label: track.lock ? translate("Unlock") : translate("Lock"), icon: "lock", select: () => void setTrack(track.id, { lock: !track.lock }) },
  ];
  if (audio) {
    items.push(
      { label: translate("Pan left"), icon: "sliders", select: () => void setTrack(track.id, { pan: panLeft(track.pan) }) },
      { label: translate("Pan right"), icon: "sliders", select: () => void setTrack(track.id, { pan: panRight(track.pan) }) },
      { label: translate("Pan center"), icon: "sliders", disabled: pan === 0, select: () => void setTrack(track.id, { pan: 0 }) },
    );
  }
  items.push({
    label: translate("Remove {id}", { id: track.id }),
    icon: "trash",
    disabled: lastOfKind || Boolean(track.lock),
    select: () => void removeTrack(track.id),
  });
  return items;
}

function TrackHeaderBody({ track, target }: { track: Track; target: boolean }): ReactElement {
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const lastOfKind = useApp((s) => (s.tl?.tracks.filter((t) => t.kind === track.kind).length ?? 0) < 2);
  const audio = track.kind === "audio";
  const destination = withTip(
    <button
      type="button"
      className={css.destination}
      aria-pressed={target}
      onClick={() => setView(audio ? { a: target ? null : track.id } : { v: target ? null : track.id })}
    >
      {audio ? "A" : "V"}
    </button>,
    { tip: target ? translate("Where source picture and sound go") : translate("Make this the destination"), side: "right" },
  );
  return (
    <div
      className={classList(css.header, audio && css.audioHeader)}
      style={{ height: rowHeight(track.kind) }}
      data-track={track.id}
      onContextMenu={(e) => {
        e.preventDefault();
        setMenuAt({ x: e.clientX, y: e.clientY });
      }}
    >
      {destination}
      <span className={css.trackName}>{track.name}</span>
      <span className={css.headerButtons}>
        <IconButton
          icon={track.lock ? "lock" : "lock-open"}
          tip={track.lock ? translate("Unlock the track") : translate("Lock the track")}
          pressed={Boolean(track.lock)}
          onClick={() => void setTrack(track.id, { lock: !track.lock })}
        />
        {audio ? (
          <>
            <IconButton
              icon={track.mute ? "volume-off" : "volume"}
              tip={track.mute ? translate("Unmute") : translate("Mute")}
              pressed={Boolean(track.mute)}
              onClick={() => void setTrack(track.id, { mute: !track.mute })}
            />
            <IconButton
              icon="audio"
              text="S"
              tip={track.solo ? translate("Stop soloing") : translate("Solo")}
              pressed={Boolean(track.solo)}
              onClick={() => void setTrack(track.id, { solo: !track.solo })}
            />
          </>
        ) : (
          <IconButton
            icon={track.off ? "eye-off" : "eye"}
            tip={track.off ? translate("Show the track") : translate("Hide the track")}
            pressed={Boolean(track.off)}
            onClick={() => void setTrack(track.id, { off: !track.off })}
          />
        )}
      </span>
      {menuAt && <Menu items={headerMenu(track, lastOfKind)} at={menuAt} open close={() => setMenuAt(null)} />}
    </div>
  );
}

export const TrackHeader = memo(TrackHeaderBody);
