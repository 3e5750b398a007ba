' A small point-of-sale application: prints one receipt of a European shop through the
' OPOS service objects of the KD-R310 and opens the cash drawer, as a till would.
' Every call's result is echoed; the last line sums them up.
Option Explicit
On Error Resume Next

Dim E : E = Chr(27) & "|"
Dim calls : calls = 0
Dim problems : problems = 0

' Property indexes and values of the OPOS printer interface.
Const PropDeviceEnabled = 3
Const PropCharacterSet = 8002
Const PropMapCharacterSet = 8045
Const PropDrawerOpened = 1001
Const CharacterSetUnicode = 997
Const Receipt = 2
Const Code128 = 110
Const QrCode = 204
Const AlignCentre = -2
Const TextBelow = -13
Const TextNone = -11
Const RotateLeft90 = 258
Const RotateNormal = 1

Sub Step(what, result)
  calls = calls + 1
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

' The script host of Wine has no WScript.Sleep: wait on the clock.
Sub Pause(milliseconds)
  Dim started : started = Timer
  Do While (Timer - started) * 1000 < milliseconds And Timer >= started
  Loop
End Sub

Dim line : line = "------------------------------------------"

WScript.Echo "Printer"
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Step "OpenService", printer.OpenService("POSPrinter", "KD-R310", Nothing)
Step "Claim", printer.Claim(1000)
printer.SetPropertyNumber PropDeviceEnabled, 1
printer.SetPropertyNumber PropCharacterSet, CharacterSetUnicode
printer.SetPropertyNumber PropMapCharacterSet, 1
Step "CharacterSet " & CharacterSetUnicode, printer.GetPropertyNumber(PropCharacterSet) - CharacterSetUnicode
Step "logo", printer.PrintBitmap(Receipt, "C:\logo.bmp", -11, AlignCentre)
Step "header", printer.PrintNormal(Receipt, E & "cA" & E & "4CCAFÉ MÜLLER" & vbLf)
Step "address", printer.PrintNormal(Receipt, E & "cAKönigstraße 12 · 70173 Stuttgart" & vbLf & vbLf)
Step "items", printer.PrintNormal(Receipt, _
    "Café crème                          3,20 €" & vbLf & _
    "Croissant au beurre x 2             4,60 €" & vbLf & _
    "Crêpe Suzette                       6,90 €" & vbLf & _
    "Brötchen, Käse & Jamón              5,40 €" & vbLf & _
    line & vbLf)
Step "total", printer.PrintNormal(Receipt, E & "bCSUMME                              20,10 €" & E & "N" & vbLf & vbLf)
Step "return code", printer.PrintBarCode(Receipt, "RET-2026-12-24-0042", Code128, 80, 500, AlignCentre, TextBelow)
Step "e-receipt", printer.PrintBarCode(Receipt, "https://receipts.example.com/r/2026-12-24/0042", QrCode, 200, 200, AlignCentre, TextNone)
Step "sideways on", printer.RotatePrint(Receipt, RotateLeft90)
Step "sideways text", printer.PrintNormal(Receipt, "Danke schön!" & vbLf & "Merci, à bientôt" & vbLf)
Step "sideways off", printer.RotatePrint(Receipt, RotateNormal)
Step "feed and cut", printer.PrintNormal(Receipt, E & "100fP")

WScript.Echo "Cash drawer"
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
Step "OpenService", drawer.OpenService("CashDrawer", "KD-R310-Drawer1", Nothing)
Step "Claim", drawer.Claim(1000)
drawer.SetPropertyNumber PropDeviceEnabled, 1
Step "OpenDrawer", drawer.OpenDrawer()
Dim opened, tries
For tries = 1 To 100
  opened = drawer.GetPropertyNumber(PropDrawerOpened)
  If opened = 1 Then Exit For
  Pause 20
Next
WScript.Echo "  DrawerOpened: " & opened
Step "drawer Close", drawer.Close()
Step "printer Close", printer.Close()

WScript.Echo "CALLS " & calls & " " & (calls - problems) & " " & problems
If problems = 0 Then WScript.Echo "END"
WScript.Quit problems
