' The soak's drawer application: claims its drawer and kicks it every half second
' until C:\soak.stop appears. Log lines as the printing application's:
'   <tag>-<n> kick <result> <milliseconds>
On Error Resume Next
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim logPath : logPath = WScript.Arguments(0)
Dim tag : tag = WScript.Arguments(1)
Dim number : number = WScript.Arguments(2)
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer." & number)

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
  Dim r : r = drawer.OpenService("CashDrawer", "SoakDrawer" & number, Nothing)
  If r = 0 Or r = 106 Then r = drawer.Claim(1000)
  drawer.SetPropertyNumber 3, 1
  LogLine tag & " claim " & r & " " & Elapsed(t)
End Sub

' The script host of Wine has no WScript.Sleep: wait on the clock.
Sub Pause(seconds)
  Dim started : started = Timer
  Do While Timer - started < seconds And Timer >= started
  Loop
End Sub

Attach
Dim n : n = 0
Do While Not fso.FileExists("C:\soak.stop")
  n = n + 1
  Dim t : t = Timer
  Dim r : r = drawer.OpenDrawer()
  LogLine tag & "-" & n & " kick " & r & " " & Elapsed(t)
  If r = 101 Or r = 103 Or r = 105 Then Attach
  Err.Clear
  Pause 0.5
Loop
drawer.Release
drawer.Close
LogLine "EXIT"
