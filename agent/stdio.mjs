// The ACP connection's messages on standard input and output, one JSON line
// each. The SDK's ndJsonStream puts two web streams and a text coder between
// each message and the pipe; here a message is parsed from the bytes read and
// written as one string.
import { DEFAULT_MAX_MESSAGE_BYTES, MessageTooLargeError, RequestError } from "@agentclientprotocol/sdk";

const newline = 0x0a;

// Lines of bytes as they come in chunks; a line may span many chunks, and is
// refused once it passes maxBytes. UTF-8 never carries a newline byte inside
// a character, so a line cut at one decodes whole.
export function lineSplitter(maxBytes, onLine) {
  let parts = [];
  let held = 0;
  return {
    push(chunk) {
      let start = 0;
      for (let nl; (nl = chunk.indexOf(newline, start)) >= 0; start = nl + 1) {
        if (held + nl - start > maxBytes) throw new MessageTooLargeError(maxBytes);
        if (parts.length) {
          parts.push(chunk.subarray(start, nl));
          onLine(Buffer.concat(parts).toString("utf8"));
          parts = [];
          held = 0;
        } else onLine(chunk.toString("utf8", start, nl));
      }
      if (start < chunk.length) {
        held += chunk.length - start;
        if (held > maxBytes) throw new MessageTooLargeError(maxBytes);
        parts.push(chunk.subarray(start));
      }
    },
    end() {
      if (parts.length) onLine(Buffer.concat(parts).toString("utf8"));
      parts = [];
      held = 0;
    },
  };
}

// A Stream for the SDK's connection over a byte input and output (process
// stdin and stdout). Answers a line that is not JSON with a parse error, as
// ndJsonStream does; every other JSON value goes to the connection, which
// refuses batches and values that are no message itself.
//
// The connection reads through one reader's read() and writes through
// getWriter().write(), releasing the lock after each (the SDK is pinned in
// package.json). Web streams around those calls cost a turn about a tenth of
// its time, so the reader and the writer here are the script's own: messages
// read in order, those read before a failure before it, each written as one
// string, waiting only while the output is full.
export function stdioStream(input, output, maxBytes = DEFAULT_MAX_MESSAGE_BYTES) {
  const send = (message) => output.write(JSON.stringify(message) + "\n");
  const writer = {
    write(message) {
      let flushed;
      if (output.write(JSON.stringify(message) + "\n", () => flushed?.())) return Promise.resolve();
      return new Promise((resolve) => (flushed = resolve));
    },
    releaseLock() {},
  };

  const queue = [];
  let waiting = null;
  let ended = false;
  let failed = null;
  const settle = () => {
    if (!waiting) return;
    const w = waiting;
    if (queue.length) w.resolve({ value: queue.shift(), done: false });
    else if (failed) w.reject(failed);
    else if (ended) w.resolve({ value: undefined, done: true });
    else return;
    waiting = null;
  };
  const stop = (err) => {
    if (ended) return;
    ended = true;
    failed = err || null;
    input.destroy();
    settle();
  };
  const lines = lineSplitter(maxBytes, (line) => {
    const text = line.trim();
    if (!text) return;
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      send({ jsonrpc: "2.0", id: null, error: RequestError.parseError().toErrorResponse() });
      return;
    }
    queue.push(message);
    settle();
  });
  input.on("data", (chunk) => {
    try {
      lines.push(chunk);
    } catch (e) {
      stop(e);
    }
  });
  input.on("end", () => {
    lines.end();
    stop();
  });
  input.on("error", stop);
  const reader = {
    read() {
      return new Promise((resolve, reject) => {
        waiting = { resolve, reject };
        settle();
      });
    },
    releaseLock() {},
    cancel() {
      stop();
      return Promise.resolve();
    },
  };
  return { readable: { getReader: () => reader }, writable: { getWriter: () => writer } };
}
