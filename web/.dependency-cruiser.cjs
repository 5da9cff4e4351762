// The front end's layers, bottom to top; each may import only from itself and
// the layers below it. Feature folders are everything in src/ that is not
// named here; app/ (the root and the frame) sits above them and only composes.
// Run by `npm run deps` (and so by scripts/test): an upward import or an
// import circle fails it.
const LAYERS = [
  { name: "shell", path: "^src/shell/" },
  { name: "i18n", path: "^src/i18n/" },
  { name: "library", path: "^src/library/" },
  { name: "ui", path: "^src/ui/" },
  { name: "features", path: null },
  { name: "app", path: "^src/app/|^src/main\\.tsx$" },
];

const named = LAYERS.filter((layer) => layer.path);
const anyNamed = named.map((layer) => layer.path).join("|");
const pathOf = (layer) => layer.path ?? "^src/";
const pathNotOf = (layer) => (layer.path ? undefined : anyNamed);

const upward = [];
LAYERS.forEach((layer, index) => {
  const above = LAYERS.slice(index + 1);
  if (above.length === 0) return;
  upward.push({
    name: `${layer.name}-imports-only-below`,
    comment: `${layer.name} may import only from ${LAYERS.slice(0, index + 1)
      .map((l) => l.name)
      .join(", ")}`,
    severity: "error",
    from: { path: pathOf(layer), pathNot: pathNotOf(layer) },
    to: {
      path: above.map(pathOf).join("|"),
      // The features layer is "everything else": an import into it from a
      // named layer below is any import outside the layers at or below.
      pathNot: LAYERS.slice(0, index + 1)
        .filter((l) => l.path)
        .map((l) => l.path)
        .concat(
          // The root's fake native side is shared by the tests of features
          // that drive a piece of the native side; it is never bundled.
          layer.name === "features" ? ["^src/app/fake-ports\\.ts$"] : [],
        )
        .join("|"),
    },
  });
});
// The fake native side is for tests only.
upward.push({
  name: "fake-ports-only-in-tests",
  severity: "error",
  from: { path: "^src/", pathNot: "\\.test\\.tsx?$|^src/app/fake-ports\\.ts$" },
  to: { path: "^src/app/fake-ports\\.ts$" },
});

module.exports = {
  forbidden: [
    ...upward,
    {
      name: "no-circular",
      comment: "Two modules that need each other are one module, or share a notion that belongs a layer down.",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    {
      name: "library-is-pure",
      comment: "The library model holds values and their changes: no React.",
      severity: "error",
      from: { path: "^src/library/" },
      to: { path: "node_modules/(react|react-dom)/" },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".json"] },
  },
};
