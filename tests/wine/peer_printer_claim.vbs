' A second process: claims the printer that the first process holds; the claim waits
' its time-out and is refused, and sends nothing. Exits with the claim's result.
On Error Resume Next
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Dim opened : opened = printer.OpenService("POSPrinter", "Receipt", Nothing)
Dim claimed : claimed = printer.Claim(1000)
If Err.Number <> 0 Or opened <> 0 Then WScript.Quit 99
WScript.Quit claimed
