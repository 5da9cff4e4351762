// The engine manifest, signed per request with the manifest key, and the two
// artifact files it names, served with byte ranges.
import { createHash, createPrivateKey, generateKeyPairSync, createPublicKey, sign, type KeyObject } from "node:crypto";
import { readFileSync } from "node:fs";
import { json, type Answer, type Request } from "./http.js";
import type { Envelope, Manifest, ManifestArtifact } from "./wire.js";

export const VARIANTS = ["fast", "balanced", "accurate"] as const;

// PKCS #8 wrapping of a raw Ed25519 seed (RFC 8410).
const ED25519_PKCS8_PREFIX = Buffer.from("302e020100300506032b657004220420", "hex");

export function readSeedKey(path: string): KeyObject {
  const seed = Buffer.from(readFileSync(path, "utf8").trim(), "base64");
  if (seed.length !== 32) throw new Error(`${path} is not a seed file (32 bytes in base64)`);
  return createPrivateKey({ key: Buffer.concat([ED25519_PKCS8_PREFIX, seed]), format: "der", type: "pkcs8" });
}

export function ephemeralKey(): KeyObject {
  return generateKeyPairSync("ed25519").privateKey;
}

export function publicKeyText(key: KeyObject): string {
  const der = createPublicKey(key).export({ format: "der", type: "spki" });
  return der.subarray(der.length - 32).toString("base64");
}

interface ArtifactFile {
  bytes: Buffer;
  sha256: string;
}

function artifactFile(path: string): ArtifactFile {
  const bytes = readFileSync(path);
  return { bytes, sha256: createHash("sha256").update(bytes).digest("hex") };
}

export interface EngineFiles {
  runtimePath: string;
  modelPath: string;
  modelId: string;
  locales: string[];
}

export class EngineService {
  private readonly files: { runtime: ArtifactFile; model: ArtifactFile } | undefined;

  constructor(
    private readonly key: KeyObject,
    private readonly serviceOrigin: () => string,
    private readonly engine: EngineFiles | undefined,
  ) {
    this.files = engine ? { runtime: artifactFile(engine.runtimePath), model: artifactFile(engine.modelPath) } : undefined;
  }

  manifest(variant: string, overrides: Record<string, unknown>): Manifest | undefined {
    if (!this.files || !this.engine) return undefined;
    const artifact = (name: "runtime" | "model"): ManifestArtifact => ({
      url: `${this.serviceOrigin()}/engine/${name}`,
      sha256: this.files![name].sha256,
      size: this.files![name].bytes.length,
    });
    return {
      version: 1,
      platform: "linux-x86_64",
      model_id: this.engine.modelId,
      variant,
      locales: this.engine.locales,
      runtime: artifact("runtime"),
      model: artifact("model"),
      ...overrides,
    } as Manifest;
  }

  envelope(manifest: unknown): Envelope {
    const payload = Buffer.from(JSON.stringify(manifest), "utf8");
    return { payload: payload.toString("base64"), signature: sign(null, payload, this.key).toString("base64") };
  }

  manifestAnswer(request: Request, published: Set<string>, overrides: Record<string, unknown>): Answer {
    const platform = request.query.get("platform");
    const variant = request.query.get("variant") ?? "";
    if (platform !== "linux") return json(404, { error: { code: "platform_unknown", message: `No engine for the platform ${platform}.` } });
    if (!(VARIANTS as readonly string[]).includes(variant)) return json(400, { error: { code: "variant_unknown", message: `Unknown variant ${variant}.` } });
    const manifest = published.has(variant) ? this.manifest(variant, overrides) : undefined;
    if (!manifest) return json(503, { error: { code: "model_not_published", message: `The ${variant} model is not published yet.` } });
    return json(200, this.envelope(manifest), { "cache-control": "no-store" });
  }

  artifactAnswer(name: string, rangeHeader: string | undefined): Answer | undefined {
    if (!this.files || (name !== "runtime" && name !== "model")) return undefined;
    return rangedAnswer(this.files[name].bytes, rangeHeader);
  }
}

// One byte range ("bytes=N-" or "bytes=N-M"); any other Range is ignored and
// the whole file is sent, as HTTP allows.
export function rangedAnswer(bytes: Buffer, rangeHeader: string | undefined): Answer {
  const base = { "content-type": "application/octet-stream", "accept-ranges": "bytes" };
  const match = /^bytes=(\d+)-(\d*)$/.exec(rangeHeader?.trim() ?? "");
  if (!match) return { status: 200, headers: base, body: bytes };
  const start = Number(match[1]);
  const last = match[2] === "" ? bytes.length - 1 : Math.min(Number(match[2]), bytes.length - 1);
  if (start >= bytes.length || last < start) {
    return { status: 416, headers: { ...base, "content-range": `bytes */${bytes.length}` }, body: Buffer.alloc(0) };
  }
  return {
    status: 206,
    headers: { ...base, "content-range": `bytes ${start}-${last}/${bytes.length}` },
    body: bytes.subarray(start, last + 1),
  };
}
