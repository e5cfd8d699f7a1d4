// The editor's side of ACP as the backend speaks it: JSON lines written and
// read, nothing more. onMessage gets every request and notification of the
// agent and gives the result to answer a request with.
export function acpLines(child, onMessage = () => ({})) {
  const waits = new Map();
  let next = 0;
  let pending = "";
  const write = (m) => child.stdin.write(JSON.stringify({ jsonrpc: "2.0", ...m }) + "\n");
  child.stdout.on("data", (d) => {
    pending += d;
    for (let nl; (nl = pending.indexOf("\n")) >= 0; pending = pending.slice(nl + 1)) {
      const m = JSON.parse(pending.slice(0, nl));
      if (m.method !== undefined) {
        const result = onMessage(m);
        if (m.id !== undefined) write({ id: m.id, result });
      } else if (waits.has(m.id)) {
        waits.get(m.id)(m);
        waits.delete(m.id);
      }
    }
  });
  return (method, params) =>
    new Promise((resolve) => {
      const id = ++next;
      waits.set(id, resolve);
      write({ id, method, params });
    });
}
