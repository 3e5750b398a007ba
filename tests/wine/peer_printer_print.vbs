' A second process: claims the printer through the poll thread of the drawer that holds
' the port in another process, prints and closes (which leaves the drawer's port). Exits
' with 0, or the sum of 1 (open), 10 (claim), 100 (print) and 1000 (close) for the steps
' that failed.
On Error Resume Next
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Dim bad : bad = 0
If printer.OpenService("POSPrinter", "Receipt", Nothing) <> 0 Then bad = bad + 1
If printer.Claim(1000) <> 0 Then bad = bad + 10
printer.SetPropertyNumber 3, 1
If printer.PrintNormal(2, "peer" & vbLf) <> 0 Then bad = bad + 100
If printer.Close() <> 0 Then bad = bad + 1000
If Err.Number <> 0 Then bad = 99
WScript.Quit bad
