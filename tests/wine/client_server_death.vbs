' The process that serves the port (it opened it for its drawer claim) is killed while
' this process's picture goes out through its poll thread: the call answers within its
' line time and a few seconds, with an error when the picture did not go out whole, and
' the next print is served again.

Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim shell : Set shell = CreateObject("WScript.Shell")

Function WaitForFile(path)
  Dim started : started = Timer
  Do While Not fso.FileExists(path) And (Timer - started) < 120
  Loop
  WaitForFile = fso.FileExists(path)
End Function

shell.Run PeerCommand("peer_drawer_hold"), 0, False
Check "drawer 1 claimed in a second process, which serves the port", WaitForFile("C:\drawer.ready"), True

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "printer open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "printer claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1

' 512 x 480 dots: 30 KB, 32 seconds at 9600 baud. The server is killed a few seconds in.
fso.CreateTextFile("C:\kill.request").Close
Dim started : started = Timer
Dim result : result = printer.PrintBitmap(2, "C:\big.bmp", -11, -2)
Dim took : took = Timer - started
Check "the server was killed inside the picture", WaitForFile("C:\owner.killed"), True
Check "the cut picture answers an error (" & result & ")", result = 0, False
Check "it answers within its line time and a few seconds (" & took & " s)", took < 38, True
Check "the next print", printer.PrintNormal(2, "after" & vbLf), 0
Check "printer close", printer.Close(), 0
Finish
