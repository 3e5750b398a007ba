' A process that holds the printer's claim, and so serves the port, beside another
' process's drawer; once C:\printer.done appears it closes the printer and ends.
On Error Resume Next
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
If printer.OpenService("POSPrinter", "Receipt", Nothing) = 0 And printer.Claim(1000) = 0 Then
  fso.CreateTextFile("C:\printer.ready").Close
End If
Dim started : started = Timer
Do While Not fso.FileExists("C:\printer.done") And Timer - started < 120
Loop
printer.Close
