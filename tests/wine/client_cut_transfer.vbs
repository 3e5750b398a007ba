' The printing application is killed inside a 60 KB bit image that goes out through this
' process's poll thread: this process then kicks drawer 1 and claims and prints. The
' runner's check reads the line: the cut image completed with filler, then the kick, the
' claim and the print, each whole.

Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim shell : Set shell = CreateObject("WScript.Shell")

Function WaitForFile(path)
  Dim started : started = Timer
  Do While Not fso.FileExists(path) And (Timer - started) < 120
  Loop
  WaitForFile = fso.FileExists(path)
End Function

Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
Check "drawer open", drawer.OpenService("CashDrawer", "Till", Nothing), 0
Check "drawer claim opens the port", drawer.Claim(0), 0
drawer.SetPropertyNumber 3, 1

shell.Run PeerCommand("peer_bitmap_owner"), 0, False
Check "the printing process claimed and begins its bit image", WaitForFile("C:\owner.ready"), True
fso.CreateTextFile("C:\kill.request").Close
Check "it was killed inside the transfer", WaitForFile("C:\owner.killed"), True
Check "its bit image was cut", fso.FileExists("C:\owner.done"), False

Check "the kick", drawer.OpenDrawer(), 0
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "printer open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "the next claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Check "its print", printer.PrintNormal(2, "after" & vbLf), 0
Check "printer close", printer.Close(), 0
Check "drawer close", drawer.Close(), 0
Finish
