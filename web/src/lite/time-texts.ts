// The Lite page's time texts: whole seconds as minutes and seconds. A
// missing or zero rate counts as 1.
import { minutesSeconds } from "../media/source-info";

const perSecond = (fps: number | undefined) => fps || 1;

export const durationText = (frames: number, fps: number | undefined) => minutesSeconds(Math.round(frames / perSecond(fps)));

export const lengthText = (frames: number, fps: number | undefined) => minutesSeconds(Math.max(1, Math.round(frames / perSecond(fps))));
