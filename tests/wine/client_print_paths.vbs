' A receipt through every print method of "KD-R310.POSPrinter" on an EPSON-compatible
' printer; the runner checks what the simulated printer received, byte for byte.

Dim E : E = Chr(27) & "|"

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "print before the claim", printer.PrintNormal(2, "x"), 103
Check "claim", printer.Claim(1000), 0
Check "print while disabled", printer.PrintNormal(2, "x"), 105
printer.SetPropertyNumber 3, 1
' Lengths read in the MapMode unit: 0.01 mm, then dots again.
Check "MapMode", printer.GetPropertyNumber(8013), 1
printer.SetPropertyNumber 8013, 4
Check "RecLineWidth in 0.01 mm", printer.GetPropertyNumber(8020), 6300
Check "RecLineHeight in 0.01 mm", printer.GetPropertyNumber(8017), 300
printer.SetPropertyNumber 8013, 1
Check "RecLineSpacing in dots", printer.GetPropertyNumber(8018), 24

Check "centred total", printer.PrintNormal(2, E & "cATotal" & vbLf), 0
Check "double width, thick underline", printer.PrintNormal(2, E & "2C" & E & "2uC"), 0
Check "a long feed, feed and cut", printer.PrintNormal(2, E & "300uF" & E & "100fP"), 0
Check "UPC-A", printer.PrintBarCode(2, "012345678905", 101, 50, 300, -2, -13), 0
Check "bar code on the journal", printer.PrintBarCode(1, "012345678905", 101, 50, 300, -2, -13), 106
Check "left 90 on", printer.RotatePrint(2, 258), 0
Check "collected", printer.PrintNormal(2, "0123456789" & vbLf & "abcd" & vbLf), 0
Check "left 90 off", printer.RotatePrint(2, 1), 0
Check "logo", printer.SetBitmap(1, 2, "C:\logo.bmp", 0, -2), 0
Check "the kept logo", printer.PrintNormal(2, E & "1B"), 0
Check "missing bitmap", printer.SetBitmap(1, 2, "C:\missing.bmp", 0, -2), 106
Check "the printer's own port as a bitmap", printer.SetBitmap(1, 2, "COM3", 0, -2), 106
Check "the console as a bitmap", printer.SetBitmap(1, 2, "CON", 0, -2), 106
Check "cut", printer.CutPaper(100), 0
Check "internal check", printer.CheckHealth(1), 0
Check "internal text", printer.GetPropertyString(1000001), "Internal HCheck: Completed"
Check "external check", printer.CheckHealth(2), 0
Check "external text", printer.GetPropertyString(1000001), "External HCheck: Completed"
' Without a display the message box cannot be shown, which counts as No.
Check "interactive check without a display", printer.CheckHealth(3), 0
Check "interactive text", printer.GetPropertyString(1000001), "Interactive HCheck: Canceled"
Check "unknown level", printer.CheckHealth(4), 106

' The methods of the slip station and the fixed answers send nothing; PrintBitmap and
' PrintImmediate print, here with the older argument lists.
Dim number : number = 5
Dim text : text = "C:\logo.bmp"
Check "BeginInsertion", printer.BeginInsertion(100), 106
Check "EndInsertion", printer.EndInsertion(), 106
Check "BeginRemoval", printer.BeginRemoval(100), 106
Check "EndRemoval", printer.EndRemoval(), 106
Check "ChangePrintSide", printer.ChangePrintSide(1), 106
Check "PrintTwoNormal", printer.PrintTwoNormal(3, "a", "b"), 106
Check "PrintBitmap", printer.PrintBitmap(2, text, -11, -2, number), 0
Check "PrintImmediate", printer.PrintImmediate(2, "x", number), 0
Check "SetLogo", printer.SetLogo(1, text, number), 0
Check "TransactionPrint", printer.TransactionPrint(2, 11), 0
Check "ValidateData", printer.ValidateData(2, "x"), 0
Check "MarkFeed", printer.MarkFeed(1), 106
Check "ClearOutput", printer.ClearOutput(), 0
Check "COFreezeEvents", printer.COFreezeEvents(True), 0
Check "by-reference arguments unchanged", number & " " & text, "5 C:\logo.bmp"

' A second process that has not claimed the printer is refused (103): the claim is this
' object's own, and nothing of the other process reaches the line.
Dim shell : Set shell = CreateObject("WScript.Shell")
Check "print from a second process without a claim", shell.Run("cscript //nologo C:\peer_print.vbs", 0, True), 103

Check "close", printer.Close(), 0
Finish
