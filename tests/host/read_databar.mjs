// Reads the GS1 DataBar forms in a picture with ZXing-C++ 3 (the zxing-wasm package that
// tools/setup.sh installs), which reads the stacked forms that the Debian ZXing does not.
// Usage: node read_databar.mjs READERS_DIR PICTURE.png
// Prints "Format:]e0(01)..." for the first DataBar symbol found, or "nothing read".
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [readers, picture] = process.argv.slice(2);
const module = `${readers}/node_modules/zxing-wasm/dist/es/reader/index.js`;
const { prepareZXingModule, readBarcodes } = await import(pathToFileURL(module).href);
prepareZXingModule({
  overrides: { wasmBinary: readFileSync(`${readers}/node_modules/zxing-wasm/dist/reader/zxing_reader.wasm`) },
});
const results = await readBarcodes(new Uint8Array(readFileSync(picture)), {
  formats: ["DataBar", "DataBarExpanded"],
  tryHarder: true,
  tryRotate: true,
});
const found = results.find((r) => r.isValid);
process.stdout.write(found ? `${found.format}:${found.symbologyIdentifier}${found.text}` : "nothing read");
