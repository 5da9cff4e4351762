// What each page of the built front end loads before it can draw: the
// scripts, preloads and style sheets its HTML names, raw and gzip-compressed;
// the main page also loads its interface language's texts before its first
// frame (one of the language chunks listed last).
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
  const files = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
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
