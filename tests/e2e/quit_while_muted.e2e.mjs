// End to end on the headless desktop: a dictation that muted the speakers
// (the default sink) and the program ended under it, by SIGTERM or from the
// tray's menu, leaves the sink unmuted.
// Usage: node quit_while_muted.e2e.mjs <tovrelin-e2e-test-key> <WebKitWebDriver>
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { check, runTests, waitFor } from "./webdriver.mjs";
import { FieldApp, TrayHost, busNameOwnerPid, installReferenceEngine, prepareProgram, startDictation, startProgram, trace, waitForEngine } from "./dictation.mjs";

const [programPath, driverPath] = process.argv.slice(2);
const program = prepareProgram("mute", { settings: { shortcutMode: "toggle", muteOutputDuringDictation: true } });
const sink = execFileSync("pactl", ["get-default-sink"], { encoding: "utf8" }).trim();
const muted = () => /yes/.test(execFileSync("pactl", ["get-sink-mute", sink], { encoding: "utf8" }));

// The program with a dictation running that muted the sink; answers its pid.
async function mutedProgram(field) {
  const running = await startProgram(program, programPath, driverPath);
  await waitForEngine(running.session);
  await field.focus("line");
  await startDictation(running.session, "toggle");
  await waitFor("the sink muted by the dictation", muted);
  trace(`${sink} muted`);
  return { running, pid: busNameOwnerPid(program.env, program.busName) };
}

let field = null;
let tray = null;
let running = null;

async function main() {
  installReferenceEngine(program);
  execFileSync("pactl", ["set-sink-mute", sink, "0"]);
  field = await FieldApp.start(program.env);

  await check("SIGTERM during a dictation that muted the speakers ends the program with them unmuted", async () => {
    let pid;
    ({ running, pid } = await mutedProgram(field));
    process.kill(pid, "SIGTERM");
    await waitFor("the program to end", () => !existsSync(`/proc/${pid}`));
    if (muted()) throw new Error(`${sink} is still muted`);
    running.driver.kill();
    running = null;
  });

  await check("Quit from the tray's menu during a dictation that muted the speakers ends the program with them unmuted", async () => {
    execFileSync("pactl", ["set-sink-mute", sink, "0"]);
    tray = new TrayHost(program.env);
    await tray.line("ready");
    let pid;
    ({ running, pid } = await mutedProgram(field));
    await tray.line("registered");
    await tray.click(["Quitter Tovrelin", "Quit Tovrelin"]);
    await waitFor("the program to end", () => !existsSync(`/proc/${pid}`));
    if (muted()) throw new Error(`${sink} is still muted`);
    running.driver.kill();
    running = null;
  });
}

await runTests(main, async () => {
  await running?.stop();
  tray?.end();
  await field?.quit();
  execFileSync("pactl", ["set-sink-mute", sink, "0"]);
  program.cleanup();
});
