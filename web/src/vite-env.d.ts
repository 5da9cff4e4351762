/// <reference types="vite/client" />

// The translation table's cuts, made at build time (vite.config.ts).
declare module "virtual:tovrelin-strings/fr" {
  const strings: Readonly<Record<string, string>>;
  export default strings;
}
declare module "virtual:tovrelin-strings/en" {
  const strings: Readonly<Record<string, string>>;
  export default strings;
}
declare module "virtual:tovrelin-strings/overlay" {
  const strings: Readonly<Record<"fr" | "en", Readonly<Record<string, string>>>>;
  export default strings;
}
