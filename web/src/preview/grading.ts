// The compositor's colour state: the curve table and LUT last uploaded, the
// LUTs and colour tables fetched so far, and the uniforms a pass reads them by.
import type { Grade } from "../lib/records";
import { gradeMatrix } from "../lib/timeline";
import {
  TableFetcher, colourAddress, domainTop, lutAddress, readLut, type ColourTable, type LutData,
} from "./colour-tables";
import { curveSamples, curveTable, hasWheels } from "./grade";
import type { Uniforms } from "./program";

export const units = { curve: 2, lut: 3, idt: 4, view: 5, nodeCurve: 6 } as const;

// The tables a grade reads in a run's pass, each from a texture of its own.
export interface GradeTables {
  curve?: WebGLTexture;
  lut?: { tex: WebGLTexture; n: number; mix: number };
}

// Table textures kept for runs, more than a run can bind, the least recently used dropped first.
const keptTables = 16;

export interface GradingOwner {
  // A table arrived: draw again.
  ready(): void;
  // A table could not be had; `what` names it for the artist.
  fault(what: { lut: string } | { colour: string }, error: unknown): void;
}

// The grade's matrix in column order: the 3 × 3 part, then the offsets as the fourth column.
export function gradeColumns(grade: Grade): number[] {
  const m = gradeMatrix(grade);
  return [m[0][0], m[1][0], m[2][0], 0, m[0][1], m[1][1], m[2][1], 0, m[0][2], m[1][2], m[2][2], 0, m[0][3], m[1][3], m[2][3], 1];
}

function texture3d(gl: WebGL2RenderingContext): WebGLTexture {
  const t = gl.createTexture();
  if (!t) throw new Error("texture");
  gl.bindTexture(gl.TEXTURE_3D, t);
  gl.texParameteri(gl.TEXTURE_3D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_3D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  for (const wrap of [gl.TEXTURE_WRAP_S, gl.TEXTURE_WRAP_T, gl.TEXTURE_WRAP_R]) gl.texParameteri(gl.TEXTURE_3D, wrap, gl.CLAMP_TO_EDGE);
  return t;
}

export class Grading {
  readonly curveTex: WebGLTexture;
  readonly lut3d: WebGLTexture;
  curveKey = "";
  lutNow = "";
  // The colour query of the layer being drawn, and the display view.
  inputNow = "";
  view = "";
  readonly luts: TableFetcher<LutData>;
  readonly colourTabs: TableFetcher<ColourTable>;
  private readonly curveTexs = new Map<string, WebGLTexture>();
  private readonly lutTexs = new Map<string, { data: LutData; tex: WebGLTexture }>();

  constructor(private readonly gl: WebGL2RenderingContext, curveTex: WebGLTexture, owner: GradingOwner) {
    this.curveTex = curveTex;
    this.lut3d = texture3d(gl);
    this.luts = new TableFetcher({
      address: lutAddress,
      read: readLut,
      arrived: () => {
        this.lutNow = "";
        owner.ready();
      },
      failed: (lut, error) => owner.fault({ lut }, error),
    });
    this.colourTabs = new TableFetcher({
      address: colourAddress,
      read: (response) => this.readColour(response),
      arrived: () => owner.ready(),
      failed: (colour, error) => owner.fault({ colour }, error),
    });
  }

  lutOf(name: string): LutData | undefined {
    return this.luts.get(name);
  }

  colourOf(query: string): ColourTable | undefined {
    return this.colourTabs.get(query);
  }

  askAgain(): void {
    this.luts.askAgain();
    this.colourTabs.askAgain();
  }

  // Tables go up as they are, not premultiplied (3D uploads refuse it).
  private upload(put: () => void): void {
    const gl = this.gl;
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    put();
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
  }

  // Curve tables and LUTs go up as 10 bits a channel when their values lie
  // in 0..1, which SwiftShader filters about a third quicker than half
  // floats, else as half floats; every pass reads them alike.
  private putCurve(table: Float32Array): void {
    const gl = this.gl;
    const tenBits = packed(table, 4);
    this.upload(() => tenBits
      ? gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB10_A2, curveSamples, 1, 0, gl.RGBA, gl.UNSIGNED_INT_2_10_10_10_REV, tenBits)
      : gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA16F, curveSamples, 1, 0, gl.RGBA, gl.FLOAT, table));
  }

  private putLut(lut: LutData): void {
    const gl = this.gl;
    const tenBits = packed(lut.data, 3);
    this.upload(() => tenBits
      ? gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGB10_A2, lut.n, lut.n, lut.n, 0, gl.RGBA, gl.UNSIGNED_INT_2_10_10_10_REV, tenBits)
      : gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGB16F, lut.n, lut.n, lut.n, 0, gl.RGB, gl.FLOAT, lut.data));
  }

  private async readColour(response: Response): Promise<ColourTable> {
    const gl = this.gl;
    const { n, data } = await readLut(response);
    gl.activeTexture(gl.TEXTURE0 + units.idt);
    const tex = texture3d(gl);
    this.upload(() => gl.texImage3D(gl.TEXTURE_3D, 0, gl.RGB16F, n, n, n, 0, gl.RGB, gl.FLOAT, data));
    gl.activeTexture(gl.TEXTURE0);
    return { n, top: domainTop(response.headers.get("X-Domain")), tex };
  }

  // The grade's curve table and LUT as far as they are had, for a run's pass.
  tablesOf(grade: Grade): GradeTables {
    const gl = this.gl;
    const out: GradeTables = {};
    const key = grade.curves ? JSON.stringify(grade.curves) : "";
    let curve = key ? this.curveTexs.get(key) : undefined;
    if (key && !curve) {
      const table = curveTable(grade);
      if (table) {
        curve = gl.createTexture()!;
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, curve);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        this.putCurve(table);
      }
    }
    if (curve) out.curve = kept(gl, this.curveTexs, key, curve, (t) => t);
    const lut = grade.lut ? this.lutOf(grade.lut) : undefined;
    if (grade.lut && lut) {
      let held = this.lutTexs.get(grade.lut);
      if (!held || held.data !== lut) {
        gl.activeTexture(gl.TEXTURE0);
        const tex = held?.tex ?? texture3d(gl);
        gl.bindTexture(gl.TEXTURE_3D, tex);
        this.putLut(lut);
        held = { data: lut, tex };
      }
      const tex = kept(gl, this.lutTexs, grade.lut, held, (h) => h.tex).tex;
      out.lut = { tex, n: lut.n, mix: (grade.lut_mix ?? 0) > 0 ? grade.lut_mix! : 1 };
    }
    return out;
  }

  setGrade(u: Uniforms, grade: Grade | undefined, curveUnit: number = units.curve): void {
    const gl = this.gl;
    gl.uniform1i(u("u_curve"), curveUnit);
    gl.uniform1i(u("u_lut"), units.lut);
    gl.uniform1i(u("u_graded"), grade ? 1 : 0);
    if (!grade) return;
    gl.uniformMatrix4fv(u("u_grade"), false, gradeColumns(grade));
    const wheeled = hasWheels(grade);
    gl.uniform1i(u("u_wheeled"), wheeled ? 1 : 0);
    if (wheeled) {
      gl.uniform3fv(u("u_lift"), grade.lift ?? [0, 0, 0]);
      gl.uniform3fv(u("u_gamma"), grade.gamma ?? [0, 0, 0]);
      gl.uniform3fv(u("u_gain"), grade.gain ?? [0, 0, 0]);
    }
    this.setCurves(u, grade, curveUnit);
    this.setLut(u, grade);
    gl.activeTexture(gl.TEXTURE0);
  }

  private setCurves(u: Uniforms, grade: Grade, unit: number): void {
    const gl = this.gl;
    const key = grade.curves ? JSON.stringify(grade.curves) : "";
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, this.curveTex);
    if (key && key !== this.curveKey) {
      const table = curveTable(grade);
      if (table) {
        this.putCurve(table);
        this.curveKey = key;
      }
    }
    gl.uniform1i(u("u_curved"), key !== "" && this.curveKey === key ? 1 : 0);
  }

  private setLut(u: Uniforms, grade: Grade): void {
    const gl = this.gl;
    gl.uniform1i(u("u_luted"), 0);
    if (!grade.lut) return;
    gl.activeTexture(gl.TEXTURE0 + units.lut);
    gl.bindTexture(gl.TEXTURE_3D, this.lut3d);
    const lut = this.lutOf(grade.lut);
    if (!lut) return;
    if (this.lutNow !== grade.lut) {
      this.putLut(lut);
      this.lutNow = grade.lut;
    }
    gl.uniform1i(u("u_luted"), 1);
    gl.uniform1f(u("u_lutn"), lut.n);
    gl.uniform1f(u("u_lutmix"), (grade.lut_mix ?? 0) > 0 ? grade.lut_mix! : 1);
  }

  // Uniforms u_<name>ed, u_<name>, u_<name>n and u_<name>top; whether the table is in use.
  setColour(u: Uniforms, name: string, unit: number, query: string): boolean {
    const gl = this.gl;
    const table = query ? this.colourOf(query) : undefined;
    gl.uniform1i(u(`u_${name}ed`), table ? 1 : 0);
    gl.uniform1i(u(`u_${name}`), unit);
    if (!table) return false;
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_3D, table.tex);
    gl.activeTexture(gl.TEXTURE0);
    gl.uniform1f(u(`u_${name}n`), table.n);
    gl.uniform1f(u(`u_${name}top`), table.top);
    return true;
  }
}

// `value` as the most recently used of `held`, whose oldest past the limit go.
function kept<T>(gl: WebGL2RenderingContext, held: Map<string, T>, key: string, value: T, tex: (v: T) => WebGLTexture): T {
  held.delete(key);
  held.set(key, value);
  for (const [old, v] of held) {
    if (held.size <= keptTables) break;
    gl.deleteTexture(tex(v));
    held.delete(old);
  }
  return value;
}

// Colours of `stride` values each as 10-bit RGB; none when a value leaves 0..1.
function packed(data: ArrayLike<number>, stride: number): Uint32Array | undefined {
  const out = new Uint32Array(data.length / stride);
  for (let i = 0; i < out.length; i++) {
    let texel = 3 << 30;
    for (let k = 0; k < 3; k++) {
      const v = data[i * stride + k];
      if (!(v >= 0 && v <= 1)) return undefined;
      texel |= Math.round(v * 1023) << (k * 10);
    }
    out[i] = texel >>> 0;
  }
  return out;
}
