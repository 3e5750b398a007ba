' A second process: drawer 1 claims; on a free port it opens it and sends its own
' short sequence. Then it closes, which shuts a port it opened.
On Error Resume Next
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
Dim bad : bad = 0
If drawer.OpenService("CashDrawer", "Till", Nothing) <> 0 Then bad = bad + 1
If drawer.Claim(0) <> 0 Then bad = bad + 10
If drawer.Close() <> 0 Then bad = bad + 100
If Err.Number <> 0 Then bad = 99
WScript.Quit bad
