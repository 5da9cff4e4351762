// The update endpoint and its one package: a tar archive of a given program
// folder (with a marker file naming the version), signed the minisign way
// ("ED": the archive's BLAKE2b-512, then the trusted comment) with a key made
// for this run. Without a folder no update is offered.
import { createHash, createPublicKey, generateKeyPairSync, randomBytes, sign, type KeyObject } from "node:crypto";
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { json, type Answer, type Request } from "./http.js";

export const UPDATE_PATH = "/api/linux-update";
const PACKAGE_PREFIX = "/updates/";
// The file the package adds to the program's folder, holding its version.
export const UPDATE_MARKER = "update-marker";

export interface UpdateOffer {
  version: string;
  url: string;
  signature: string;
  notes: string;
  pub_date: string;
}

function versionParts(version: string): number[] | undefined {
  const match = /^(\d+)\.(\d+)\.(\d+)$/.exec(version);
  return match ? match.slice(1).map(Number) : undefined;
}

function newer(offered: string, current: string): boolean {
  const a = versionParts(offered);
  const b = versionParts(current);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i]! > b[i]!;
  return false;
}

function rawPublicKey(key: KeyObject): Buffer {
  const der = createPublicKey(key).export({ format: "der", type: "spki" });
  return der.subarray(der.length - 32);
}

export class UpdateService {
  private readonly privateKey: KeyObject;
  private readonly keyId = randomBytes(8);
  private readonly fileName: string;
  private readonly bytes: Buffer | undefined;
  private readonly signatureText: string | undefined;
  private readonly published = new Date().toISOString();

  constructor(
    readonly version: string,
    programFolder: string | undefined,
    workFolder: string,
  ) {
    this.privateKey = generateKeyPairSync("ed25519").privateKey;
    this.fileName = `tovrelin-${version}-linux.tar.gz`;
    if (programFolder === undefined) return;
    const tree = join(workFolder, "update-tree");
    mkdirSync(tree, { recursive: true });
    cpSync(programFolder, tree, { recursive: true, verbatimSymlinks: true });
    writeFileSync(join(tree, UPDATE_MARKER), `${version}\n`);
    const archive = join(workFolder, this.fileName);
    execFileSync("tar", ["-C", tree, "-czf", archive, "."]);
    this.bytes = readFileSync(archive);
    this.signatureText = this.sign(this.bytes);
  }

  // The Base64 of the two-line public key file, as the program is configured with.
  publicKey(): string {
    const keyLine = Buffer.concat([Buffer.from("Ed"), this.keyId, rawPublicKey(this.privateKey)]).toString("base64");
    const file = `untrusted comment: minisign public key ${Buffer.from(this.keyId).reverse().toString("hex").toUpperCase()}\n${keyLine}\n`;
    return Buffer.from(file).toString("base64");
  }

  answer(request: Request, serviceOrigin: string): Answer | undefined {
    if (request.method !== "GET") return undefined;
    if (request.path === UPDATE_PATH) {
      const current = request.query.get("current_version") ?? "";
      if (!this.bytes || request.query.get("target") !== "linux" || !newer(this.version, current)) return { status: 204 };
      const offer: UpdateOffer = {
        version: this.version,
        url: `${serviceOrigin}${PACKAGE_PREFIX}${this.fileName}`,
        signature: this.signatureText!,
        notes: `Tovrelin ${this.version}`,
        pub_date: this.published,
      };
      return json(200, offer);
    }
    if (request.path === `${PACKAGE_PREFIX}${this.fileName}` && this.bytes)
      return { status: 200, headers: { "content-type": "application/gzip" }, body: this.bytes };
    return undefined;
  }

  private sign(bytes: Buffer): string {
    const digest = createHash("blake2b512").update(bytes).digest();
    const signature = sign(null, digest, this.privateKey);
    const comment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${this.fileName}`;
    const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), this.privateKey);
    const file = [
      "untrusted comment: signature from the stand-in's run key",
      Buffer.concat([Buffer.from("ED"), this.keyId, signature]).toString("base64"),
      `trusted comment: ${comment}`,
      global.toString("base64"),
      "",
    ].join("\n");
    return Buffer.from(file).toString("base64");
  }
}
