' The printer's news and the claims across processes. A peer holds drawer 1 and so opens
' the port: the printer here hears cover, paper and power through the peer's poll thread,
' a second drawer 1 object here is refused the claim and leaves the peer's alone. Then
' the printer is claimed here, and a peer's claim of it is refused after its time-out:
' this claim and its output go on untouched, and nothing of the peer reaches the line.
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim shell : Set shell = CreateObject("WScript.Shell")

' A numeric property once it reads the expected value, or after ten seconds.
Function Eventually(device, index, expected)
  Dim started : started = Timer
  Do While device.GetPropertyNumber(index) <> expected And (Timer - started) < 10
  Loop
  Eventually = device.GetPropertyNumber(index)
End Function

Sub WaitForFile(path)
  Dim started : started = Timer
  Do While Not fso.FileExists(path) And (Timer - started) < 60
  Loop
End Sub

Function FirstLine(path)
  On Error Resume Next
  Dim started, line : started = Timer : line = ""
  Do While (Timer - started) < 60
    Err.Clear
    line = fso.OpenTextFile(path).ReadLine()
    If Err.Number = 0 And Len(line) > 0 Then Exit Do
  Loop
  Err.Clear
  FirstLine = line
End Function

' The port opened by a drawer in another process.
shell.Run PeerCommand("peer_drawer_hold"), 0, False
WaitForFile "C:\drawer.ready"
Check "the peer holds drawer 1", fso.FileExists("C:\drawer.ready"), True

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "printer open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "printer claim through the peer's port", printer.Claim(1000), 0
printer.SetPropertyNumber 13, 1
printer.SetPropertyNumber 3, 1
Simulator "cover open"
Check "CoverOpen from the peer's port", Eventually(printer, 8003, 1), 1
Simulator "cover closed"
Check "CoverOpen again", Eventually(printer, 8003, 0), 0
Simulator "paper out"
Check "RecEmpty", Eventually(printer, 8014, 1), 1
Simulator "paper ok"
Check "RecEmpty again", Eventually(printer, 8014, 0), 0
Simulator "offline"
Check "PowerState follows CTS off", Eventually(printer, 14, 2004), 2004
Simulator "online"
Check "PowerState follows CTS on", Eventually(printer, 14, 2001), 2001

Dim second : Set second = CreateObject("KD-R310.CashDrawer.1")
Check "a second drawer 1 object opens", second.OpenService("CashDrawer", "Till", Nothing), 0
Check "its claim is refused: the peer holds drawer 1", second.Claim(0), 102
Check "it is not claimed", second.GetPropertyNumber(1), 0
Check "it closes", second.Close(), 0
fso.CreateTextFile("C:\drawer.kick").Close
Check "the peer's drawer kicks and closes", FirstLine("C:\drawer.txt"), "0 0"
Check "printer close", printer.Close(), 0

' The printer claimed here, and in a peer.
Check "printer open again", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "printer claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Check "print before the peer", printer.PrintNormal(2, "before" & vbLf), 0
' The peer's answer: 10 for a refused claim, 100 for a refused print.
Check "the peer's claim and print are refused", shell.Run(PeerCommand("peer_printer_print"), 0, True), 110
Check "still claimed", printer.GetPropertyNumber(1), 1
Check "print after the peer", printer.PrintNormal(2, "after" & vbLf), 0
Check "printer close", printer.Close(), 0
Finish
