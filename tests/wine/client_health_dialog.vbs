' The interactive health check with real message boxes, answered by an operator.
Option Explicit
On Error Resume Next

Dim failures : failures = 0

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

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Check "Yes, then Yes", printer.CheckHealth(3), 0
Check "completed", printer.GetPropertyString(1000001), "Interactive HCheck: Completed"
Check "Yes, then No", printer.CheckHealth(3), 0
Check "no response", printer.GetPropertyString(1000001), "Interactive HCheck: No Response"
Check "No", printer.CheckHealth(3), 0
Check "canceled", printer.GetPropertyString(1000001), "Interactive HCheck: Canceled"
Check "close", printer.Close(), 0
If failures = 0 Then WScript.Echo "END"
WScript.Quit failures
