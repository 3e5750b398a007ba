' Shared by the VBScript test clients: the runner puts this in front of each client,
' because Wine's script host cannot read a file to include it. Wine's cscript also hides
' script errors, so every check looks at Err itself, and a client ends with Finish.
Option Explicit
On Error Resume Next

Dim failures : failures = 0
' The simulated printer's control channel, when the runner passes it.
Dim control : If WScript.Arguments.Count > 0 Then control = WScript.Arguments(0)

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

' Expects the last call to have raised this error.
Sub CheckError(what, expected)
  If Err.Number = expected Then
    WScript.Echo "PASS " & what
  Else
    WScript.Echo "FAIL " & what & ": error " & Err.Number & ", expected " & expected
    failures = failures + 1
  End If
  Err.Clear
End Sub

' Wine's WScript.Sleep is not implemented: wait on the clock.
Sub Pause(milliseconds)
  Dim started : started = Timer
  Do While (Timer - started) * 1000 < milliseconds
  Loop
End Sub

' One line to the simulated printer's control channel.
Sub Simulator(line)
  Dim file : Set file = CreateObject("Scripting.FileSystemObject").OpenTextFile(control, 2)
  file.WriteLine line
  Set file = Nothing  ' releasing the stream closes it (Close is not implemented everywhere)
End Sub

Sub Finish()
  If failures = 0 Then WScript.Echo "END"
  WScript.Quit failures
End Sub
