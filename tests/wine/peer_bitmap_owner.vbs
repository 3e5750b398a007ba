' A process that claims the printer and prints a 60 KB bit image (C:\big.bmp); it says
' so in C:\owner.ready right before the picture and in C:\owner.done after it, unless it
' is killed in between.
On Error Resume Next
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
If printer.OpenService("POSPrinter", "Receipt", Nothing) = 0 And printer.Claim(1000) = 0 Then
  printer.SetPropertyNumber 3, 1
  fso.CreateTextFile("C:\owner.ready").Close
  printer.PrintBitmap 2, "C:\big.bmp", -11, -2
  fso.CreateTextFile("C:\owner.done").Close
End If
