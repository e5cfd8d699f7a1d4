// Sign-in with a code, the account menu and signing out, in chromium
// against the real backend, whose identity service and cloud are a local
// stand-in: device authorisation, the token exchange with an RS256 access
// token, the key set, and the devices of the account.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { generateKeyPairSync, sign } from "node:crypto";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { backend, browser, startSuite, until } from "./backend";

const client = "client_browser";
const { privateKey, publicKey } = generateKeyPairSync("rsa", { modulusLength: 2048 });
const jwk = publicKey.export({ format: "jwk" }) as { n: string; e: string };
const b64 = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");

let service: Server;
let base = "";
let polls = 0;
const asked: string[] = [];

// An access token as the identity service signs it.
function accessToken(): string {
  const head = b64({ alg: "RS256", kid: "k1", typ: "JWT" });
  const claims = b64({ sub: "user_1", sid: "sid_1", iss: base, aud: client, exp: Math.floor(Date.now() / 1000) + 3600 });
  return `${head}.${claims}.${sign("sha256", Buffer.from(`${head}.${claims}`), privateKey).toString("base64url")}`;
}

beforeAll(async () => {
  service = createServer((req, res) => {
    let text = "";
    req.on("data", (chunk) => (text += chunk));
    req.on("end", () => {
      const path = req.url ?? "";
      asked.push(`${req.method} ${path}`);
      const answer = (status: number, body: unknown) => res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(body));
      // The token exchanges are forms; the cloud's bodies are JSON.
      const body: Record<string, string> = text.startsWith("{") ? JSON.parse(text) : Object.fromEntries(new URLSearchParams(text));
      if (path === `/sso/jwks/${client}`) return answer(200, { keys: [{ kid: "k1", kty: "RSA", n: jwk.n, e: jwk.e }] });
      if (path === "/user_management/authorize/device")
        return answer(200, {
          device_code: "dev_1",
          user_code: "WXYZ-2345",
          verification_uri: `${base}/device`,
          verification_uri_complete: `${base}/device?c=WXYZ-2345`,
          expires_in: 300,
          interval: 1,
        });
      if (path === "/user_management/authenticate") {
        // The person types the code on another device while the editor polls.
        if (body.grant_type === "urn:ietf:params:oauth:grant-type:device_code" && ++polls < 3) return answer(400, { error: "authorization_pending" });
        return answer(200, {
          access_token: accessToken(),
          refresh_token: "refresh_1",
          user: { id: "user_1", email: "ada@example.com", first_name: "Ada", last_name: "Lovelace" },
        });
      }
      if (path.startsWith("/api/account/devices")) return answer(200, req.method === "GET" ? { devices: [] } : {});
      answer(404, { error: "not here" });
    });
  });
  await new Promise<void>((done) => service.listen(0, "127.0.0.1", done));
  base = `http://127.0.0.1:${(service.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((done) => service.close(() => done())));

startSuite("pro", { args: () => ["-workos-client", client, "-workos-url", base, "-cloud-url", base] });

describe("the account in the page", () => {
  test("a code sign-in with its QR code, the account menu, and the sign-out question", async () => {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/?token=${backend.token}`);
    await page.getByRole("region", { name: "Projects" }).waitFor();
    const top = page.locator('[data-block="top"]');
    await top.getByRole("button", { name: "Settings" }).click();
    const settings = page.getByRole("dialog", { name: "Settings" });
    await settings.getByText("Not signed in").waitFor();
    await settings.getByRole("button", { name: "Sign in", exact: true }).click();

    await page.getByRole("button", { name: "Sign in with a code" }).click();
    await page.getByText("WXYZ-2345").first().waitFor();
    await page.getByRole("img", { name: "A code to scan with your phone’s camera" }).waitFor();
    await page.getByText(`${base.replace("http://", "")}/code`).first().waitFor();

    // The stand-in lets the third poll through.
    const account = await until(() => backend.api("GET", "/api/account"), (a) => a.state !== "waiting", "the sign-in", 30_000);
    expect(account.state, JSON.stringify({ account, asked })).toBe("signed_in");
    expect(account.user.email).toBe("ada@example.com");
    expect(asked).toContain(`GET /sso/jwks/${client}`);

    const menuButton = top.getByRole("button", { name: "Account" });
    await menuButton.click();
    await page.getByRole("menuitem", { name: "Sign out" }).click();
    const question = page.getByRole("dialog", { name: "Sign out of tulvolabs?" });
    await question.getByRole("button", { name: "Cancel" }).click();
    await question.waitFor({ state: "detached" });
    expect((await backend.api("GET", "/api/account")).state).toBe("signed_in");

    await menuButton.click();
    await page.getByRole("menuitem", { name: "Sign out" }).click();
    await question.getByRole("button", { name: "Sign out" }).click();
    await until(() => backend.api("GET", "/api/account"), (a) => a.state === "signed_out", "the sign-out");
    await menuButton.waitFor({ state: "detached" });
    await context.close();
  });
});
