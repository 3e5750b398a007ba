' A process that holds drawer 1's claim beside another process's printer; once
' C:\drawer.kick appears it kicks the drawer, closes it and writes both results into
' C:\drawer.txt.
On Error Resume Next
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
If drawer.OpenService("CashDrawer", "Till", Nothing) = 0 And drawer.Claim(0) = 0 Then
  drawer.SetPropertyNumber 3, 1
  fso.CreateTextFile("C:\drawer.ready").Close
End If
Dim started : started = Timer
Do While Not fso.FileExists("C:\drawer.kick") And Timer - started < 120
Loop
Dim kicked : kicked = drawer.OpenDrawer()
Dim closed : closed = drawer.Close()
Dim out : Set out = fso.CreateTextFile("C:\drawer.tmp", True)
out.WriteLine kicked & " " & closed
Set out = Nothing
fso.MoveFile "C:\drawer.tmp", "C:\drawer.txt"
