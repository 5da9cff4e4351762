import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// The suites run beside native builds; a page that renders in 50 ms on a
// quiet machine can take over a second then.
configure({ asyncUtilTimeout: 5000 });
