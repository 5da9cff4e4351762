// End to end: the real program against the stand-in services. The page's
// fetch and the program's libcurl client both reach the stand-in over the
// authority made for this run, and both refuse an unrelated self-signed
// server on loopback that the page's policy would otherwise allow; the page
// also opens a cloud speech session and its socket.
// Usage: node services.e2e.mjs <tovrelin-e2e> <WebKitWebDriver> <stand-in client.js>
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { createServer as createHttpsServer } from "node:https";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { removeAfterQuit } from "./webdriver.mjs";

const [program, driverPath, standinClient] = process.argv.slice(2);
const { Standin } = await import(pathToFileURL(standinClient).href);
const base = mkdtempSync(join(tmpdir(), "tovrelin-services-e2e-"));
const failures = [];
let driver = null;
let driverUrl = "";

async function waitFor(what, probe, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

async function request(method, path, body, timeoutMs = 60000) {
  const response = await fetch(driverUrl + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Runs `body` (which may await) in the page; resolves with its value.
function inPage(session, body, ...args) {
  const script = `const done = arguments[arguments.length - 1];
    (async (...a) => { ${body} })(...Array.from(arguments).slice(0, -1))
      .then((value) => done({ ok: true, value }), (e) => done({ ok: false, code: e && e.code, message: String(e && e.message || e) }));`;
  return request("POST", `/session/${session}/execute/async`, { script, args });
}

async function check(name, body) {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`not ok - ${name}\n  ${error.stack ?? error}`);
  }
}

function expect(condition, what) {
  if (!condition) throw new Error(what);
}

// An HTTPS server with a certificate nobody issued, counting what reaches it.
async function selfSignedServer() {
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", join(base, "other.key"),
    "-out", join(base, "other.pem"), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
  const seen = { handshakesRefused: 0, requests: 0 };
  const server = createHttpsServer({ key: readFileSync(join(base, "other.key")), cert: readFileSync(join(base, "other.pem")) }, (req, res) => {
    seen.requests += 1;
    res.writeHead(200, { "content-type": "application/json", "access-control-allow-origin": "*" });
    res.end(JSON.stringify({ supabase_url: "https://impostor.example", supabase_anon_key: "x" }));
  });
  server.on("tlsClientError", () => (seen.handshakesRefused += 1));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, seen, origin: `https://127.0.0.1:${server.address().port}` };
}

const user = { email: "e2e@tovrelin.test", password: "end to end" };
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`] });
const other = await selfSignedServer();
// The unrelated server stands where the authentication service would be, so
// the page's policy allows it and only the certificate can refuse it.
const env = {
  ...process.env,
  ...standin.programEnvironment(),
  TOVRELIN_DEV_AUTH_ORIGIN: other.origin,
  TOVRELIN_AUTOMATION: "1",
  TOVRELIN_TEST_INSTANCE: `services${process.pid}`,
  XDG_DATA_HOME: join(base, "data"),
  XDG_CONFIG_HOME: join(base, "config"),
  XDG_CACHE_HOME: join(base, "cache"),
};

try {
  const port = await freePort();
  driverUrl = `http://127.0.0.1:${port}`;
  driver = spawn(driverPath, [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
  await waitFor("the WebDriver server", async () => (await request("GET", "/status")).ready);
  const { sessionId } = await request("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: [] } } } }, 120000);
  await waitFor("the page side of the shell", async () => {
    const state = await request("POST", `/session/${sessionId}/execute/sync`, { script: "return typeof window.__tovrelinShell === 'object' && document.readyState === 'complete';", args: [] });
    return state;
  });

  await check("the page fetches /api/config from the stand-in over the run's authority", async () => {
    const answer = await inPage(sessionId, "const r = await fetch(a[0] + '/api/config'); return { status: r.status, body: await r.json() };", standin.info.service_origin);
    expect(answer.ok, `fetch failed: ${answer.message}`);
    expect(answer.value.status === 200 && answer.value.body.supabase_url === standin.info.auth_origin, JSON.stringify(answer.value));
    const logged = (await standin.requests()).filter((r) => r.path === "/api/config" && r.method === "GET");
    expect(logged.some((r) => r.headers.origin === "tovrelin://localhost"), `logged: ${JSON.stringify(logged.map((r) => r.headers))}`);
  });

  await check("the program's HTTP client fetches /api/config over the run's authority", async () => {
    const since = (await standin.requests()).at(-1)?.seq ?? 0;
    const answer = await inPage(sessionId, "return window.__tovrelinShell.invoke('plugin:test|http_get', { url: a[0] + '/api/config' });", standin.info.service_origin);
    expect(answer.ok, `http_get failed: ${answer.message}`);
    expect(answer.value.status === 200 && JSON.parse(answer.value.body).supabase_anon_key === standin.info.anon_key, JSON.stringify(answer.value));
    const logged = await standin.requests(since);
    expect(logged.some((r) => r.path === "/api/config" && /^Tovrelin\//.test(r.headers["user-agent"] ?? "")), `logged: ${JSON.stringify(logged)}`);
  });

  await check("both refuse a self-signed loopback server that the policy allows", async () => {
    const page = await inPage(sessionId, "const r = await fetch(a[0] + '/api/config'); return r.status;", other.origin);
    expect(!page.ok, `the page reached the self-signed server: ${JSON.stringify(page)}`);
    const native = await inPage(sessionId, "return window.__tovrelinShell.invoke('plugin:test|http_get', { url: a[0] + '/api/config' });", other.origin);
    expect(!native.ok && /certificate|SSL/i.test(native.message), `the HTTP client reached the self-signed server: ${JSON.stringify(native)}`);
    expect(other.seen.requests === 0, `${other.seen.requests} requests reached the self-signed server`);
    expect(other.seen.handshakesRefused >= 2, `${other.seen.handshakesRefused} refused handshakes`);
  });

  await check("the page opens a cloud speech session and its socket over the run's authority", async () => {
    const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
      body: JSON.stringify(user),
    });
    const { access_token: token } = JSON.parse(signIn.body.toString());
    const answer = await inPage(
      sessionId,
      `const r = await fetch(a[0] + "/api/transcription-session", {
         method: "POST",
         headers: { "Content-Type": "application/json", Authorization: "Bearer " + a[1], "Idempotency-Key": crypto.randomUUID() },
         body: JSON.stringify({ processing_consent: true, processing_mode: "ephemeral" }),
       });
       const s = await r.json();
       return await new Promise((resolve, reject) => {
         const socket = new WebSocket(s.websocket_url, ["realtime", "openai-insecure-api-key." + s.client_secret]);
         socket.onmessage = (event) => { socket.close(); resolve(JSON.parse(event.data).type); };
         socket.onerror = () => reject(new Error("the socket failed"));
         setTimeout(() => reject(new Error("no frame in 30 s")), 30000);
       });`,
      standin.info.service_origin,
      token,
    );
    expect(answer.ok && answer.value === "transcription_session.created", JSON.stringify(answer));
  });

  await request("DELETE", `/session/${sessionId}`).catch(() => undefined);
} catch (error) {
  failures.push("set-up");
  console.log(`not ok - set-up\n  ${error.stack ?? error}`);
} finally {
  driver?.kill();
  other.server.close();
  await standin.stop();
  await removeAfterQuit(base, env.TOVRELIN_TEST_INSTANCE);
}
console.log(failures.length === 0 ? "# all passed" : `# failed: ${failures.join(", ")}`);
process.exit(failures.length === 0 ? 0 : 1);
