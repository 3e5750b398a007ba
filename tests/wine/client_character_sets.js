// Text in the printer's code tables through "KD-R310.POSPrinter" (JScript, whose strings
// carry any character): every listed CharacterSet selects its table with ESC t n and its
// characters go out as that table's bytes; Unicode (997) switches tables inside a line
// where it must; MapCharacterSet 0 sends the codes unmapped; RecLineChars 56 selects
// font B; a configured CharacterSet and RecLineChars are selected at the claim. The
// runner checks the bytes and the text the simulated printer read from them.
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
function writeNumber(what, index, value, result) {
  printer.SetPropertyNumber(index, value);
  check(what, printer.GetPropertyNumber(6), result);
}

// Selects a CharacterSet and prints a line of characters its table has.
function printIn(characterSet, text) {
  writeNumber("CharacterSet " + characterSet, 8002, characterSet, 0);
  check("CharacterSet reads " + characterSet, printer.GetPropertyNumber(8002), characterSet);
  check("print in " + characterSet, printer.PrintNormal(2, text + "\n"), 0);
}

var inTables = [
  [437, "\u00c7 \u00fc \u00e9 \u00bd \u2554\u2550\u2557 \u2591 \u00df"],
  [850, "\u00d8 \u00f8 \u00c3 \u00e3 \u00ae \u00be"],
  [852, "\u0141\u00f3d\u017a P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd"],
  [858, "\u20ac 5,00 \u00d8"],
  [860, "\u00c3 \u00d5 \u00c7 \u00ea"],
  [863, "\u00c0 \u00c8 \u00b6 \u00a7"],
  [865, "\u00d8 \u00f8 \u00a4 \u00c5"],
  [866, "\u041f\u0440\u0438\u0432\u0435\u0442 \u2554\u2550\u2557"]
];  // no comma after the last: JScript would count an empty element
// The further tables, Greek to Vietnamese, each selected alone.
var moreTables = [
  [737, "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5"],
  [775, "R\u012bga \u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e"],
  [855, "\u0411\u0435\u043e\u0433\u0440\u0430\u0434 \u0452\u0459\u045a\u045b\u045f"],
  [857, "\u0130stanbul \u011f\u00fc\u015f\u00f6\u00e7 \u0131"],
  [862, "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"],
  [864, "\ufefb \ufe8d \ufe8f \ufe95 \ufee1"],
  [874, "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35 \u0e3f"],
  [1048, "\u049a\u0430\u0437\u0430\u049b\u0441\u0442\u0430\u043d \u04d9\u0493\u049b\u04a3\u04e9\u04b1\u04af\u04bb\u0456"],
  [1250, "\u0141\u00f3d\u017a Gy\u0151r \u20ac"],
  [1251, "\u041f\u0440\u0438\u0432\u0435\u0442 \u00ab\u0451\u0436\u00bb \u2116"],
  [1253, "\u0393\u03b5\u03b9\u03ac \u03c3\u03bf\u03c5 \u20ac"],
  [1254, "\u0130stanbul \u011f\u00fc\u015f\u00f6\u00e7 \u0131 \u20ac"],
  [1255, "\u05e9\u05dc\u05d5\u05dd \u20aa"],
  [1256, "\u0645\u0631\u062d\u0628\u0627 \u20ac"],
  [1257, "R\u012bga Kaunas \u20ac"],
  [1258, "Vi\u00ea\u0323t Nam \u01a1 \u01b0 \u0111 \u20ab"]
];  // no comma after the last
var windows1252 = "\u20ac \u201a \u0152 \u2122 \u00e9 \u00f1";
// Latin-1 and the euro, Polish, Czech, Cyrillic and box drawing (what no table has is
// drawn by the text engine, which the scripts client tests).
var mixed = "Caf\u00e9 5,00 \u20ac \u0141\u00f3d\u017a P\u0159\u00edli\u0161 " +
            "\u041f\u0440\u0438\u0432\u0435\u0442 \u2554\u2550\u2557";

try {
  printer = new ActiveXObject("KD-R310.POSPrinter");
  check("open", printer.OpenService("POSPrinter", "Receipt", null), 0);
  check("capability: Unicode", printer.GetPropertyNumber(8548), 997);
  check("capability: mapping", printer.GetPropertyNumber(8558), 1);
  check("the list", printer.GetPropertyString(1008001), "437,737,775,850,852,855,857,858,860,862,863,864,865,866,874,1048,1250,1251,1252,1253,1254,1255,1256,1257,1258,997");
  check("mapping on", printer.GetPropertyNumber(8045), 1);
  check("claim", printer.Claim(1000), 0);
  printer.SetPropertyNumber(3, 1);

  for (var i = 0; i < inTables.length; i++) printIn(inTables[i][0], inTables[i][1]);
  check("a character PC866 lacks prints as ?", printer.PrintNormal(2, "\u20ac\n"), 0);
  printIn(1252, windows1252);
  for (var j = 0; j < moreTables.length; j++) printIn(moreTables[j][0], moreTables[j][1]);

  writeNumber("CharacterSet 997", 8002, 997, 0);
  check("one Unicode line", printer.PrintNormal(2, mixed + "\n"), 0);

  // Refused character sets change nothing.
  writeNumber("CharacterSet 932", 8002, 932, 106);
  writeNumber("CharacterSet 12345", 8002, 12345, 106);
  check("CharacterSet unchanged", printer.GetPropertyNumber(8002), 997);

  // Unmapped: the application's codes go out as bytes, above 255 "?".
  writeNumber("MapCharacterSet 0", 8045, 0, 0);
  check("unmapped", printer.PrintNormal(2, "\u00d5\u0082a\u20ac\n"), 0);
  writeNumber("MapCharacterSet 2", 8045, 2, 106);
  writeNumber("MapCharacterSet 1", 8045, 1, 0);

  // 56 columns in font B; 57 is refused.
  writeNumber("RecLineChars 56", 8016, 56, 0);
  check("56 columns", printer.PrintNormal(2, "12345678901234567890123456789012345678901234567890123456\n"), 0);
  writeNumber("RecLineChars 57", 8016, 57, 106);
  check("RecLineChars stays", printer.GetPropertyNumber(8016), 56);
  check("RecLineWidth of 56 font B characters", printer.GetPropertyNumber(8020), 504);
  check("ESC|N keeps font B", printer.PrintNormal(2, "\u001b|NB\n"), 0);
  writeNumber("RecLineChars 42", 8016, 42, 0);
  check("cut", printer.CutPaper(100), 0);
  check("close", printer.Close(), 0);

  // A device configured for PC865 and 56 columns: the claim selects both.
  check("open Nordic", printer.OpenService("POSPrinter", "Nordic", null), 0);
  check("Nordic list", printer.GetPropertyString(1008001), "865,1252,997");
  check("Nordic CharacterSet", printer.GetPropertyNumber(8002), 865);
  check("claim Nordic", printer.Claim(1000), 0);
  printer.SetPropertyNumber(3, 1);
  check("Nordic RecLineChars", printer.GetPropertyNumber(8016), 56);
  check("print in PC865", printer.PrintNormal(2, "Bl\u00e5b\u00e6r 5,00 kr \u00a4\n"), 0);
  writeNumber("CharacterSet 850, not in the list", 8002, 850, 106);
  check("close Nordic", printer.Close(), 0);
} catch (e) {
  WScript.Echo("FAIL script error " + (e.number >>> 0).toString(16) + " " + e.description);
  failures++;
}
if (failures === 0) WScript.Echo("END");
WScript.Quit(failures);
