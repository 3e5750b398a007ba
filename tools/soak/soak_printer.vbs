' The soak's printing application: receipts of numbered lines, with a bar code every
' third receipt and a logo every fifth, until C:\soak.stop appears. Every call's result
' and duration go to the log named by the first argument, one line each, written and
' closed at once so that a kill loses at most the call in flight:
'   <tag>-<n> <kind> <result> <milliseconds>
' A lost claim is taken again. The last line is EXIT.
On Error Resume Next
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim logPath : logPath = WScript.Arguments(0)
Dim tag : tag = WScript.Arguments(1)
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")

Sub LogLine(text)
  Dim f : Set f = fso.OpenTextFile(logPath, 8, True)
  f.WriteLine text
  f.Close
End Sub

Function Elapsed(started)
  Elapsed = CLng((Timer - started) * 1000)
  If Elapsed < 0 Then Elapsed = Elapsed + 86400000
End Function

Sub Attach()
  Dim t : t = Timer
  Dim r : r = printer.OpenService("POSPrinter", "SoakPrinter", Nothing)
  If r = 0 Or r = 106 Then r = printer.Claim(1000)
  printer.SetPropertyNumber 3, 1
  LogLine tag & " claim " & r & " " & Elapsed(t)
End Sub

Function Receipt(id)
  Dim data, k
  data = "SOAK " & id & " BEGIN" & vbLf
  For k = 1 To 5
    data = data & "SOAK " & id & " L" & k & vbLf
  Next
  Receipt = data & "SOAK " & id & " END" & vbLf
End Function

Sub Track(id, kind, result, started)
  LogLine id & " " & kind & " " & result & " " & Elapsed(started)
  If result = 101 Or result = 103 Or result = 105 Then Attach
End Sub

Attach
Dim n : n = 0
Do While Not fso.FileExists("C:\soak.stop")
  n = n + 1
  Dim id : id = tag & "-" & n
  Dim t : t = Timer
  Track id, "receipt", printer.PrintNormal(2, Receipt(id)), t
  If n Mod 3 = 0 Then
    t = Timer
    Track id, "barcode", printer.PrintBarCode(2, "4902720005074", 104, 60, 300, -2, -13), t
  End If
  If n Mod 5 = 0 Then
    t = Timer
    Track id, "logo", printer.PrintBitmap(2, "C:\soak_logo.bmp", -11, -2), t
  End If
  Err.Clear
Loop
printer.Release
printer.Close
LogLine "EXIT"
