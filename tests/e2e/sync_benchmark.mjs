// Run by hand, not by ctest, inside scripts/desktop-env: personal sync in the
// real program's webview, against the stand-in. A library of 5,000 terms,
// 500 snippets and 200 notes with sync on, every item known at version 1;
// then rounds of one term edit, one snippet edit and one note edit, each
// through the commit's steps: the sync recorder (goal: 10 ms at most), the
// store file's write awaited after it, and the background push (awaited,
// untimed, so that the next change starts from its result). Median and worst
// per kind of change. Then the fetch of a workspace's 10,000 resources and
// their merge into an empty library.
//   node tests/e2e/sync_benchmark.mjs build/tests/e2e/tovrelin-e2e /usr/bin/WebKitWebDriver web build/tools/standin/dist/src/client.js [rounds]
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { prepareProgram, startProgram } from "./dictation.mjs";
import { buildPageScript } from "./page_script.mjs";

const [programPath, driverPath, webArgument, standinClient, roundsArgument = "50"] = process.argv.slice(2);
const webDir = resolve(webArgument);
const rounds = Number(roundsArgument);
const user = { email: "sync-bench@tovrelin.test", password: "sync bench" };
const CHANGES = "ws-changes";
const FETCHED = "ws-fetched";
const FETCHED_COUNT = 10_000;

const { Standin } = await import(pathToFileURL(standinClient).href);
const standin = await Standin.start({ args: ["--user", `${user.email}:${user.password}`] });
const members = [{ email: user.email, role: "owner" }];
await standin.seed({
  workspaces: [
    { id: CHANGES, name: "Modifications", members },
    { id: FETCHED, name: "Lecture", members },
  ],
});
const signIn = await standin.fetch(`${standin.info.auth_origin}/auth/v1/token?grant_type=password`, {
  method: "POST",
  headers: { apikey: standin.info.anon_key, "content-type": "application/json" },
  body: JSON.stringify(user),
});
const accessToken = JSON.parse(signIn.body.toString()).access_token;
if (typeof accessToken !== "string") throw new Error(`no session from the stand-in: ${signIn.body}`);

// Another device's 10,000 resources, pushed as it would: terms, snippets,
// notes and transforms.
const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
function fetchedMutation(i) {
  const base = { version: 1, device_id: "other-device", occurred_at: "2026-04-01T09:00:00Z", tombstone: null, contract_version: 1 };
  if (i < 5_000)
    return { ...base, resource_type: "dictionary_alias", resource_id: `term:${i.toString(16).padStart(64, "0")}`, payload: { term: `mot${i}`, pronunciation: i % 10 === 0 ? `dit ${i}` : "", language: "fr-FR", starred: i % 50 === 0 ? "true" : "false" } };
  if (i < 8_500) return { ...base, resource_type: "snippet", resource_id: uuid(i), payload: { id: uuid(i), trigger: `raccourci ${i}`, content: `Contenu du raccourci ${i}. `.repeat(8) } };
  if (i < 9_800)
    return { ...base, resource_type: "scratchpad_note", resource_id: uuid(i), payload: { id: uuid(i), title: `Note ${i}`, text: `Texte de la note ${i}. `.repeat(60), updated_at: "2026-04-01T09:00:00Z" } };
  return { ...base, resource_type: "style_profile", resource_id: `transform:${uuid(i)}`, payload: { kind: "transform", id: uuid(i), name: `Transformation ${i}`, instruction: `Réécris le texte, variante ${i}.` } };
}
const push = async (i) => {
  const answer = await standin.fetch("/api/personal-sync", {
    method: "POST",
    headers: { authorization: `Bearer ${accessToken}`, "content-type": "application/json" },
    body: JSON.stringify({ workspace_id: FETCHED, mutation: fetchedMutation(i) }),
  });
  if (answer.status !== 200) throw new Error(`seeding push ${i}: ${answer.status} ${answer.body}`);
};
for (let i = 0; i < FETCHED_COUNT; i += 50) await Promise.all(Array.from({ length: Math.min(50, FETCHED_COUNT - i) }, (_, k) => push(i + k)));

const code = await buildPageScript(webDir, "src/sync/sync-benchmark.ts", "tovrelinSyncBench");

const program = prepareProgram("syncbench", { settings: { interfaceLanguage: "fr" } });
Object.assign(program.env, standin.programEnvironment());
const running = await startProgram(program, programPath, driverPath, []);
const ms = (value) => `${value.toFixed(1)} ms`;
try {
  const { session, driver } = running;
  await driver.request("POST", `/session/${session.id}/timeouts`, { script: 600000 });
  const result = await driver.request(
    "POST",
    `/session/${session.id}/execute/async`,
    {
      script: `${code}
        const done = arguments[arguments.length - 1];
        tovrelinSyncBench.runSyncBenchmark({ ...arguments[0], now: () => performance.now() })
          .then(done, (e) => done({ error: String(e && (e.stack || e.message || e)) }));`,
      args: [{ serviceOrigin: standin.info.service_origin, accessToken, changeWorkspace: CHANGES, fetchWorkspace: FETCHED, changes: rounds }],
    },
    600000,
  );
  if (result.error) throw new Error(result.error);
  console.log(`webview, library of 5,000 terms, 500 snippets, 200 notes (${(result.storeFileBytes / 1024).toFixed(0)} KiB as JSON); ${rounds} changes of each kind:`);
  for (const kind of ["term", "snippet", "note"]) {
    const r = result.record[kind];
    const c = result.commit[kind];
    console.log(
      `  a ${kind} edit (${result.mutationsPerChange[kind]} mutation(s)): sync recorder median ${ms(r.medianMs)}, worst ${ms(r.worstMs)}; with the store file's write median ${ms(c.medianMs)}, worst ${ms(c.worstMs)}`,
    );
  }
  console.log(`webview, fetch of ${result.fetched} resources ${ms(result.fetchMs)}, merge into an empty library ${ms(result.mergeMs)}, together ${ms(result.fetchMs + result.mergeMs)}`);
  await session.close().catch(() => undefined);
} finally {
  await running.stop();
  program.cleanup();
  await standin.stop();
}
