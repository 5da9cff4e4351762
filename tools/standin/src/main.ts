// tovrelin-standin: the maker's web service, the authentication service, the
// cloud speech socket and a chat webhook sink on 127.0.0.1, for development
// and tests. See README.md beside this folder for the options and controls.
import { chmodSync, mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { EngineService, VARIANTS, ephemeralKey, publicKeyText, readSeedKey } from "./engine.js";
import { StandinServer } from "./server.js";
import { StandinState } from "./state.js";
import { makeRunCertificates } from "./tls.js";
import { UpdateService } from "./updates.js";

interface Options {
  stateDir?: string;
  webPort: number;
  authPort: number;
  manifestKey?: string;
  engine?: string;
  engineModel?: string;
  modelId: string;
  locales: string[];
  publish: string[];
  users: { email: string; password: string }[];
  exitOnStdinClose: boolean;
  removeAtExit: boolean;
  updateVersion: string;
  updateProgram?: string;
}

function usage(message: string): never {
  process.stderr.write(
    `tovrelin-standin: ${message}\n` +
      "usage: tovrelin-standin [--state-dir DIR] [--web-port N] [--auth-port N] [--manifest-key SEED_FILE]\n" +
      "         [--engine EXECUTABLE --engine-model FILE] [--model-id ID] [--locale L]... [--publish V,V]\n" +
      "         [--user EMAIL:PASSWORD]... [--exit-on-stdin-close] [--remove-at-exit]\n" +
      "         [--update-program FOLDER [--update-version V]]\n",
  );
  process.exit(2);
}

function parse(argv: string[]): Options {
  const options: Options = {
    webPort: 0,
    authPort: 0,
    modelId: "pocketsphinx-en-us",
    locales: [],
    // Every variant the program offers, all served by the one engine given.
    publish: [...VARIANTS],
    users: [],
    exitOnStdinClose: false,
    removeAtExit: false,
    updateVersion: "1.4.0",
  };
  for (let i = 0; i < argv.length; i++) {
    const option = argv[i];
    const value = () => argv[++i] ?? usage(`${option} needs a value`);
    switch (option) {
      case "--state-dir":
        options.stateDir = value();
        break;
      case "--web-port":
        options.webPort = Number(value());
        break;
      case "--auth-port":
        options.authPort = Number(value());
        break;
      case "--manifest-key":
        options.manifestKey = value();
        break;
      case "--engine":
        options.engine = value();
        break;
      case "--engine-model":
        options.engineModel = value();
        break;
      case "--model-id":
        options.modelId = value();
        break;
      case "--locale":
        options.locales.push(value());
        break;
      case "--publish":
        options.publish = value().split(",").filter(Boolean);
        break;
      case "--user": {
        const given = value();
        const colon = given.indexOf(":");
        if (colon < 1) usage("--user takes EMAIL:PASSWORD");
        options.users.push({ email: given.slice(0, colon), password: given.slice(colon + 1) });
        break;
      }
      case "--exit-on-stdin-close":
        options.exitOnStdinClose = true;
        break;
      case "--remove-at-exit":
        options.removeAtExit = true;
        break;
      case "--update-program":
        options.updateProgram = value();
        break;
      case "--update-version":
        options.updateVersion = value();
        break;
      default:
        usage(`unknown option ${option}`);
    }
  }
  if ((options.engine === undefined) !== (options.engineModel === undefined)) usage("--engine and --engine-model go together");
  if (options.locales.length === 0) options.locales = ["en"];
  return options;
}

// Written aside and renamed, so that a reader never sees half a file.
function writeAtomically(path: string, content: string): void {
  writeFileSync(`${path}.tmp`, content, { mode: 0o600 });
  renameSync(`${path}.tmp`, path);
}

async function main(): Promise<void> {
  const options = parse(process.argv.slice(2));
  const ownDir = options.stateDir === undefined || options.removeAtExit;
  const stateDir = options.stateDir ?? mkdtempSync(join(tmpdir(), "tovrelin-standin-"));
  mkdirSync(stateDir, { recursive: true, mode: 0o700 });
  chmodSync(stateDir, 0o700);
  const certificates = makeRunCertificates(stateDir);
  const key = options.manifestKey ? readSeedKey(options.manifestKey) : ephemeralKey();

  const updates = new UpdateService(options.updateVersion, options.updateProgram, stateDir);
  const state = new StandinState({ users: options.users, publishedVariants: options.publish });
  // eslint-disable-next-line prefer-const -- assigned below, once the closures that read it exist
  let server: StandinServer | undefined;
  const engine = new EngineService(
    key,
    () => server!.origins().service,
    options.engine ? { runtimePath: options.engine, modelPath: options.engineModel!, modelId: options.modelId, locales: options.locales } : undefined,
  );
  const info = () => {
    const origins = server!.origins();
    return {
      service_origin: origins.service,
      auth_origin: origins.auth,
      speech_origin: origins.speech,
      webhook_base: `${origins.service}/services/`,
      ca_file: certificates.caFile,
      cert_file: certificates.certFile,
      anon_key: state.anonKey,
      control_token: server!.controlToken,
      manifest_public_key: publicKeyText(key),
      updater_public_key: updates.publicKey(),
      state_dir: stateDir,
      pid: process.pid,
    };
  };
  server = new StandinServer({
    state,
    engine,
    speechEngine: options.engine ? { executable: options.engine, model: options.engineModel! } : undefined,
    tls: certificates,
    webPort: options.webPort,
    authPort: options.authPort,
    info,
    updates,
  });
  await server.listen();

  const ready = info();
  const env = [
    `TOVRELIN_DEV_SERVICE_ORIGIN=${ready.service_origin}`,
    `TOVRELIN_DEV_AUTH_ORIGIN=${ready.auth_origin}`,
    `TOVRELIN_DEV_SPEECH_ORIGIN=${ready.speech_origin}`,
    `TOVRELIN_DEV_CA_FILE=${ready.ca_file}`,
    `TOVRELIN_DEV_CERT_FILE=${ready.cert_file}`,
    `TOVRELIN_DEV_WEBHOOK_ORIGIN=${ready.service_origin}`,
    `TOVRELIN_DEV_UPDATER_PUBKEY=${ready.updater_public_key}`,
    // Node programs started by the program (the assistant connector, say) trust it too.
    `NODE_EXTRA_CA_CERTS=${ready.ca_file}`,
    "",
  ].join("\n");
  writeAtomically(join(stateDir, "env"), env);
  writeAtomically(join(stateDir, "services.json"), `${JSON.stringify(ready, null, 2)}\n`);
  process.stdout.write(`${JSON.stringify(ready)}\n`);

  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    void server!.close().finally(() => {
      if (ownDir) rmSync(stateDir, { recursive: true, force: true });
      process.exit(0);
    });
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  if (options.exitOnStdinClose) {
    process.stdin.on("end", stop);
    process.stdin.on("error", stop);
    process.stdin.resume();
  }
}

main().catch((error: unknown) => {
  process.stderr.write(`tovrelin-standin: ${error instanceof Error ? error.message : String(error)}\n`);
  process.exit(1);
});
