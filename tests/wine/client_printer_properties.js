// A JScript client of "KD-R310.POSPrinter". JScript passes every argument by value and
// calls a method named without parentheses as a property get.
var failures = 0;
function check(what, fn, expected) {
  var actual;
  try {
    actual = fn();
  } catch (e) {
    WScript.Echo("FAIL " + what + ": script error " + (e.number & 0xFFFF) + " " + e.description);
    failures++;
    return;
  }
  if (actual !== expected) {
    WScript.Echo("FAIL " + what + ": got " + actual + ", expected " + expected);
    failures++;
  } else {
    WScript.Echo("PASS " + what);
  }
}

var printer = new ActiveXObject("KD-R310.POSPrinter");
check("open", function () { return printer.OpenService("POSPrinter", "Receipt", null); }, 0);
check("ClearOutput without parentheses", function () { return printer.clearoutput; }, 0);
check("CharacterSet", function () { return printer.GetPropertyNumber(8002); }, 858);
check("DeviceName", function () { return printer.GetPropertyString(1000003); }, "Receipt");
check("RecLineCharsList", function () { return printer.getpropertystring(1008003); }, "42,56");
check("DirectIO by value", function () { return printer.DirectIO(0, 5, "x"); }, 0);
check("enable before the claim answers 103",
      function () { printer.SetPropertyNumber(3, 1); return printer.GetPropertyNumber(6); }, 103);
check("and changes nothing", function () { return printer.GetPropertyNumber(3); }, 0);
// The names the standard control objects look up first are the same methods.
check("ClaimDevice", function () { return printer.ClaimDevice(1000); }, 0);
check("enable", function () { printer.SetPropertyNumber(3, 1); return printer.GetPropertyNumber(3); }, 1);
check("RecSidewaysMaxChars", function () { return printer.GetPropertyNumber(8022); }, 69);
// JScript reports the HRESULT of IDispatch::Invoke as the error number.
check("wrong argument count is DISP_E_BADPARAMCOUNT", function () {
  try { printer.GetPropertyNumber(); return "no error"; } catch (e) { return e.number >>> 0; }
}, 0x8002000E);
check("unknown method is an error", function () {
  try { printer.OpenDrawer(); return "no error"; } catch (e) { return e.number & 0xFFFF; }
}, 438);
check("text where a number belongs is DISP_E_TYPEMISMATCH", function () {
  try { printer.GetPropertyNumber("eight"); return "no error"; } catch (e) { return e.number >>> 0; }
}, 0x80020005);
check("ReleaseDevice", function () { return printer.ReleaseDevice(); }, 0);
check("Release without a claim", function () { return printer.Release(); }, 106);
check("Claim again", function () { return printer.Claim(1000); }, 0);
check("Release", function () { return printer.Release(); }, 0);
check("CloseService after Release", function () { return printer.CloseService(); }, 0);
check("Close after CloseService", function () { return printer.Close(); }, 101);
if (failures === 0) WScript.Echo("END");
WScript.Quit(failures);
