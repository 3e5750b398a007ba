// A JScript client of "KD-R310.CashDrawer.2" that opens the port itself: DrawerOpened
// follows the simulated drawer and its sensor polarity; the health checks kick it.
var failures = 0;
function check(what, actual, expected) {
  if (actual !== expected) {
    WScript.Echo("FAIL " + what + ": got " + actual + ", expected " + expected);
    failures++;
  } else {
    WScript.Echo("PASS " + what);
  }
}
function eventually(drawer, expected) {
  var value;
  for (var i = 0; i < 100; i++) {
    value = drawer.GetPropertyNumber(1001);
    if (value === expected) break;
    var start = new Date().getTime();
    while (new Date().getTime() - start < 20) {}
  }
  return value;
}
try {
  var drawer = new ActiveXObject("KD-R310.CashDrawer.2");
  check("open", drawer.OpenService("CashDrawer", "Till", null), 0);
  check("claim", drawer.Claim(0), 0);
  drawer.SetPropertyNumber(3, 1);
  check("closed before the kick", eventually(drawer, 0), 0);
  check("open drawer", drawer.OpenDrawer(), 0);
  check("open after the kick", eventually(drawer, 1), 1);
  check("external check", drawer.CheckHealth(2), 0);
  check("external text", drawer.GetPropertyString(1000001), "External HCheck: Completed");
  check("unknown string", drawer.GetPropertyString(5), "[SO Error]");
  check("release", drawer.Release(), 0);
  check("close after release", drawer.Close(), 0);
} catch (e) {
  WScript.Echo("FAIL script error " + (e.number >>> 0).toString(16) + " " + e.description);
  failures++;
}
if (failures === 0) WScript.Echo("END");
WScript.Quit(failures);
