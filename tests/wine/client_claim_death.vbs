' Another process holds the printer's claim (and so serves the port); a claim here waits
' for it, and the holder is killed (kill -9) meanwhile: the claim gets the printer once
' the holder is gone, opens the port again and prints. Before that, nothing of this
' process reaches the line.
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim shell : Set shell = CreateObject("WScript.Shell")

Function WaitForFile(path)
  Dim started : started = Timer
  Do While Not fso.FileExists(path) And (Timer - started) < 120
  Loop
  WaitForFile = fso.FileExists(path)
End Function

shell.Run PeerCommand("peer_port_owner"), 0, False
Check "the owner claimed the printer and printed", WaitForFile("C:\owner.ready"), True

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim while the owner holds it", printer.Claim(0), 102
printer.SetPropertyNumber 3, 1
Check "the enable without the claim", printer.GetPropertyNumber(6), 103
Check "print without the claim", printer.PrintNormal(2, "before" & vbLf), 103

fso.CreateTextFile("C:\kill.request").Close
Check "the claim that waits gets the printer once the owner is killed", printer.Claim(20000), 0
Check "the owner was killed", WaitForFile("C:\owner.killed"), True
printer.SetPropertyNumber 3, 1
Check "print after the owner's death", printer.PrintNormal(2, "after" & vbLf), 0
Check "and again", printer.PrintNormal(2, "again" & vbLf), 0
Check "close", printer.Close(), 0
Finish
