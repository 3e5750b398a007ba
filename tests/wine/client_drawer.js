// A JScript client of "KD-R310.CashDrawer.2" that opens the port itself: DrawerOpened
// follows the simulated drawer and its sensor polarity; the health checks kick it. Then
// both drawer classes answer ClaimDevice, ReleaseDevice and CloseService.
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
  check("release without a claim", drawer.Release(), 106);
  check("close after release", drawer.Close(), 0);
  // The names the standard control objects look up first are the same methods, on both
  // drawer classes.
  var names = ["KD-R310.CashDrawer.1", "KD-R310.CashDrawer.2"];
  for (var n = 0; n < names.length; n++) {
    var other = new ActiveXObject(names[n]);
    check(names[n] + " open", other.OpenService("CashDrawer", "Till", null), 0);
    check(names[n] + " ClaimDevice", other.ClaimDevice(1000), 0);
    check(names[n] + " claimed", other.GetPropertyNumber(1), 1);
    check(names[n] + " ReleaseDevice", other.ReleaseDevice(), 0);
    check(names[n] + " released", other.GetPropertyNumber(1), 0);
    check(names[n] + " CloseService", other.CloseService(), 0);
    check(names[n] + " closed (State)", other.GetPropertyNumber(9), 1);
  }
} catch (e) {
  WScript.Echo("FAIL script error " + (e.number >>> 0).toString(16) + " " + e.description);
  failures++;
}
if (failures === 0) WScript.Echo("END");
WScript.Quit(failures);
