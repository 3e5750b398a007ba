// Marks with no letter before them in their drawn run (its first characters) of the
// scripts whose shaping needs a letter there: each line is drawn, the marks on a dotted
// circle, and answers 0; the process goes on to print the next line and close.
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
  ["a tone mark alone", "\u0e48\n"],
  ["a tone mark after a Latin letter", "a\u0e48\n"],
  ["two marks", "\u0e48\u0e48\n"],
  ["SARA AM alone", "\u0e33\n"],
  ["a vowel mark before letters", "\u0e34\u0e01\u0e32\n"],
  ["MAI HAN-AKAT after a space", "x \u0e31 1,00\n"],
  ["a mark in double size", "\u001b|4C\u0e4d\n"],
  ["a Hebrew point before its letter", "\u05b0\u05d0\n"],
  ["an Arabic mark before a letter", "\u064b\u0642\u0647\n"],
  ["a Cyrillic titlo alone", "\u0483\n"],
  ["a combining Cyrillic letter alone", "\u2de9 2,00\n"],
  ["a Lao tone mark after a Latin letter", "_\u0eca~\n"],
  ["a Cyrillic letter mark after a Rejang letter", "\ua93b\u2de9\n"],
  ["a Thai tone mark after a Hebrew letter", "\u05d0\u0e48\n"]
];  // no comma after the last: JScript would count an empty element

var printer;
try {
  printer = new ActiveXObject("KD-R310.POSPrinter");
  check("open", printer.OpenService("POSPrinter", "Receipt", null), 0);
  check("claim", printer.Claim(1000), 0);
  printer.SetPropertyNumber(3, 1);
  for (var i = 0; i < lines.length; i++) {
    check("print " + lines[i][0], printer.PrintNormal(2, lines[i][1]), 0);
  }
  check("a letter with its mark", printer.PrintNormal(2, "\u0e01\u0e48\n"), 0);
  check("close", printer.Close(), 0);
} catch (e) {
  WScript.Echo("FAIL exception: " + e.message);
  failures++;
}
WScript.Echo("END");
WScript.Quit(failures ? 1 : 0);
