// Compiling and linking one of the compositor's programs, with its uniform
// locations looked up once per name.
import { vertexShader } from "./shaders";

export type Uniforms = (name: string) => WebGLUniformLocation | null;

export interface Program {
  program: WebGLProgram;
  u: Uniforms;
}

function compile(gl: WebGL2RenderingContext, kind: number, text: string): WebGLShader {
  const shader = gl.createShader(kind);
  if (!shader) throw new Error("shader");
  gl.shaderSource(shader, text);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    const log = gl.getShaderInfoLog(shader);
    gl.deleteShader(shader);
    throw new Error(log || "shader");
  }
  return shader;
}

export function makeProgram(gl: WebGL2RenderingContext, fragment: string): Program {
  const vs = compile(gl, gl.VERTEX_SHADER, vertexShader);
  const fs = compile(gl, gl.FRAGMENT_SHADER, fragment);
  const program = gl.createProgram();
  if (!program) throw new Error("program");
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  gl.bindAttribLocation(program, 0, "p");
  gl.linkProgram(program);
  gl.deleteShader(vs);
  gl.deleteShader(fs);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    const log = gl.getProgramInfoLog(program);
    gl.deleteProgram(program);
    throw new Error(log || "program");
  }
  const cache = new Map<string, WebGLUniformLocation | null>();
  const u: Uniforms = (name) => {
    if (!cache.has(name)) cache.set(name, gl.getUniformLocation(program, name));
    return cache.get(name) ?? null;
  };
  return { program, u };
}

// Programs made at their first use, each once: a frame waits only for the
// compiles of what it draws with.
export function madeOnUse<K extends string>(make: Record<K, () => Program>): Record<K, Program> {
  const made = {} as Record<K, Program>;
  for (const key of Object.keys(make) as K[]) {
    Object.defineProperty(made, key, {
      configurable: true,
      enumerable: true,
      get: () => {
        const program = make[key]();
        Object.defineProperty(made, key, { value: program, enumerable: true });
        return program;
      },
    });
  }
  return made;
}
