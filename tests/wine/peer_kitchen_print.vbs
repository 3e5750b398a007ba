' A second process: claims the kitchen printer on its own port while the first process
' holds the receipt printer on the other one, prints one line and closes.
On Error Resume Next
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Dim bad : bad = 0
If printer.OpenService("POSPrinter", "Kitchen", Nothing) <> 0 Then bad = bad + 1
If printer.Claim(1000) <> 0 Then bad = bad + 10
printer.SetPropertyNumber 3, 1
If printer.PrintNormal(2, "peer kitchen" & vbLf) <> 0 Then bad = bad + 100
If printer.Close() <> 0 Then bad = bad + 1000
If Err.Number <> 0 Then bad = 99
WScript.Quit bad
