// End to end on the headless desktop: files and a link dragged from another
// program (tools/drag_source) and dropped on the program's window with the
// pointer, a real XDND exchange. The shell takes no drop: the page stays the
// program's own, hears no drag event, its file queue stays as it was, the
// dragged file is where it was, and the program goes on answering. A plain
// WebKitGTK page (tools/field_target's web page) is dropped on the same way
// first, to show that the drive makes a drop a web view would follow.
// Usage: node drop.e2e.mjs <tovrelin-e2e> <WebKitWebDriver> <tovrelin-drag-source> <tovrelin-web-page>
import { execFileSync, spawn } from "node:child_process";
import { existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { createInterface } from "node:readline";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";
import { busNameOwnerPid, prepareProgram, startProgram } from "./dictation.mjs";
import { answerFileDialog, waitForFileDialog } from "./dialogs.mjs";

const [programPath, driverPath, dragSourcePath, webPagePath] = process.argv.slice(2);
const program = prepareProgram("drop", { signedIn: true });
// Nothing listens there: a load of it fails at once.
const LINK = "http://127.0.0.1:9/dropped-link";

function xdotool(args) {
  return execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
}

// The root position and size of an X window.
function geometry(window) {
  const shell = xdotool(["getwindowgeometry", "--shell", String(window)]);
  const value = (name) => Number(new RegExp(`^${name}=(\\d+)$`, "m").exec(shell)[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

// A child that speaks one JSON object (or word) a line on its stdout.
function lineChild(path, args) {
  const child = spawn(path, args, { env: program.env, stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  createInterface({ input: child.stdout }).on("line", (line) => lines.push(line));
  return { child, lines, json: () => lines.map((line) => JSON.parse(line)) };
}

// Drags `uris` from a new drag source onto `target` (an X window) with the
// pointer and releases in the middle of its lower part, where neither page
// has a field that would take the text; resolves with the source's
// report once its drag has ended.
async function dragOnto(target, uris, { move = false } = {}) {
  const source = lineChild(dragSourcePath, [...(move ? ["--move"] : []), ...uris]);
  try {
    const ready = await waitFor("the drag source", () => source.json().find((e) => e.ready), 60000);
    const from = geometry(ready.window);
    const onto = geometry(target);
    const start = { x: from.x + Math.floor(from.width / 2), y: from.y + Math.floor(from.height / 2) };
    const end = { x: onto.x + Math.floor(onto.width / 2), y: onto.y + Math.floor(onto.height * 0.9) };
    xdotool(["mousemove", String(start.x), String(start.y)]);
    xdotool(["mousedown", "1"]);
    // Past the drag threshold, until the source says its drag began.
    await waitFor("the drag to begin", () => {
      xdotool(["mousemove_relative", "--", "4", "4"]);
      return source.json().some((e) => e.event === "begin");
    }, 10000);
    // Over the target in steps, then a while above the drop point, so that the
    // target has answered the positions before the release.
    for (let step = 1; step <= 10; step += 1) {
      const x = Math.round(start.x + ((end.x - start.x) * step) / 10);
      const y = Math.round(start.y + ((end.y - start.y) * step) / 10);
      xdotool(["mousemove", String(x), String(y)]);
      await new Promise((r) => setTimeout(r, 30));
    }
    for (let wiggle = 0; wiggle < 10; wiggle += 1) {
      xdotool(["mousemove", String(end.x + (wiggle % 2)), String(end.y)]);
      await new Promise((r) => setTimeout(r, 50));
    }
    xdotool(["mouseup", "1"]);
    await waitFor("the drag to end", () => source.json().some((e) => e.event === "end"), 15000);
    return source.json().filter((e) => e.event);
  } finally {
    source.child.kill();
  }
}

const rows = (session) => session.run("return [...document.querySelectorAll('.file-row')].map((row) => ({ name: row.querySelector('.file-row-name')?.textContent, state: row.dataset.state }));");

function click(session, selector, text) {
  return session.run(
    `const found = [...document.querySelectorAll(arguments[0])].find((e) => !arguments[1] || e.textContent.includes(arguments[1]));
     if (!found) return false;
     found.click();
     return true;`,
    selector,
    text ?? null,
  );
}

async function queueFile(session, pid, file) {
  const shown = waitForFileDialog(pid);
  await waitFor("the add button", () => click(session, ".empty-state button.primary, .file-actions button.secondary"));
  await answerFileDialog(await shown, file);
}

function recording(name) {
  const wav = join(program.base, `${name}.wav`);
  execFileSync("sox", ["-n", "-r", "16000", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "440"], { stdio: "ignore" });
  return wav;
}

let running = null;
let webPage = null;

async function main() {
  const dropped = recording("dropped-note");
  const queued = recording("queued-note");
  const later = recording("later-note");
  const droppedUri = pathToFileURL(dropped).href;
  const droppedSize = statSync(dropped).size;

  // A dropped file from an http page is refused by WebKit's own origin
  // rules; a dropped link is loaded in place of the page.
  await check("a plain web view dropped on by the same drive loads the dropped link", async () => {
    webPage = lineChild(webPagePath, ["Page de glisser"]);
    // A loaded machine may take a while to show a first page.
    await waitFor("the web page", () => webPage.lines.includes("ready"), 90000);
    const window = await waitFor("its window", () => xdotool(["search", "--onlyvisible", "--name", "^Page de glisser$"]).split("\n")[0]);
    const report = await dragOnto(window, [LINK]);
    expectEqual(report.at(-1), { event: "end", result: "dropped" }, "the source's end");
    // The fixture's page reports its fields; the page that replaced it cannot.
    await waitFor("the web page to leave its page", () => {
      webPage.child.stdin.write(`${JSON.stringify({ op: "report" })}\n`);
      return webPage.lines.some((line) => line.startsWith("failed ") || (line.startsWith("{") && (JSON.parse(line).error || !JSON.parse(line).url?.endsWith("/champs.html"))));
    }, 15000);
  });
  webPage?.child.kill();

  running = await startProgram(program, programPath, driverPath, []);
  const { session } = running;
  const pid = busNameOwnerPid(program.env, program.busName);
  await waitFor("the meetings page", () => click(session, "nav a, nav button", "Meetings") || click(session, "nav a, nav button", "Réunions"));
  await waitFor("the file transcription page", () => click(session, ".page-actions button", "file") || click(session, ".page-actions button", "fichier"));
  await queueFile(session, pid, queued);
  await waitFor("the file queued", async () => (await rows(session)).length === 1);
  const page = await session.run("return location.href;");
  const before = await rows(session);
  const mainWindow = await waitFor("the program's window", () => xdotool(["search", "--onlyvisible", "--pid", String(pid), "--name", "^Tovrelin$"]).split("\n")[0], 60000);
  // Whatever reaches the page's document is counted, in the capture phase.
  await session.run(`window.__e2eDrags = [];
    for (const name of ["dragenter", "dragover", "drop"]) window.addEventListener(name, (e) => window.__e2eDrags.push(name), true);`);

  const cases = [
    { name: "an audio file", uris: [droppedUri] },
    { name: "an audio file offered as a move", uris: [droppedUri], move: true },
    { name: "two files", uris: [droppedUri, pathToFileURL(later).href] },
    { name: "a link", uris: [LINK] },
  ];
  for (const { name, uris, move } of cases) {
    await check(`${name} dropped on the window leaves the page, its queue and the file as they were`, async () => {
      const report = await dragOnto(mainWindow, uris, { move });
      const end = report.find((e) => e.event === "end");
      if (end.result === "dropped") throw new Error(`the window took the drop: ${JSON.stringify(report)}`);
      if (report.some((e) => e.event === "delete")) throw new Error("the source was told to delete its file");
      if (!existsSync(dropped) || statSync(dropped).size !== droppedSize) throw new Error("the dropped file changed");
      expectEqual(await session.run("return location.href;"), page, "the page's address");
      expectEqual(await session.run("return window.__e2eDrags;"), [], "drag events in the page");
      expectEqual(await rows(session), before, "the queue");
    });
  }

  await check("the program goes on working after the drops", async () => {
    const answer = await session.invoke("whisper_model_status", {});
    if (!answer.ok) throw new Error(`whisper_model_status: ${JSON.stringify(answer)}`);
    await queueFile(session, pid, later);
    await waitFor("the second file queued", async () => (await rows(session)).length === 2);
  });
}

await runTests(main, async () => {
  webPage?.child.kill();
  await running?.stop();
  program.cleanup();
});
