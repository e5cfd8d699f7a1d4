// The tone curve: one channel's points at a time, dragged on a 100 × 100 graph.
import { useEffect, useRef, useState, type PointerEvent, type ReactElement } from "react";
import { translate } from "../i18n/language";
import type { Curves } from "../lib/records";
import { curveValue } from "../preview/grade";
import { followPointer } from "./follow-pointer";
import css from "./colour-tools.module.css";

export type Channel = keyof Curves;
type Point = [number, number];

export const curveChannels: Array<{ id: Channel; label: () => string; colour: string }> = [
  { id: "m", label: () => translate("Master"), colour: "var(--fg)" },
  { id: "r", label: () => translate("Red"), colour: "#ff6a6a" },
  { id: "g", label: () => translate("Green"), colour: "#6adf8a" },
  { id: "b", label: () => translate("Blue"), colour: "#6aa8ff" },
];

const gap = 0.01;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function channelPoints(curves: Curves | undefined, ch: Channel): Point[] {
  const list = curves?.[ch];
  return list && list.length > 0 ? list.map((p) => [p[0], p[1]] as Point) : [[0, 0], [1, 1]];
}

// The point moved to (x, y), kept between its neighbours.
export function movePoint(points: Point[], at: number, x: number, y: number): Point[] {
  const lo = at === 0 ? 0 : points[at - 1][0] + gap;
  const hi = at === points.length - 1 ? 1 : points[at + 1][0] - gap;
  return points.map((p, i) => (i === at ? [clamp(x, lo, hi), clamp(y, 0, 1)] : p));
}

// The list with a new point, sorted, and where the new point went.
export function addPoint(points: Point[], x: number, y: number): { points: Point[]; at: number } {
  const added: Point = [clamp(x, 0, 1), clamp(y, 0, 1)];
  const sorted = [...points, added].sort((a, b) => a[0] - b[0]);
  return { points: sorted, at: sorted.indexOf(added) };
}

export function removePoint(points: Point[], at: number): Point[] {
  return points.length > 2 ? points.filter((_, i) => i !== at) : points;
}

interface ToneCurveProps {
  curves: Curves | undefined;
  onChange: (curves: Curves) => void;
  onDone: () => void;
}

export function ToneCurve({ curves, onChange, onDone }: ToneCurveProps): ReactElement {
  const [channel, setChannel] = useState<Channel>("m");
  const graph = useRef<SVGSVGElement>(null);
  const points = channelPoints(curves, channel);
  const now = useRef({ curves, onChange, onDone });
  now.current = { curves, onChange, onDone };
  const unlisten = useRef<() => void>(undefined);
  useEffect(() => () => unlisten.current?.(), []);
  const colour = curveChannels.find((c) => c.id === channel)!.colour;

  const at = (clientX: number, clientY: number): Point => {
    const box = graph.current!.getBoundingClientRect();
    return [(clientX - box.left) / box.width, 1 - (clientY - box.top) / box.height];
  };
  const write = (list: Point[]) => now.current.onChange({ ...now.current.curves, [channel]: list });

  const drag = (start: Point[], index: number) => {
    let list = start;
    unlisten.current = followPointer(
      (m) => {
        const [x, y] = at(m.clientX, m.clientY);
        list = movePoint(list, index, x, y);
        write(list);
      },
      () => {
        unlisten.current = undefined;
        now.current.onDone();
      },
    );
  };

  const press = (e: PointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || !graph.current) return;
    e.preventDefault();
    const hit = (e.target as Element).getAttribute("data-point");
    if (hit !== null) {
      drag(points, Number(hit));
      return;
    }
    const [x, y] = at(e.clientX, e.clientY);
    const added = addPoint(points, x, y);
    write(added.points);
    drag(added.points, added.at);
  };

  const samples = Array.from({ length: 65 }, (_, i) => {
    const x = i / 64;
    return `${x * 100},${100 - curveValue(points, x) * 100}`;
  }).join(" ");

  return (
    <div className={css.curve}>
      <div className={css.tabs} role="group" aria-label={translate("Tone curve")}>
        {curveChannels.map((c) => (
          <button key={c.id} type="button" className={`${css.tab} ${c.id === channel ? css.tabOn : ""}`} aria-pressed={c.id === channel}
            onClick={() => setChannel(c.id)}>
            {c.label()}
          </button>
        ))}
      </div>
      <svg ref={graph} className={css.graph} viewBox="0 0 100 100" preserveAspectRatio="none" role="img"
        aria-label={translate("Tone curve")} onPointerDown={press}>
        {[25, 50, 75].map((g) => (
          <g key={g} className={css.grid}>
            <line x1={g} y1={0} x2={g} y2={100} />
            <line x1={0} y1={g} x2={100} y2={g} />
          </g>
        ))}
        <polyline points={samples} fill="none" stroke={colour} strokeWidth={1} vectorEffect="non-scaling-stroke" />
        {points.map((p, i) => (
          <circle key={i} data-point={i} cx={p[0] * 100} cy={100 - p[1] * 100} r={2.4} fill={colour}
            onDoubleClick={() => {
              if (points.length > 2) write(removePoint(points, i));
              onDone();
            }} />
        ))}
      </svg>
    </div>
  );
}
