// Under node 18 and later this toolchain's loader sees a global fetch() and tries to fetch the
// .wasm by its file path, which fails; hiding fetch makes it read the file instead.
var fetch;
