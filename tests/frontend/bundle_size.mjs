// What each page of the built front end loads before it can draw: the
// scripts, preloads and style sheets its HTML names, raw and gzip-compressed.
//   node tests/frontend/bundle_size.mjs [dist folder]   (after scripts/build)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const dist = process.argv[2] ?? new URL("../../dist", import.meta.url).pathname;
const kB = (n) => (n / 1000).toFixed(1);
for (const page of ["index.html", "overlay.html"]) {
  const html = readFileSync(join(dist, page), "utf8");
  const files = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  let js = [0, 0];
  let css = [0, 0];
  for (const file of files) {
    const bytes = readFileSync(join(dist, file));
    const sum = file.endsWith(".js") ? js : css;
    sum[0] += bytes.length;
    sum[1] += gzipSync(bytes, { level: 9 }).length;
  }
  console.log(`${page}: JavaScript ${kB(js[0])} kB (gzip ${kB(js[1])} kB), CSS ${kB(css[0])} kB (gzip ${kB(css[1])} kB); ${files.join(" ")}`);
}
