// Bar code data kept exact through "KD-R310.POSPrinter" (JScript, whose strings carry any
// character and NULs): the 2D symbols carry the caller's text as UTF-8 at every turn, a
// NUL is data to CODE128 and QR codes, a 1D symbology refuses characters it cannot
// encode with nothing sent, and out-of-range
// numbers are refused. Each receipt's line "READ reader text" tells the runner's check
// what an independent reader must find in its picture.
var failures = 0;
function check(what, actual, expected) {
  if (actual !== expected) {
    WScript.Echo("FAIL " + what + ": got " + actual + ", expected " + expected);
    failures++;
  } else {
    WScript.Echo("PASS " + what);
  }
}

var printer;
// Cyrillic and the euro sign; the reader's bytes are compared in hex with their UTF-8.
var privet = "\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac";
var privetUtf8 = "D09FD180D0B8D0B2D0B5D18220E282AC";
// A ticket of 300 bytes for an Aztec code.
var ticket = "TICKET 0042;FROM Berlin Hbf;TO Hamburg Hbf;2026-12-24 10:15;CAR 7 SEAT 42;EUR 39.90;";
for (var t = 0; ticket.length < 300; t++) ticket += String.fromCharCode(65 + t % 26);
// Symbology, data, Width, and what the reader finds.
var codes = [
  [204, privet, 300, "zxing-bytes QRCode:" + privetUtf8],
  [201, privet, 300, "zxing-bytes PDF417:" + privetUtf8],
  // A NUL is data where the symbology carries it.
  [110, "AB\u0000CD", 300, "zxing-bytes Code128:4142004344"],
  [204, "QR\u0000NUL", 300, "zxing-bytes QRCode:5152004E554C"],
  // The further symbols with the data shops give them; GS1 data as its element string,
  // GS first for a GS1 DataMatrix.
  [203, "\u001d0109501101530003172612311" + "0ABC123", 300, "zxing-any DataMatrix:01095011015300031726123110ABC123"],
  [206, ticket, 400, "zxing-any Aztec:" + ticket],
  [206, "KD-R310", 200, "zxing-any Aztec:KD-R310"],
  [202, "KD-R310 MaxiCode receipt 0042", 300, "zxing-any MaxiCode:KD-R310 MaxiCode receipt 0042"],
  [131, "0950110153000", 300, "zxing-any DataBar:09501101530003"],
  [132, "0109501101530003" + "3103001250" + "3922499", 400,
   "zxing-any DataBarExpanded:(01)09501101530003(3103)001250(3922)499"],
  [119, "490272000507" + "12345", 400, "zbar-supplement EAN-13:4902720005074 EAN-5:12345"],
  [111, "01234567890" + "12", 400, "zbar-supplement EAN-2:12 UPC-A:012345678905"]
];
var rotations = [1, 257, 259, 258];
// Data a 1D symbology cannot carry, and numbers out of range: 106, nothing printed.
var refused = [
  ["CODE128 of a letter beyond ASCII", 110, "Z\u00fcrich", 80, 300, -2, -13],
  ["CODE128 of letters no code page near it has", 110, "\u017b\u0141", 80, 300, -2, -13],
  ["CODE128 of Cyrillic", 110, "\u041c\u043e\u0441\u043a\u0432\u0430", 80, 300, -2, -13],
  ["Height -80", 110, "KD-R310", -80, 300, -2, -13],
  ["Width -1", 110, "KD-R310", 80, -1, -2, -13],
  ["Width 0", 110, "KD-R310", 80, 0, -2, -13],
  ["Alignment -7", 110, "KD-R310", 80, 300, -7, -13],
  ["Alignment 100000", 110, "KD-R310", 80, 300, 100000, -13],
  ["TextPosition -99", 110, "KD-R310", 80, 300, -2, -99]
];  // no comma after the last: JScript would count an empty element

try {
  printer = new ActiveXObject("KD-R310.POSPrinter");
  check("open", printer.OpenService("POSPrinter", "Receipt", null), 0);
  check("claim", printer.Claim(1000), 0);
  printer.SetPropertyNumber(3, 1);
  check("enabled", printer.GetPropertyNumber(6), 0);
  // A code page without Cyrillic does not matter to the symbols.
  printer.SetPropertyNumber(8002, 1252);
  for (var r = 0; r < rotations.length; r++) {
    printer.SetPropertyNumber(8036, rotations[r]);
    for (var i = 0; i < codes.length; i++) {
      var c = codes[i];
      var what = "symbology " + c[0] + " turned " + rotations[r];
      check(what, printer.PrintBarCode(2, c[1], c[0], 80, c[2], -2, -13), 0);
      check(what + ": cut", printer.CutPaper(100), 0);
      WScript.Echo("READ " + c[3]);
    }
  }
  printer.SetPropertyNumber(8036, 1);
  for (var k = 0; k < refused.length; k++) {
    var f = refused[k];
    check("refused: " + f[0], printer.PrintBarCode(2, f[2], f[1], f[3], f[4], f[5], f[6]), 106);
    check("ResultCode after: " + f[0], printer.GetPropertyNumber(6), 106);
  }
  check("the call after the refusals", printer.PrintBarCode(2, "490272000507", 104, 80, 300, -2, -13), 0);
  check("its cut", printer.CutPaper(100), 0);
  WScript.Echo("READ zbar EAN-13:4902720005074");
  check("close", printer.Close(), 0);
} catch (e) {
  WScript.Echo("FAIL script error " + (e.number >>> 0).toString(16) + " " + e.description);
  failures++;
}
if (failures === 0) WScript.Echo("END");
WScript.Quit(failures);
