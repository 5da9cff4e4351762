// The launcher that tests use: starts a stand-in as a child process that ends
// with its parent, reads the origins it chose, and drives the test controls.
//
//   const standin = await Standin.start({ args: ["--user", "a@b.test:secret"] });
//   standin.info.service_origin             // https://127.0.0.1:<port>
//   await standin.force({ path: "/api/config", status: 500 });
//   (await standin.requests()).map((r) => r.path)
//   await standin.stop();
import { spawn, type ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { request as httpsRequest, type RequestOptions } from "node:https";
import { fileURLToPath } from "node:url";
import type { ForcedAnswer, LoggedRequest, Seed, SentLink } from "./state.js";

export interface StandinInfo {
  service_origin: string;
  auth_origin: string;
  speech_origin: string;
  webhook_base: string;
  ca_file: string;
  cert_file: string;
  anon_key: string;
  control_token: string;
  manifest_public_key: string;
  updater_public_key: string;
  state_dir: string;
  pid: number;
}

export interface StartOptions {
  args?: string[];
  startTimeoutMs?: number;
}

export interface HttpsAnswer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
  // Set when the connection ended before the announced body was complete.
  aborted: boolean;
}

// One HTTPS request that trusts the given authority only.
export function httpsCall(url: string, options: RequestOptions & { ca: Buffer | string; body?: string | Buffer }): Promise<HttpsAnswer> {
  return new Promise((resolve, reject) => {
    const req = httpsRequest(url, options, (res) => {
      const chunks: Buffer[] = [];
      let aborted = false;
      res.on("data", (chunk: Buffer) => chunks.push(chunk));
      res.on("aborted", () => (aborted = true));
      res.on("error", () => (aborted = true));
      res.on("close", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks), aborted: aborted || !res.complete }));
    });
    req.on("error", reject);
    req.end(options.body);
  });
}

export class Standin {
  private exited: Promise<void>;

  private constructor(
    private readonly child: ChildProcess,
    readonly info: StandinInfo,
  ) {
    this.exited = new Promise((resolve) => child.once("exit", () => resolve()));
  }

  static async start(options: StartOptions = {}): Promise<Standin> {
    const main = fileURLToPath(new URL("./main.js", import.meta.url));
    const child = spawn(process.execPath, [main, "--exit-on-stdin-close", ...(options.args ?? [])], { stdio: ["pipe", "pipe", "inherit"] });
    const info = await new Promise<StandinInfo>((resolve, reject) => {
      let seen = "";
      const timer = setTimeout(() => reject(new Error("the stand-in did not start in time")), options.startTimeoutMs ?? 60000);
      child.stdout!.on("data", (chunk: Buffer) => {
        seen += chunk.toString("utf8");
        const newline = seen.indexOf("\n");
        if (newline < 0) return;
        clearTimeout(timer);
        try {
          resolve(JSON.parse(seen.slice(0, newline)) as StandinInfo);
        } catch (error) {
          reject(error instanceof Error ? error : new Error(String(error)));
        }
      });
      child.once("exit", (code) => {
        clearTimeout(timer);
        reject(new Error(`the stand-in ended with ${code} before it was ready`));
      });
    });
    child.stdout!.resume();
    return new Standin(child, info);
  }

  // Variables that point a development or test build of the program at this stand-in.
  programEnvironment(): Record<string, string> {
    return {
      TOVRELIN_DEV_SERVICE_ORIGIN: this.info.service_origin,
      TOVRELIN_DEV_AUTH_ORIGIN: this.info.auth_origin,
      TOVRELIN_DEV_SPEECH_ORIGIN: this.info.speech_origin,
      TOVRELIN_DEV_CA_FILE: this.info.ca_file,
      TOVRELIN_DEV_CERT_FILE: this.info.cert_file,
      TOVRELIN_DEV_WEBHOOK_ORIGIN: this.info.service_origin,
      TOVRELIN_DEV_UPDATER_PUBKEY: this.info.updater_public_key,
    };
  }

  get ca(): Buffer {
    return readFileSync(this.info.ca_file);
  }

  // A request to the web service (or, with an absolute URL, anywhere on the stand-in).
  fetch(pathOrUrl: string, options: RequestOptions & { body?: string | Buffer } = {}): Promise<HttpsAnswer> {
    const url = /^https:/.test(pathOrUrl) ? pathOrUrl : this.info.service_origin + pathOrUrl;
    return httpsCall(url, { ...options, ca: this.ca });
  }

  private async control(method: string, path: string, body?: unknown): Promise<unknown> {
    const answer = await this.fetch(path, {
      method,
      headers: { "x-standin-control": this.info.control_token, "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (answer.status !== 200) throw new Error(`${method} ${path}: ${answer.status} ${answer.body.toString()}`);
    return JSON.parse(answer.body.toString());
  }

  reset(): Promise<unknown> {
    return this.control("POST", "/__test/reset");
  }

  seed(seed: Seed): Promise<unknown> {
    return this.control("POST", "/__test/seed", seed);
  }

  // Forces the next answer(s) of a path; see ForcedAnswer for the faults.
  force(...answers: ForcedAnswer[]): Promise<unknown> {
    return this.control("POST", "/__test/force", { answers });
  }

  // Drops the forced answers still waiting for a path, as when a service comes back.
  unforce(path: string): Promise<unknown> {
    return this.control("POST", "/__test/unforce", { path });
  }

  advanceClock(seconds: number): Promise<unknown> {
    return this.control("POST", "/__test/clock", { advance_seconds: seconds });
  }

  async requests(since = 0): Promise<LoggedRequest[]> {
    return ((await this.control("GET", `/__test/requests?since=${since}`)) as { requests: LoggedRequest[] }).requests;
  }

  // The links the authentication service "mailed" (magic link, recovery, SSO), oldest first.
  async sentLinks(): Promise<SentLink[]> {
    return ((await this.control("GET", "/__test/mail")) as { links: SentLink[] }).links;
  }

  // Revokes every refresh token of the address.
  revokeSessions(email: string): Promise<unknown> {
    return this.control("POST", "/__test/revoke", { email });
  }

  async stop(): Promise<void> {
    this.child.stdin?.end();
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 10000);
    await this.exited;
    clearTimeout(timer);
  }
}
