' Two processes on one port at 9600 baud: this one prints a 20 KB receipt (its second half
' one transaction) and a 200 x 120 logo while a peer kicks drawer 1 in a loop. Mid-job the
' printer sends an on-line notice, which its parser answers with FS a 15. The runner's
' check then reads the line: every transfer whole, and as many kicks on it as the peer
' counted successes.

Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")
Dim shell : Set shell = CreateObject("WScript.Shell")

' Line i of the receipt: 50 bytes (check_transfers.py makes the same ones).
Function ReceiptLine(i)
  ReceiptLine = "R" & Right("0000" & i, 4) & " " & String(44, Chr(65 + (i Mod 26))) & vbLf
End Function

Function Block(first)
  Dim text, i : text = ""
  For i = first To first + 99
    text = text & ReceiptLine(i)
  Next
  Block = text
End Function

Sub WaitForFile(path)
  Dim started : started = Timer
  Do While Not fso.FileExists(path) And (Timer - started) < 120
  Loop
End Sub

' The first line of a file that another process has just written (at most two minutes).
' A procedure needs its own error handling: without it the first failed read would end
' the function and leave its error to the caller instead of being tried again.
Function FirstLine(path)
  On Error Resume Next
  Dim started, line : started = Timer : line = ""
  Do While (Timer - started) < 120
    Err.Clear
    line = fso.OpenTextFile(path).ReadLine()
    If Err.Number = 0 And Len(line) > 0 Then Exit Do
  Loop
  If Err.Number <> 0 Then WScript.Echo "reading " & path & ": error " & Err.Number & " " & Err.Description
  Err.Clear
  FirstLine = line
End Function

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "printer open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "printer claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1

shell.Run PeerCommand("peer_kick_loop"), 0, False
WaitForFile "C:\kicker.ready"
Check "the kicker runs", fso.FileExists("C:\kicker.ready"), True

' Parts 2 and 3 are one transaction: they reach the line as one transfer, at its end.
Dim part
For part = 0 To 3
  If part = 1 Then Simulator "notice online"  ' answered on the poll thread while this part goes out
  If part = 2 Then Check "transaction start", printer.TransactionPrint(2, 11), 0
  Check "receipt part " & part, printer.PrintNormal(2, Block(part * 100)), 0
  If part = 1 Then
    Check "logo kept", printer.SetBitmap(1, 2, "C:\logo.bmp", -11, -2), 0
    Check "logo printed", printer.PrintNormal(2, Chr(27) & "|1B"), 0
  End If
Next
Check "transaction end", printer.TransactionPrint(2, 12), 0

fso.CreateTextFile("C:\kicks.stop").Close
WaitForFile "C:\kicks.txt"
Dim counts : counts = FirstLine("C:\kicks.txt")
Dim fields : fields = Split(counts & "  ", " ")
Check "the kicker's claim, enable and close", fields(2), "0"
WScript.Echo "KICKS " & counts
Check "printer close", printer.Close(), 0
Finish
