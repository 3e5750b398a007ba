' Both modules registered in one win64 prefix and the device configured once, in the
' 32-bit registry view: a client of each word size creates the printer by its ProgID,
' opens that device, claims it and prints through the simulated printer; this client
' first, then a peer process of the other word size. Both count their lines in the same
' statistics.
Dim shell : Set shell = CreateObject("WScript.Shell")

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open the configured device", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Check "reset statistics", printer.ResetStatistics(""), 0
Check "print", printer.PrintNormal(2, "client" & vbLf), 0
Check "close shuts the port", printer.Close(), 0
Set printer = Nothing

Check "a peer of the other word size opens the same device, claims it and prints", _
  shell.Run(PeerCommand("peer_printer_print"), 0, True), 0

Set printer = CreateObject("KD-R310.POSPrinter")
Check "open again", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim again", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Dim report : report = "ReceiptLinePrintedCount"
Check "retrieve statistics", printer.RetrieveStatistics(report), 0
Check "the lines of both word sizes", InStr(report, "<Name>ReceiptLinePrintedCount</Name><Value>2</Value>") > 0, True
Check "close", printer.Close(), 0

Finish
