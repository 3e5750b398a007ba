' A small point-of-sale application: prints one receipt through the OPOS service
' objects of the KD-R310 and opens the cash drawer, as a till would.
Option Explicit
On Error Resume Next

Dim E : E = Chr(27) & "|"
Dim problems : problems = 0

Sub Step(what, result)
  If Err.Number <> 0 Then
    WScript.Echo "  " & what & ": script error " & Err.Number & " " & Err.Description
    problems = problems + 1
    Err.Clear
  ElseIf result <> 0 Then
    WScript.Echo "  " & what & ": result " & result
    problems = problems + 1
  Else
    WScript.Echo "  " & what & ": ok"
  End If
End Sub

Sub Pause(milliseconds)
  Dim started : started = Timer
  Do While (Timer - started) * 1000 < milliseconds
  Loop
End Sub

WScript.Echo "Printer"
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Step "OpenService", printer.OpenService("POSPrinter", "KD-R310", Nothing)
Step "Claim", printer.Claim(1000)
printer.SetPropertyNumber 3, 1
Step "header", printer.PrintNormal(2, E & "cA" & E & "2hC" & E & "2vCKELDAR MARKET" & vbLf)
Step "address", printer.PrintNormal(2, E & "cA12 Harbour Road, Portsmouth" & vbLf & vbLf)
Step "items", printer.PrintNormal(2, _
    "Coffee beans 500 g          7.90" & vbLf & _
    "Oat milk 1 l                2.15" & vbLf & _
    "Croissant x 2               3.40" & vbLf & _
    "--------------------------------" & vbLf)
Step "total", printer.PrintNormal(2, E & "bCTOTAL                      13.45" & vbLf & E & "N" & vbLf)
Step "bar code", printer.PrintBarCode(2, "490272000507", 104, 80, 300, -2, -13)
Step "logo", printer.PrintBitmap(2, "C:\logo.bmp", -11, -2)
Step "sideways on", printer.RotatePrint(2, 258)
Step "sideways text", printer.PrintNormal(2, "Thank you" & vbLf & "come again" & vbLf)
Step "sideways off", printer.RotatePrint(2, 1)
Step "feed and cut", printer.PrintNormal(2, E & "fP")

WScript.Echo "Cash drawer"
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
Step "OpenService", drawer.OpenService("CashDrawer", "KD-R310-Drawer1", Nothing)
Step "Claim", drawer.Claim(1000)
drawer.SetPropertyNumber 3, 1
Step "OpenDrawer", drawer.OpenDrawer()
Dim opened, tries
For tries = 1 To 100
  opened = drawer.GetPropertyNumber(1001)
  If opened = 1 Then Exit For
  Pause 20
Next
WScript.Echo "  DrawerOpened: " & opened
Step "drawer Close", drawer.Close()
Step "printer Close", printer.Close()

If problems = 0 Then WScript.Echo "END"
WScript.Quit problems
