// The printer is one object's at a time, across processes (in the mixed tests, peers of
// the other word size): another process's claim waits its time-out and is refused with
// 102, putting nothing on the line; a claim that waits gets the printer when the holder
// releases it (not before) and at once after the release; and when the holder is killed
// (kill -9, by kill_port_owner.sh beside the run), promptly after the kill. The times
// are printed with the checks; the bounds only tell a prompt answer from a lost one (a
// loaded machine may be slow), the speed itself is not judged here.
var failures = 0;
function check(what, actual, expected) {
  if (actual !== expected) {
    WScript.Echo("FAIL " + what + ": got " + actual + ", expected " + expected);
    failures++;
  } else {
    WScript.Echo("PASS " + what);
  }
}
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
function now() { return new Date().getTime(); }
// Runs C:\NAME with its arguments in the script host the runner names for peers.
function peer(command, wait) {
  var host = shell.Environment("PROCESS")("KD_PEER_HOST");
  return shell.Run((host ? host : "cscript") + " //nologo C:\\" + command, 0, wait);
}
// Waits (at most twenty seconds) for a file a peer writes.
function waitForFile(path) {
  var started = now();
  while (!fso.FileExists(path) && now() - started < 20000) {}
  return fso.FileExists(path);
}
function pause(ms) {
  var started = now();
  while (now() - started < ms) {}
}
// The lines of a file another process has just written. Under Wine a file that another
// process has just moved into place may still be open there for a moment, and opening it
// then fails: the open is tried again (for at most twenty seconds), and a file that still
// cannot be read gives no lines.
function lines(path) {
  var started = now();
  while (true) {
    try {
      return fso.OpenTextFile(path, 1).ReadAll().split(/\r?\n/);
    } catch (e) {
      if (now() - started > 20000) {
        WScript.Echo("FAIL reading " + path + ": " + e.message + " (" + (e.number & 0xFFFF) + ")");
        return [""];
      }
      pause(10);
    }
  }
}
// A timed peer's answer, how long its claim took and when it returned.
function noted(name) {
  if (!waitForFile("C:\\" + name + ".txt")) return [-1, -1, 0];
  var words = lines("C:\\" + name + ".txt")[0].split(" ");
  return [parseInt(words[0], 10), parseInt(words[1], 10), parseFloat(words[2])];
}

var printer = new ActiveXObject("KD-R310.POSPrinter");
check("open", printer.OpenService("POSPrinter", "Receipt", null), 0);
check("claim", printer.Claim(1000), 0);
printer.SetPropertyNumber(3, 1);
check("print", printer.PrintNormal(2, "A1\n"), 0);

check("another process's Claim(500) is refused", peer("peer_claim_timed.js b1 500", true), 102);
var b1 = noted("b1");
check("after its time-out (" + b1[1] + " ms)", b1[1] >= 490 && b1[1] < 5000, true);
check("this one still prints", printer.PrintNormal(2, "A2\n"), 0);

peer("peer_claim_timed.js b2 -1", false);
check("a peer claims for ever", waitForFile("C:\\b2.start"), true);
pause(300);  // by now it waits inside its Claim
check("nor has its claim returned while this one holds the printer", fso.FileExists("C:\\b2.txt"), false);
var releasing = now();
check("release", printer.Release(), 0);
var released = now();
var b2 = noted("b2");
check("the waiting claim gets the printer", b2[0], 0);
check("not before the release (" + (b2[2] - releasing) + " ms after it began)", b2[2] >= releasing, true);
check("promptly after it returned (" + (b2[2] - released) + " ms after)", b2[2] - released < 1000, true);

check("another process's Claim(1000) after the release", peer("peer_claim_timed.js b3 1000", true), 0);
var b3 = noted("b3");
check("answers promptly (" + b3[1] + " ms)", b3[1] < 1000, true);

peer("peer_port_owner.vbs", false);
check("a peer holds the printer", waitForFile("C:\\owner.ready"), true);
check("a claim here is refused", printer.Claim(0), 102);
fso.CreateTextFile("C:\\kill.request").Close();
var claimed = printer.Claim(20000);
var returned = now();
check("the claim that waits gets the printer once the holder is killed", claimed, 0);
check("the holder was killed", waitForFile("C:\\owner.killed"), true);
var killed = parseFloat(lines("C:\\owner.killed")[1]);
check("not before the kill (" + (returned - killed) + " ms after it)", returned >= killed, true);
check("promptly after it", returned - killed < 3000, true);
printer.SetPropertyNumber(3, 1);
check("print", printer.PrintNormal(2, "A3\n"), 0);
check("close", printer.Close(), 0);
if (failures === 0) WScript.Echo("END");
WScript.Quit(failures);
