import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";
import { LANGUAGES, stringsOf } from "./i18n/split";
import { TABLE } from "./i18n/table";
import { installStrings } from "./i18n/translate";

// The suites run beside native builds; a page that renders in 50 ms on a
// quiet machine can take over a second then.
configure({ asyncUtilTimeout: 5000 });

// Every suite reads both languages at once, as if the page had loaded them.
for (const language of LANGUAGES) installStrings(language, stringsOf(TABLE, language));
