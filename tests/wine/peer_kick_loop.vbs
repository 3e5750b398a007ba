' A second process: drawer 1 beside the printer that another process holds; kicks the
' drawer until C:\kicks.stop appears and prints how many kicks returned 0 (and how many
' failed) into C:\kicks.txt, with 0 after them when its claim and close went as due.
On Error Resume Next
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
Dim bad : bad = 0
If drawer.OpenService("CashDrawer", "Till", Nothing) <> 0 Then bad = bad + 1
If drawer.Claim(0) <> 0 Then bad = bad + 10
drawer.SetPropertyNumber 3, 1
fso.CreateTextFile("C:\kicker.ready").Close
Dim done, failed : done = 0 : failed = 0
Do While Not fso.FileExists("C:\kicks.stop")
  If drawer.OpenDrawer() = 0 Then done = done + 1 Else failed = failed + 1
Loop
If drawer.Close() <> 0 Then bad = bad + 100
If Err.Number <> 0 Then bad = 99
Dim out : Set out = fso.CreateTextFile("C:\kicks.tmp", True)
out.WriteLine done & " " & failed & " " & bad
Set out = Nothing  ' releasing the stream closes it
fso.MoveFile "C:\kicks.tmp", "C:\kicks.txt"
WScript.Quit bad
