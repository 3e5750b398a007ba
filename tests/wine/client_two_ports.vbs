' Two printers on two ports, a simulated printer on each (COM3 and COM4, the second one's
' control FIFO the script's second argument), and drawer 1 on each connector, all in this
' process: each receipt reaches its own line only, each kick its own connector, and a
' cover opened on one printer reaches that printer's object only. Then a peer process
' (in the mixed tests one of the other word size) prints on the second port while this
' one keeps the first. The port names are spelled COM3, com4 and \\.\COM4.
Dim control2 : control2 = WScript.Arguments(1)
Sub Simulator2(line)
  Dim file : Set file = CreateObject("Scripting.FileSystemObject").OpenTextFile(control2, 2)
  file.WriteLine line
  Set file = Nothing
End Sub
Dim shell : Set shell = CreateObject("WScript.Shell")
Function Peer(name)
  Peer = shell.Run(PeerCommand(name), 0, True)
End Function
' CoverOpen of a printer object once it reads the expected value, or after 5 seconds.
Function CoverOpen(printer, expected)
  Dim started : started = Timer
  Do While printer.GetPropertyNumber(8003) <> expected And (Timer - started) < 5
  Loop
  CoverOpen = printer.GetPropertyNumber(8003)
End Function

Dim receipt : Set receipt = CreateObject("KD-R310.POSPrinter")
Check "open the printer on COM3", receipt.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim it", receipt.Claim(1000), 0
receipt.SetPropertyNumber 3, 1
Dim kitchen : Set kitchen = CreateObject("KD-R310.POSPrinter")
Check "open the printer on com4", kitchen.OpenService("POSPrinter", "Kitchen", Nothing), 0
Check "claim it: a port of its own", kitchen.Claim(1000), 0
kitchen.SetPropertyNumber 3, 1
Check "print on the first", receipt.PrintNormal(2, "receipt line" & vbLf), 0
Check "print on the second", kitchen.PrintNormal(2, "kitchen line" & vbLf), 0

Dim till : Set till = CreateObject("KD-R310.CashDrawer.1")
Check "open drawer 1 on COM3", till.OpenService("CashDrawer", "Till", Nothing), 0
Check "claim it", till.Claim(1000), 0
till.SetPropertyNumber 3, 1
Dim bar : Set bar = CreateObject("KD-R310.CashDrawer.1")
Check "open drawer 1 on \\.\COM4", bar.OpenService("CashDrawer", "Bar", Nothing), 0
Check "claim it: drawer 1 of the other connector", bar.Claim(1000), 0
bar.SetPropertyNumber 3, 1
Check "kick on COM3", till.OpenDrawer(), 0
Check "kick on COM4", bar.OpenDrawer(), 0

Simulator2 "cover open"
Check "the second printer sees its cover open", CoverOpen(kitchen, 1), 1
Check "the first one's stays closed", receipt.GetPropertyNumber(8003), 0
Simulator2 "cover closed"
Check "the second printer sees its cover closed", CoverOpen(kitchen, 0), 0

Check "close the second printer", kitchen.Close(), 0
Check "close drawer 1 on COM4", bar.Close(), 0
Check "a peer prints on the second port", Peer("peer_kitchen_print"), 0
Check "print on the first again", receipt.PrintNormal(2, "receipt after" & vbLf), 0
Check "close drawer 1 on COM3", till.Close(), 0
Check "close the first printer", receipt.Close(), 0
Finish
