' A printer switched off (CTS low) gives 107 at once and sends nothing; once it is on, a
' later claim sends the whole sequence and succeeds. A missing port gives 111.

Dim nowhere : Set nowhere = CreateObject("KD-R310.POSPrinter")
Check "open the device on a missing port", nowhere.OpenService("POSPrinter", "Nowhere", Nothing), 0
Check "claim on a missing port", nowhere.Claim(0), 111
Check "close it", nowhere.Close(), 0

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim of a printer switched off", printer.Claim(0), 107
Simulator "power on"
Check "CTS high once it is on", Cts(True), True
Check "claim once it is on", printer.Claim(0), 0
Check "close", printer.Close(), 0
Finish
