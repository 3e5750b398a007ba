' Two processes claim the printer; the one that serves the port is killed (kill -9). The
' claim here is its own: it goes on, and the next print opens the port again for it.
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
Check "claim beside the owner's", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Check "print beside the owner", printer.PrintNormal(2, "before" & vbLf), 0

fso.CreateTextFile("C:\kill.request").Close
Check "the owner was killed", WaitForFile("C:\owner.killed"), True
Check "still claimed", printer.GetPropertyNumber(1), 1
Check "print after the owner's death", printer.PrintNormal(2, "after" & vbLf), 0
Check "and again", printer.PrintNormal(2, "again" & vbLf), 0
Check "close", printer.Close(), 0
Finish
