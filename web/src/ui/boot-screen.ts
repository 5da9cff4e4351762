// The loading screen the root draws first (`LoadingScreen`), written into the
// page itself at build time so that the window paints it before the page's
// code has run; React's first render replaces it. It carries both languages'
// texts, and public/boot-screen.js picks one as the root will.
import type { Entry } from "../i18n/split";

export const BOOT_SCREEN_ID = "boot-screen";
const LABEL_KEY = "app.loading.label";
const TEXT_KEY = "app.loading.session";

const escaped = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

export function bootScreenMarkup(table: Readonly<Record<string, Entry>>): string {
  const label = table[LABEL_KEY];
  const text = table[TEXT_KEY];
  if (!label || !text) throw new Error(`the translation table lacks ${LABEL_KEY} or ${TEXT_KEY}`);
  return [
    `<div id="${BOOT_SCREEN_ID}" class="screen screen--loading" role="status" aria-label="${escaped(label.en)}" data-label-fr="${escaped(label.fr)}">`,
    `<div class="titlebar-strip" data-drag-region=""></div>`,
    `<div class="loading-body">`,
    `<svg class="brand-mark" width="48" height="48" viewBox="0 0 32 32" aria-hidden="true" focusable="false"><rect width="32" height="32" rx="8" fill="#ff8474"></rect><path d="M7 17h3l2-7 3 13 3-17 3 11h4" fill="none" stroke="#1d1210" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"></path></svg>`,
    `<p class="loading-text" data-text-fr="${escaped(text.fr)}">${escaped(text.en)}</p>`,
    `</div>`,
    `</div>`,
  ].join("");
}
