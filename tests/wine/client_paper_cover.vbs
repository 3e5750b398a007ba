' The answers of a printer that cannot print, against the simulated printer: with the
' cover open or the paper out the printing calls answer 114 with nothing on the line and
' the health checks name the fault; a transaction's bad control is 106; the statistics
' count what was printed; and one script holds both drawers and kicks each.

Const kCoverOpen = 8003, kRecEmpty = 8014, kErrorLevel = 8035, kErrorString = 1008005
Const kCheckHealthText = 1000001, kExtended = 7

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Check "enabled", printer.GetPropertyNumber(3), 1
Check "reset statistics", printer.ResetStatistics(""), 0

' Waits until the printer reads a sensor as expected.
Function Reads(index, expected)
  Dim i
  For i = 1 To 500
    If printer.GetPropertyNumber(index) = expected Then Exit For
    Pause 20
  Next
  Reads = printer.GetPropertyNumber(index)
End Function

' The simulator's line, its sensor property, the extended result, ErrorString and the
' health check's name of the fault.
Sub Refused(onLine, offLine, sensor, extended, errorText, healthText)
  Simulator onLine
  Check onLine, Reads(sensor, 1), 1
  Check onLine & ": PrintNormal", printer.PrintNormal(2, "never printed" & vbLf), 114
  Check onLine & ": ResultCodeExtended", printer.GetPropertyNumber(kExtended), extended
  Check onLine & ": ErrorLevel", printer.GetPropertyNumber(kErrorLevel), 2
  Check onLine & ": ErrorString", printer.GetPropertyString(kErrorString), errorText
  Check onLine & ": CutPaper", printer.CutPaper(100), 114
  Check onLine & ": CheckHealth(1)", printer.CheckHealth(1), 111
  Check onLine & ": internal text", printer.GetPropertyString(kCheckHealthText), "Internal HCheck: " & healthText
  Check onLine & ": CheckHealth(2)", printer.CheckHealth(2), 111
  Check onLine & ": external text", printer.GetPropertyString(kCheckHealthText), "External HCheck: " & healthText
  Simulator offLine
  Check offLine, Reads(sensor, 0), 0
  Check offLine & ": PrintNormal", printer.PrintNormal(2, "printed" & vbLf), 0
  Check offLine & ": CheckHealth(1)", printer.CheckHealth(1), 0
  Check offLine & ": internal text", printer.GetPropertyString(kCheckHealthText), "Internal HCheck: Completed"
End Sub

Refused "cover open", "cover closed", kCoverOpen, 201, "Cover open", "Cover open"
Refused "paper out", "paper ok", kRecEmpty, 203, "Receipt paper empty", "Paper empty"

Check "TransactionPrint(2, 99)", printer.TransactionPrint(2, 99), 106
Check "transaction start", printer.TransactionPrint(2, 11), 0
Check "collected", printer.PrintNormal(2, "in one piece" & vbLf), 0
Check "transaction end", printer.TransactionPrint(2, 12), 0

Dim report : report = ""
Check "retrieve statistics", printer.RetrieveStatistics(report), 0
Check "lines printed", InStr(report, "<Name>ReceiptLinePrintedCount</Name><Value>3</Value>") > 0, True
Check "failed prints", InStr(report, "<Name>FailedPrintCount</Name><Value>4</Value>") > 0, True
Check "cover openings", InStr(report, "<Name>ReceiptCoverOpenCount</Name><Value>1</Value>") > 0, True
Check "paper outs", InStr(report, "<Name>ReceiptPaperEmptyCount</Name><Value>1</Value>") > 0, True
Check "printer release", printer.Release(), 0
Check "printer close", printer.Close(), 0
Check "Release of a closed printer", printer.Release(), 101

Dim drawer1 : Set drawer1 = CreateObject("KD-R310.CashDrawer.1")
Dim drawer2 : Set drawer2 = CreateObject("KD-R310.CashDrawer.2")
Check "drawer 1 open", drawer1.OpenService("CashDrawer", "Till", Nothing), 0
Check "drawer 2 open", drawer2.OpenService("CashDrawer", "Till", Nothing), 0
Check "drawer 1 claim", drawer1.Claim(0), 0
Check "drawer 2 claim while drawer 1 is claimed", drawer2.Claim(0), 0
drawer1.SetPropertyNumber 3, 1
drawer2.SetPropertyNumber 3, 1
Check "drawer 1 kick", drawer1.OpenDrawer(), 0
Check "drawer 2 kick", drawer2.OpenDrawer(), 0
report = ""  ' all of them
Check "drawer 2 statistics", drawer2.RetrieveStatistics(report), 0
Check "drawer 2 openings", InStr(report, "<Name>DrawerGoodOpenCount</Name><Value>1</Value>") > 0, True
Check "drawer 1 close", drawer1.Close(), 0
Check "drawer 2 close", drawer2.Close(), 0
Check "Release of a closed drawer", drawer2.Release(), 101

Finish
