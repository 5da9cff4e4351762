// What each page of the built front end loads before its code can draw: the
// scripts, preloads and style sheets its HTML names (the main page names its
// entry in a meta, started after its loading screen has painted), with the
// scripts they import statically, raw and gzip-compressed; the main page also
// loads its interface language's texts before its first render (one of the
// language chunks listed last).
//   node tests/frontend/bundle_size.mjs [dist folder]   (after scripts/build)
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const dist = process.argv[2] ?? new URL("../../dist", import.meta.url).pathname;
const kB = (n) => (n / 1000).toFixed(1);
const sizes = (file) => {
  const bytes = readFileSync(join(dist, file));
  return [bytes.length, gzipSync(bytes, { level: 9 }).length];
};
for (const page of ["index.html", "overlay.html"]) {
  const html = readFileSync(join(dist, page), "utf8");
  const files = [...html.matchAll(/(?:src|href|content)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  // A static import, not a dynamic import("..."): what a module needs before it runs.
  for (const file of files) {
    if (!file.endsWith(".js")) continue;
    for (const m of readFileSync(join(dist, file), "utf8").matchAll(/\bimport\s*(?:[^"'();]*?from\s*)?"\.\/([^"]+\.js)"/g)) {
      const imported = `assets/${m[1]}`;
      if (!files.includes(imported)) files.push(imported);
    }
  }
  let js = [0, 0];
  let css = [0, 0];
  for (const file of files) {
    const [raw, gzip] = sizes(file);
    const sum = file.endsWith(".js") ? js : css;
    sum[0] += raw;
    sum[1] += gzip;
  }
  console.log(`${page}: JavaScript ${kB(js[0])} kB (gzip ${kB(js[1])} kB), CSS ${kB(css[0])} kB (gzip ${kB(css[1])} kB); ${files.join(" ")}`);
}
for (const file of readdirSync(join(dist, "assets")).filter((name) => /^(fr|en)-[\w-]+\.js$/.test(name))) {
  const [raw, gzip] = sizes(join("assets", file));
  console.log(`texts ${file.slice(0, 2)}: JavaScript ${kB(raw)} kB (gzip ${kB(gzip)} kB); assets/${file}`);
}
