' Shared by the VBScript test clients: the runner puts this in front of each client,
' because Wine's script host cannot read a file to include it. Wine's cscript also hides
' script errors, so every check looks at Err itself, and a client ends with Finish.
Option Explicit
On Error Resume Next

Dim failures : failures = 0
' The simulated printer's control channel, when the runner passes it.
Dim control : If WScript.Arguments.Count > 0 Then control = WScript.Arguments(0)

' The runner names the word size of this client (KD_CLIENT_BITS) and, in tests that mix
' 32- and 64-bit processes, that of the peers PeerCommand starts (KD_PEER_BITS).
CheckWordSizes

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

' The count of bytes the simulated printer has recorded, once it is at least count: the
' runner keeps the record beside the control channel. The bound of ten seconds only
' keeps a byte that never comes from hanging the run.
Function LineBytes(count)
  Dim files : Set files = CreateObject("Scripting.FileSystemObject")
  Dim record : record = Left(control, Len(control) - Len("control")) & "received.bin"
  Dim started : started = Timer
  Do
    LineBytes = 0
    If files.FileExists(record) Then LineBytes = files.GetFile(record).Size
    If LineBytes >= count Or (Timer - started) > 10 Then Exit Do
    Pause 20
  Loop
End Function

' Whether the simulated printer holds CTS high, once that is as wanted: the runner keeps
' the modem lines it sets in a file of the modem folder beside the control channel. The
' simulator replaces that file by renaming a fresh one over it, so a file listed a moment
' ago may be gone when it is read: such a look counts for nothing and is taken again. The
' bound of ten seconds only keeps a lost change from hanging the run.
Function Cts(wanted)
  If Err.Number <> 0 Then Exit Function  ' an earlier failure stays for its check to report
  On Error Resume Next
  Dim files : Set files = CreateObject("Scripting.FileSystemObject")
  Dim folder : folder = Left(control, Len(control) - Len("control")) & "modem"
  Dim started : started = Timer
  Dim file, text, high, whole
  Do
    high = False : whole = True
    For Each file In files.GetFolder(folder).Files
      If LCase(Right(file.Name, 4)) <> ".tmp" Then
        text = files.OpenTextFile(file.Path, 1).ReadAll
        If Err.Number = 0 And Len(text) > 0 And Left(text, 1) <> "0" Then high = True  ' the lines as a number
      End If
      If Err.Number <> 0 Then whole = False : Err.Clear
    Next
    If Err.Number <> 0 Then whole = False : Err.Clear
    If whole Then Cts = high
    If (whole And high = wanted) Or (Timer - started) > 10 Then Exit Do
    Pause 20
  Loop
  Cts = (Cts = True)
End Function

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

Function WordSize()
  WordSize = 32
  If CreateObject("WScript.Shell").Environment("PROCESS")("PROCESSOR_ARCHITECTURE") = "AMD64" Then WordSize = 64
End Function

Sub CheckWordSizes()
  Dim environment : Set environment = CreateObject("WScript.Shell").Environment("PROCESS")
  If environment("KD_CLIENT_BITS") <> "" Then
    Check "the client runs " & environment("KD_CLIENT_BITS") & "-bit", CStr(WordSize()), environment("KD_CLIENT_BITS")
  End If
  If environment("KD_PEER_BITS") <> "" Then
    Check "its peers run " & environment("KD_PEER_BITS") & "-bit", _
      CStr(CreateObject("WScript.Shell").Run(PeerCommand("peer_word_size"), 0, True)), environment("KD_PEER_BITS")
  End If
End Sub

Sub Finish()
  If failures = 0 Then WScript.Echo "END"
  WScript.Quit failures
End Sub
