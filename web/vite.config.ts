import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { configDefaults, defineConfig } from "vitest/config";

const root = dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  plugins: [react()],
  base: "/",
  // The translation table ships as one JSON document, parsed once per page.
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
        // The page side of the shell and the translation table serve both pages.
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
