' A printer switched off gives 107 after the identity wait; once it is on, a later
' claim sends the whole sequence again and succeeds. A missing port gives 111.
Option Explicit
On Error Resume Next

Dim failures : failures = 0
Dim control : control = WScript.Arguments(0)

Sub Check(what, actual, expected)
  If Err.Number <> 0 Then
    WScript.Echo "FAIL " & what & ": script error " & Err.Number & " " & Err.Description
    failures = failures + 1
    Err.Clear
  ElseIf actual <> expected Then
    WScript.Echo "FAIL " & what & ": got " & actual & ", expected " & expected
    failures = failures + 1
  Else
    WScript.Echo "PASS " & what
  End If
End Sub

'' Wine's Pause is not implemented: wait on the clock.
Sub Pause(milliseconds)
  Dim started : started = Timer
  Do While (Timer - started) * 1000 < milliseconds
  Loop
End Sub

Sub Simulator(line)
  Dim file : Set file = CreateObject("Scripting.FileSystemObject").OpenTextFile(control, 2)
  file.WriteLine line
  Set file = Nothing  ' releasing the stream closes it (Close is not implemented everywhere)
End Sub

Dim nowhere : Set nowhere = CreateObject("KD-R310.POSPrinter")
Check "open the device on a missing port", nowhere.OpenService("POSPrinter", "Nowhere", Nothing), 0
Check "claim on a missing port", nowhere.Claim(0), 111
Check "close it", nowhere.Close(), 0

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Dim started : started = Timer
Check "claim of a printer switched off", printer.Claim(0), 107
Check "after the identity wait", (Timer - started) >= 5.9, True
Simulator "power on"
Pause 100
Check "claim once it is on", printer.Claim(0), 0
Check "close", printer.Close(), 0
If failures = 0 Then WScript.Echo "END"
WScript.Quit failures
