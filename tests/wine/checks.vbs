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

' The command that runs a peer script C:\NAME.vbs in a process of its own: in the script
' host that the runner names in KD_PEER_HOST (one of the other word size, for tests that
' mix 32- and 64-bit processes), else in the script host of this word size.
Function PeerCommand(name)
  Dim host : host = CreateObject("WScript.Shell").Environment("PROCESS")("KD_PEER_HOST")
  If host = "" Then host = "cscript"
  PeerCommand = host & " //nologo C:\" & name & ".vbs"
End Function

Sub Finish()
  If failures = 0 Then WScript.Echo "END"
  WScript.Quit failures
End Sub
