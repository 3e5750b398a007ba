' A VBScript client of "KD-R310.POSPrinter": opens a configured device and reads and
' writes its properties by name, as an OPOS control object would.

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "CreateObject", Err.Number, 0

' Configuration errors first: each traces its own line.
Check "open without Parity", printer.OpenService("POSPrinter", "NoParity", Nothing), 104
Check "open with a numeric Port", printer.OpenService("POSPrinter", "NumericPort", Nothing), 104
Check "open of an unknown device", printer.OpenService("POSPrinter", "Nowhere", Nothing), 104
Check "DeviceName kept after a failed open", printer.GetPropertyString(1000003), "Nowhere"

Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "second open", printer.OpenService("POSPrinter", "Receipt", Nothing), 106
Check "ServiceObjectVersion", printer.GetPropertyNumber(8), 1010000
Check "CharacterSet from 858abc", printer.getpropertynumber(8002), 858
Check "CapRecBarCode", printer.GETPROPERTYNUMBER(8516), 1
Check "CapCharacterSet: Unicode", printer.GetPropertyNumber(8548), 997
Check "RecLineChars while disabled", printer.GetPropertyNumber(8016), 0
Check "unknown index", printer.GetPropertyNumber(8010), 0
Check "DeviceDescription", printer.GetPropertyString(1000002), "KELDAR KD-R310 POSPrinter"
Check "ServiceObjectDescription", printer.getPropertyString(1000004), "OPOS POS Printer Service Object"
Check "RecBarCodeRotationList", printer.GetPropertyString(1008007), "0,R90,L90,180"
Check "unknown string index", printer.GetPropertyString(1008099), "[SO Error]"

printer.SetPropertyNumber 13, 1
Check "claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 7
Check "enable", Err.Number, 0
Check "PowerState online", printer.GetPropertyNumber(14), 2001
Check "RecLineWidth: 42 font A characters", printer.GetPropertyNumber(8020), 504
Check "RecLineChars while enabled", printer.GetPropertyNumber(8016), 42
printer.SetPropertyNumber 8036, 12345
Check "RotateSpecial", printer.GetPropertyNumber(8036), 12345
printer.SetPropertyString 1000003, "ignored"

' By-reference arguments come from variables; DirectIO leaves them as they were.
Dim data : data = 42
Dim text : text = "abc"
Check "DirectIO", printer.DirectIO(1, data, text), 0
Check "DirectIO data", data, 42
Check "DirectIO text", text, "abc"

' Argument errors are refused before the method runs, each with a trace line naming the
' method (an unknown name is only a question, and leaves none).
Dim ignored
ignored = printer.GetPropertyNumber()
CheckError "wrong argument count", 450
ignored = printer.GetPropertyNumber("eight")
CheckError "text where a number belongs", 13
ignored = printer.OpenDrawer()
CheckError "unknown method", 438
Check "a number given as text", printer.GetPropertyNumber("8"), 1010000

Check "close", printer.Close(), 0
Check "second close", printer.Close(), 101

Finish
