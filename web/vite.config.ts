import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { configDefaults, defineConfig } from "vitest/config";
import { type Entry, LANGUAGES, overlayKey, stringsOf } from "./src/i18n/split.ts";
import { bootScreenMarkup } from "./src/ui/boot-screen.ts";

const root = dirname(fileURLToPath(import.meta.url));
const TABLE = resolve(root, "src/i18n/table.json");

// The translation table cut at build time: "virtual:tovrelin-strings/fr" and
// ".../en" hold one language each, loaded by the main page on demand;
// ".../overlay" holds the overlay window's keys in both languages.
function translationStrings(): Plugin {
  const prefix = "virtual:tovrelin-strings/";
  return {
    name: "tovrelin-strings",
    resolveId: (id) => (id.startsWith(prefix) ? `\0${id}` : undefined),
    load(id) {
      if (!id.startsWith(`\0${prefix}`)) return undefined;
      this.addWatchFile(TABLE);
      const table = JSON.parse(readFileSync(TABLE, "utf8")) as Record<string, Entry>;
      const cut = id.slice(prefix.length + 1);
      const language = LANGUAGES.find((l) => l === cut);
      let strings: unknown;
      if (cut === "overlay") strings = Object.fromEntries(LANGUAGES.map((l) => [l, stringsOf(table, l, overlayKey)]));
      else if (language) strings = stringsOf(table, language);
      else this.error(`no translation cut named ${cut}`);
      // Parsed once as one JSON document, which is faster than an object literal.
      return `export default JSON.parse(${JSON.stringify(JSON.stringify(strings))});`;
    },
  };
}

// The main page's loading screen, written into its markup (see
// src/ui/boot-screen.ts) where it holds the "<!-- boot-screen -->" mark.
function bootScreen(): Plugin {
  const mark = "<!-- boot-screen -->";
  return {
    name: "tovrelin-boot-screen",
    transformIndexHtml(html, context) {
      if (!context.filename.endsWith("/index.html")) return html;
      if (!html.includes(mark)) throw new Error(`index.html lacks the ${mark} mark`);
      const table = JSON.parse(readFileSync(TABLE, "utf8")) as Record<string, Entry>;
      return html.replace(mark, bootScreenMarkup(table));
    },
  };
}

// The main page's code starts once its loading screen has painted: parsed
// at once, the entry's half a megabyte held that paint back by some 50 ms.
// The built page names its entry in a "tovrelin-application" meta, which
// public/boot-screen.js starts after the first frame. Its module preloads go
// too: the program's scheme is not cached, so each preload was fetched again
// by the import it was meant to serve.
function applicationAfterFirstPaint(): Plugin {
  return {
    name: "tovrelin-application-after-first-paint",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        if (!context.filename.endsWith("/index.html")) return html;
        const entry = /\s*<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(html);
        if (!entry) throw new Error("index.html has no module entry to start after the first paint");
        return html.replace(entry[0], `\n    <meta name="tovrelin-application" content="${entry[1]}">`).replace(/\s*<link rel="modulepreload"[^>]*>/g, "");
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), translationStrings(), bootScreen(), applicationAfterFirstPaint()],
  base: "/",
  json: { stringify: true },
  build: {
    outDir: resolve(root, "../dist"),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: resolve(root, "index.html"),
        overlay: resolve(root, "overlay.html"),
      },
      output: {
        // The page side of the shell and the translation lookup serve both pages.
        manualChunks(id) {
          if (/\/src\/(shell|i18n)\//.test(id) && !id.endsWith(".tsx")) return "window";
          return undefined;
        },
        // Fonts keep their family and range in the name: ibm-plex-sans-latin-<hash>.woff2.
        assetFileNames: (asset) => {
          const name = asset.names?.[0] ?? "";
          if (name.endsWith(".woff2")) return `assets/${name.replace(/-wght-normal\.woff2$/, "")}-[hash][extname]`;
          return "assets/[name]-[hash][extname]";
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test-setup.ts"],
    // CI machines run the native build beside these tests; a cold first
    // render can take seconds there.
    testTimeout: 30_000,
    // Calendar dates are checked in a zone with summer time: those tests run
    // in a project of their own whose processes start with TZ=Europe/Paris.
    projects: [
      { extends: true, test: { name: "unit", exclude: [...configDefaults.exclude, "**/*.paris.test.ts"] } },
      { extends: true, test: { name: "paris", include: ["src/**/*.paris.test.ts"], env: { TZ: "Europe/Paris" } } },
    ],
  },
});
