' Claims "KD-R310.POSPrinter" on COM3, where the simulated printer answers, and follows
' its status messages; a second process claims it as well through this one's port.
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

' One line to the simulated printer's control channel.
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

' Waits up to three seconds for a numeric property to reach a value.
Function Eventually(printer, index, expected)
  Dim tries
  For tries = 1 To 60
    If printer.GetPropertyNumber(index) = expected Then Exit For
    Pause 50
  Next
  Eventually = printer.GetPropertyNumber(index)
End Function

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim", printer.Claim(1000), 0
Check "claim again", printer.Claim(1000), 0
Check "Claimed", printer.GetPropertyNumber(1), 1

printer.SetPropertyNumber 13, 1
printer.SetPropertyNumber 3, 1
Simulator "cover open"
Check "CoverOpen", Eventually(printer, 8003, 1), 1
Simulator "cover closed"
Check "CoverOpen again", Eventually(printer, 8003, 0), 0
Simulator "paper near"
Check "RecNearEnd", Eventually(printer, 8021, 1), 1
Simulator "paper out"
Check "RecEmpty", Eventually(printer, 8014, 1), 1
Simulator "offline"
Pause 100
Simulator "notice 7$"
Check "PowerState off line", Eventually(printer, 14, 2004), 2004
Simulator "online"
Pause 100
Simulator "notice online"
Check "PowerState on line", Eventually(printer, 14, 2001), 2001
Pause 200

Dim shell : Set shell = CreateObject("WScript.Shell")
Check "claim from a second process", shell.Run("cscript //nologo C:\peer_printer_claim.vbs", 0, True), 0

Check "close", printer.Close(), 0
If failures = 0 Then WScript.Echo "END"
WScript.Quit failures
