' A page laid out through "KD-R310.POSPrinter" in page mode: a logo at the left, four
' lines beside it, a bar code under them, then a second page printed bottom to top. The
' runner compares the simulated printer's picture with its golden receipt.
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Check "CapRecPageMode", printer.GetPropertyNumber(8560), 1
Check "PageModeArea", printer.GetPropertyString(1008011), "512,1600"

Sub Area(text)
  printer.SetPropertyString 1008012, text
  Check "PageModePrintArea " & text, printer.GetPropertyNumber(6), 0
End Sub

Check "out of order", printer.PageModePrint(3), 106
Area "0,0,512,400"
Check "enter the page", printer.PageModePrint(1), 0
Check "logo at the left", printer.PrintBitmap(2, "C:\logo.bmp", -11, -1), 0
Area "180,0,332,160"
Check "line 1", printer.PrintNormal(2, "KD-R310 Coffee House" & vbLf), 0
Check "line 2", printer.PrintNormal(2, "Main Street 42" & vbLf), 0
Check "line 3", printer.PrintNormal(2, "Berlin" & vbLf), 0
Check "line 4", printer.PrintNormal(2, "Tel 030 1234567" & vbLf), 0
Area "0,200,512,200"
Check "bar code under them", printer.PrintBarCode(2, "490272000507", 104, 80, 300, -2, -13), 0
Check "print the page", printer.PageModePrint(3), 0
Area "0,0,512,300"
printer.SetPropertyNumber 8048, 2
Check "bottom to top", printer.GetPropertyNumber(6), 0
Check "enter the second page", printer.PageModePrint(1), 0
Check "its line", printer.PrintNormal(2, "Turned page" & vbLf), 0
Check "print it", printer.PageModePrint(3), 0
Check "cut", printer.CutPaper(100), 0
Check "close", printer.Close(), 0
Finish
