' The process that serves the port dies (kill -9) while another process holds drawer 1's
' claim: a printer claim in a third process takes the port over within a few seconds and
' prints; the drawer's process then kicks through the port as before.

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
shell.Run PeerCommand("peer_drawer_hold"), 0, False
Check "drawer 1 claimed in a second process", WaitForFile("C:\drawer.ready"), True

fso.CreateTextFile("C:\kill.request").Close
Check "the owner was killed", WaitForFile("C:\owner.killed"), True

Dim started : started = Timer
Check "a printer in a third process claims, prints and closes", shell.Run(PeerCommand("peer_printer_print"), 0, True), 0
Dim took : took = Timer - started
Check "within a few seconds", took < 15, True

fso.CreateTextFile("C:\drawer.kick").Close
Check "the drawer's process is done", WaitForFile("C:\drawer.txt"), True
Dim results : results = ""
started = Timer
Do While (Timer - started) < 120
  Err.Clear
  results = fso.OpenTextFile("C:\drawer.txt").ReadLine()
  If Err.Number = 0 Then Exit Do
Loop
Err.Clear
Check "its kick and close", results, "0 0"
Finish
