' Pictures queued in AsyncMode, then the printer released (the second time closed) while
' the first is on its way: the request in flight ends at the end of the band it is in,
' the rest of the queue is dropped, and a kick half a second later, the next claim and
' the print that follows reach the printer whole. The runner's check reads the line, and
' on a line paced like a UART the times the kick and the claim took (TIME lines).

Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
Check "drawer open", drawer.OpenService("CashDrawer", "Till", Nothing), 0
Check "drawer claim opens the port", drawer.Claim(0), 0
drawer.SetPropertyNumber 3, 1

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "printer open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Dim round, k, start, started
For round = 1 To 2
  Check "claim " & round, printer.Claim(1000), 0
  printer.SetPropertyNumber 3, 1
  printer.SetPropertyNumber 8001, 1
  start = LineBytes(0)
  For k = 1 To 3
    Check "picture " & k & " queued", printer.PrintBitmap(2, "C:\big.bmp", -11, -2), 0
  Next
  Check "the first picture is on its way", LineBytes(start + 3000) >= start + 3000, True
  If round = 1 Then
    Check "release with pictures queued", printer.Release(), 0
  Else
    Check "close with pictures queued", printer.Close(), 0
  End If
  Pause 500
  started = Timer
  Check "the kick " & round, drawer.OpenDrawer(), 0
  WScript.Echo "TIME kick " & round & " " & Replace(CStr(Timer - started), ",", ".")
  If round = 2 Then Check "printer open again", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
  started = Timer
  Check "the next claim " & round, printer.Claim(1000), 0
  WScript.Echo "TIME claim " & round & " " & Replace(CStr(Timer - started), ",", ".")
  printer.SetPropertyNumber 3, 1
  printer.SetPropertyNumber 8001, 0
  Check "its print " & round, printer.PrintNormal(2, "after" & vbLf), 0
  Check "release " & round, printer.Release(), 0
Next
Check "printer close", printer.Close(), 0
Check "drawer close", drawer.Close(), 0
Finish
