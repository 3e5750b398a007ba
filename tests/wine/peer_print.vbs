' A second process: opens its own printer object without claiming it, tries to enable it
' and prints, while another process holds the printer's claim: exits with PrintNormal's
' answer.
On Error Resume Next
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Dim opened : opened = printer.OpenService("POSPrinter", "Receipt", Nothing)
printer.SetPropertyNumber 3, 1
Dim printed : printed = printer.PrintNormal(2, "peer" & vbLf)
If Err.Number <> 0 Or opened <> 0 Then WScript.Quit 99
WScript.Quit printed
