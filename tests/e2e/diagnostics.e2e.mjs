// End to end: the sign-in screen's full diagnostic report lands in the
// desktop's download folder (named by its user-dirs setting, made when
// missing), whole, masked, and never over an earlier report; the page hears
// once the file is there.
// Usage: node diagnostics.e2e.mjs <tovrelin-e2e> <WebKitWebDriver>
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { events, prepareProgram, startProgram } from "./dictation.mjs";
import { check, expectEqual, runTests, waitFor } from "./webdriver.mjs";

const [programPath, driverPath] = process.argv.slice(2);
// Probes go to a closed loopback port: no outside host is ever asked.
const program = prepareProgram("diagnostics", { settings: { backendUrl: "https://127.0.0.1:9/" } });
const downloads = join(program.base, "Téléchargements");
mkdirSync(program.env.XDG_CONFIG_HOME, { recursive: true });
writeFileSync(join(program.env.XDG_CONFIG_HOME, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
let running = null;

const saved = () => {
  try {
    return readdirSync(downloads).sort();
  } catch {
    return [];
  }
};

async function downloadReport(session) {
  await session.click("button[name=diagnostics]");

  // The notice comes only once the shell said the file is whole.
  return waitFor("the saved notice", () => session.run(`return /Journal complet enregistré dans vos téléchargements\.|Full log saved to your downloads\./.test(document.body.innerText);`), 60000);
}

await runTests(
  async () => {
    running = await startProgram(program, programPath, driverPath, ["download-finished"]);
    const { session } = running;
    await waitFor("the sign-in screen", () => session.run(`return document.querySelector("button[name=diagnostics]") !== null;`), 60000);

    await check("the report is written whole into the desktop's download folder, masked", async () => {
      await session.run(`console.error("rappel dev@tovrelin.test https://svc.test/cb?code=SECRETCODE Bearer SECRETTOKEN");`);
      await downloadReport(session);
      const names = saved();
      if (names.length !== 1 || !/^tovrelin-diagnostics-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.txt$/.test(names[0])) throw new Error(`saved: ${names}`);
      const report = readFileSync(join(downloads, names[0]), "utf8");
      if (!report.startsWith("Tovrelin — diagnostic complet Linux\n")) throw new Error(`report starts ${report.slice(0, 80)}`);
      for (const secret of ["dev@tovrelin.test", "SECRETCODE", "SECRETTOKEN"]) if (report.includes(secret)) throw new Error(`${secret} in the report`);
      for (const line of ["== Journal de l’application", "CONSOLE — console.error", "[e-mail]", "https://svc.test/cb", "Mise à jour Linux (/api/linux-update) : ÉCHEC"])
        if (!report.includes(line)) throw new Error(`no ${line} in the report:\n${report}`);
    });

    await check("downloads of one name never write over each other, and nothing temporary stays", async () => {
      writeFileSync(join(downloads, "meme-nom.txt"), "mine");
      let finished = [];
      for (const href of ['URL.createObjectURL(new Blob(["un"]))', '"data:text/plain,deux"']) {
        await session.run(`const a = document.createElement("a"); a.href = ${href}; a.download = "meme-nom.txt"; document.body.append(a); a.click(); a.remove();`);
        finished = await waitFor("the download to finish", async () => {
          const list = (await events(session, "download-finished")).filter((e) => e.payload.name === "meme-nom.txt");
          return list.length === finished.length + 1 ? list : null;
        });
      }
      expectEqual(finished.map((e) => e.payload.path).sort(), [join(downloads, "meme-nom (1).txt"), join(downloads, "meme-nom (2).txt")], "paths");
      expectEqual(readFileSync(join(downloads, "meme-nom.txt"), "utf8"), "mine", "the user's file");
      expectEqual([readFileSync(join(downloads, "meme-nom (1).txt"), "utf8"), readFileSync(join(downloads, "meme-nom (2).txt"), "utf8")].sort(), ["deux", "un"], "contents");
      const names = saved();
      if (names.some((n) => n.startsWith(".tovrelin-partial-"))) throw new Error(`a temporary file stayed: ${names}`);
    });
  },
  async () => {
    await running?.stop();
    program.cleanup();
  },
);
