// A second process: opens the printer, says so in C:\NAME.start and claims it with the
// time-out given (milliseconds); with the claim it prints NAME and closes. Then it notes
// in C:\NAME.txt the claim's answer, how long the claim took and when it returned
// (milliseconds since 1970, the clock of every process), and exits with the answer.
//   peer_claim_timed.js NAME TIMEOUT
var name = WScript.Arguments(0);
var timeout = parseInt(WScript.Arguments(1), 10);
var fso = new ActiveXObject("Scripting.FileSystemObject");
var printer = new ActiveXObject("KD-R310.POSPrinter");
var result = 99, took = -1, returned = 0;
try {
  if (printer.OpenService("POSPrinter", "Receipt", null) === 0) {
    fso.CreateTextFile("C:\\" + name + ".start").Close();
    var started = new Date().getTime();
    result = printer.Claim(timeout);
    returned = new Date().getTime();
    took = returned - started;
    if (result === 0) {
      printer.SetPropertyNumber(3, 1);
      printer.PrintNormal(2, name + "\n");
    }
    printer.Close();
  }
} catch (e) {
  result = 98;
}
var file = fso.CreateTextFile("C:\\" + name + ".tmp");
file.WriteLine(result + " " + took + " " + returned);
file.Close();
fso.MoveFile("C:\\" + name + ".tmp", "C:\\" + name + ".txt");
WScript.Quit(result);
