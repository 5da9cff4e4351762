// Run by hand, not by ctest, inside scripts/desktop-env: two hundred hour-long
// meetings of a thousand segments each in the real program. Figures: the
// store file's size; the page's own opening at start-up (its list, then its
// transcripts read after it); in the webview, a fresh opening of a copy of
// the file, one save after a rename and the list's filter per typed key
// (goals for the list, the save and a key: 500 ms, 500 ms, 100 ms); and each
// key typed into the meetings page's search field, with the list's new rows.
//   node tests/e2e/meetings_benchmark.mjs build/tests/e2e/tovrelin-e2e /usr/bin/WebKitWebDriver web
import { statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { waitFor } from "./webdriver.mjs";
import { prepareProgram, startProgram } from "./dictation.mjs";
import { buildPageScript } from "./page_script.mjs";

const [programPath, driverPath, webArgument] = process.argv.slice(2);
const webDir = resolve(webArgument);
const QUERY = "livraison";

const code = await buildPageScript(webDir, "src/meetings/meetings-benchmark.ts", "tovrelinMeetingsBench");
const bench = new Function(`${code}\nreturn tovrelinMeetingsBench;`)();

const program = prepareProgram("meetingsbench", { signedIn: true, settings: { interfaceLanguage: "fr" } });
const values = JSON.stringify(await bench.benchmarkStoreValues());
for (const name of ["meetings.json", "meetings-bench.json"]) writeFileSync(join(program.storeDir, name), values);
console.log(`meetings.json: ${(statSync(join(program.storeDir, "meetings.json")).size / 1048576).toFixed(1)} MiB`);

const ms = (value) => `${value.toFixed(0)} ms`;
const running = await startProgram(program, programPath, driverPath, []);
try {
  const { session, driver } = running;
  const measure = (name) =>
    waitFor(
      name,
      () =>
        session.run(
          "const [m] = performance.getEntriesByName(arguments[0]); return m ? { duration: m.duration, end: m.startTime + m.duration } : null;",
          name,
        ),
      120000,
    );
  const opening = await measure("tovrelin:meetings-opening");
  console.log(`the page's opening at start-up, its list: ${ms(opening.duration)} (ended ${ms(opening.end)} after the page's start)`);
  // Its transcripts follow; measured apart, after them.
  const transcripts = await measure("tovrelin:meetings-transcripts");
  console.log(`the page's opening at start-up, its transcripts read after the list: ${ms(transcripts.duration)}`);

  const result = await driver.request(
    "POST",
    `/session/${session.id}/execute/async`,
    {
      script: `${code}
        const done = arguments[arguments.length - 1];
        tovrelinMeetingsBench.runMeetingsBenchmark(tovrelinMeetingsBench.openHalvenorFile("meetings-bench.json"), () => performance.now())
          .then(done, (e) => done({ error: String(e && (e.stack || e.message || e)) }));`,
      args: [],
    },
    300000,
  );
  if (result.error) throw new Error(result.error);
  console.log(
    `webview, a fresh opening of the copy: its list ${ms(result.openMs)}, of which the shell read the file in ${ms(result.fileMs)}; its transcripts after it ${ms(result.transcriptsMs)}`,
  );
  console.log(`webview, one save after a rename: ${ms(result.renameSaveMs)}`);
  console.log(`webview, the list's filter: first key ${ms(result.firstKeyMs)}, then ${result.keyMs.map((v) => v.toFixed(1)).join(", ")} ms`);

  // The page itself: each key into its search field, up to the list's rows
  // written (React renders a typed key before the event returns).
  await session.run("window.dispatchEvent(new KeyboardEvent('keydown', { key: '2', ctrlKey: true, bubbles: true }));");
  await waitFor("the 200 meetings listed", () => session.run("return document.querySelectorAll('.meetings-list li').length === 200;"), 60000);
  const keys = [];
  for (let length = 1; length <= QUERY.length; length++) {
    keys.push(
      await session.run(
        `const field = document.querySelector(".meetings-list input[type=search]");
         const start = performance.now();
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, arguments[0]);
         field.dispatchEvent(new Event("input", { bubbles: true }));
         const rows = document.querySelectorAll(".meetings-list li").length;
         return { ms: performance.now() - start, rows };`,
        QUERY.slice(0, length),
      ),
    );
  }
  console.log(`the page's search field, per key: ${keys.map((k) => `${k.ms.toFixed(1)} ms (${k.rows} rows)`).join(", ")}`);
} finally {
  await running.stop();
  program.cleanup();
}
