' A process that claims the printer (and so serves the port), prints one line, says so
' in C:\owner.ready and then waits to be killed (at most two minutes).
On Error Resume Next
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
If printer.OpenService("POSPrinter", "Receipt", Nothing) = 0 And printer.Claim(1000) = 0 Then
  printer.SetPropertyNumber 3, 1
  If printer.PrintNormal(2, "owner" & vbLf) = 0 Then fso.CreateTextFile("C:\owner.ready").Close
End If
Dim started : started = Timer
Do While Timer - started < 120
Loop
