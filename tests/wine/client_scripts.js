// Receipt lines in the scripts no code table holds, through "KD-R310.POSPrinter" in
// Unicode (997): Greek and Turkish from their code tables, each other run drawn by the
// system's text engine and printed as user-defined characters in line with the text
// around it, a price in a column after it. The check reads the lines back with OCR and
// finds the prices right-aligned.
var failures = 0;
function check(what, actual, expected) {
  if (actual !== expected) {
    WScript.Echo("FAIL " + what + ": got " + actual + ", expected " + expected);
    failures++;
  } else {
    WScript.Echo("PASS " + what);
  }
}

var lines = [
  ["Greek", "\u039a\u03b1\u03c6\u03ad\u03c2 \u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03cc\u03c2", 15],
  ["Turkish", "T\u00fcrk kahvesi \u015fekerli", 20],
  ["Hebrew", "\u05e7\u05e4\u05d4 \u05e9\u05d7\u05d5\u05e8", 8],
  ["Arabic", "\u0642\u0647\u0648\u0629 \u0639\u0631\u0628\u064a\u0629", 10],
  ["Thai", "\u0e01\u0e32\u0e41\u0e1f\u0e40\u0e22\u0e47\u0e19", 7],
  ["Vietnamese", "C\u00e0 ph\u00ea s\u1eefa \u0111\u00e1", 13],
  ["Japanese", "\u30b3\u30fc\u30d2\u30fc", 8],
  ["Chinese", "\u5496\u5561", 4],
  ["Korean", "\ucee4\ud53c", 4],
  ["Symbols", "\u2615 \u2605 \u2665 \u201egut\u201c", 11]
];  // no comma after the last: JScript would count an empty element

var printer;
try {
  printer = new ActiveXObject("KD-R310.POSPrinter");
  check("open", printer.OpenService("POSPrinter", "Receipt", null), 0);
  check("Unicode without being set", printer.GetPropertyNumber(8002), 997);
  check("claim", printer.Claim(1000), 0);
  printer.SetPropertyNumber(3, 1);
  for (var i = 0; i < lines.length; i++) {
    // The name padded to 24 columns as a POS application counts them (two for a wide
    // character, none for a mark), then the price.
    var pad = "";
    for (var k = lines[i][2]; k < 24; k++) pad += " ";
    check("print " + lines[i][0], printer.PrintNormal(2, lines[i][1] + pad + "4,50\n"), 0);
  }
  check("double size", printer.PrintNormal(2, "\u001b|4C" + lines[7][1] + " 9,00\n"), 0);
  check("cut", printer.CutPaper(100), 0);
  check("close", printer.Close(), 0);
} catch (e) {
  WScript.Echo("FAIL exception: " + e.message);
  failures++;
}
WScript.Echo("END");
WScript.Quit(failures ? 1 : 0);
