// Bundles one of the front end's benchmark modules into a script that a
// page (or Node) runs as is: an IIFE that defines the global `name`. Vite
// comes from the front end's own dependencies.
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

export async function buildPageScript(webDir, entry, name) {
  const vitePath = createRequire(join(webDir, "package.json")).resolve("vite");
  const { build } = await import(pathToFileURL(vitePath).href);
  const output = await build({
    root: webDir,
    configFile: false,
    logLevel: "silent",
    build: { write: false, minify: false, lib: { entry: join(webDir, entry), formats: ["iife"], name } },
  });
  return (Array.isArray(output) ? output : [output]).flatMap((o) => o.output).find((c) => c.type === "chunk").code;
}
