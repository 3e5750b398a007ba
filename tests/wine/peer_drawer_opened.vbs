' A peer process: drawer 1 beside a printer that another process holds; kicks the drawer
' through that process's poll thread, waits until DrawerOpened reads 1 and closes. Exits
' 0 when all went as due.
On Error Resume Next
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
Dim bad : bad = 0
If drawer.OpenService("CashDrawer", "Till", Nothing) <> 0 Then bad = bad + 1
If drawer.Claim(0) <> 0 Then bad = bad + 10
drawer.SetPropertyNumber 3, 1
If drawer.OpenDrawer() <> 0 Then bad = bad + 100
Dim started : started = Timer
Do While drawer.GetPropertyNumber(1001) <> 1 And (Timer - started) < 5
Loop
If drawer.GetPropertyNumber(1001) <> 1 Then bad = bad + 1000
If drawer.Close() <> 0 Then bad = bad + 10000
If Err.Number <> 0 Then bad = 99
WScript.Quit bad
