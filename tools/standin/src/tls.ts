// A certificate authority made for one run, and a server certificate for the
// loopback addresses issued by it. The authority's key is deleted once the
// server certificate is signed, so nothing else can ever be issued by it.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export interface RunCertificates {
  caFile: string;
  certFile: string;
  key: Buffer;
  cert: Buffer;
}

function openssl(args: string[], dir: string): void {
  execFileSync("openssl", args, { cwd: dir, stdio: ["ignore", "ignore", "pipe"] });
}

// `dir` must be a private folder (mode 0700) of this run.
export function makeRunCertificates(dir: string): RunCertificates {
  const tag = randomBytes(6).toString("hex");
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl(
    [
      "req",
      "-x509",
      ...ec,
      "-keyout",
      "ca.key",
      "-out",
      "ca.pem",
      "-days",
      "2",
      "-subj",
      `/O=Tovrelin stand-in/CN=Tovrelin stand-in authority ${tag}`,
      "-addext",
      "basicConstraints=critical,CA:TRUE,pathlen:0",
      "-addext",
      "keyUsage=critical,keyCertSign,cRLSign",
    ],
    dir,
  );
  openssl(["req", ...ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"], dir);
  writeFileSync(
    join(dir, "server.ext"),
    [
      "basicConstraints=critical,CA:FALSE",
      "keyUsage=critical,digitalSignature",
      "extendedKeyUsage=serverAuth",
      "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost",
      "",
    ].join("\n"),
  );
  openssl(
    [
      "x509",
      "-req",
      "-in",
      "server.csr",
      "-CA",
      "ca.pem",
      "-CAkey",
      "ca.key",
      "-set_serial",
      `0x${randomBytes(8).toString("hex")}`,
      "-days",
      "2",
      "-sha256",
      "-extfile",
      "server.ext",
      "-out",
      "server.pem",
    ],
    dir,
  );
  for (const name of ["ca.key", "server.csr", "server.ext"]) rmSync(join(dir, name), { force: true });
  chmodSync(join(dir, "server.key"), 0o600);
  return {
    caFile: join(dir, "ca.pem"),
    certFile: join(dir, "server.pem"),
    key: readFileSync(join(dir, "server.key")),
    cert: readFileSync(join(dir, "server.pem")),
  };
}

// A certificate signed by nobody the program trusts, for tests that need a
// loopback server the program must refuse.
export function makeSelfSignedCertificate(dir: string): { key: Buffer; cert: Buffer } {
  openssl(
    [
      "req",
      "-x509",
      "-newkey",
      "ec",
      "-pkeyopt",
      "ec_paramgen_curve:prime256v1",
      "-nodes",
      "-keyout",
      "other.key",
      "-out",
      "other.pem",
      "-days",
      "1",
      "-subj",
      "/CN=127.0.0.1",
      "-addext",
      "subjectAltName=IP:127.0.0.1,DNS:localhost",
    ],
    dir,
  );
  return { key: readFileSync(join(dir, "other.key")), cert: readFileSync(join(dir, "other.pem")) };
}
