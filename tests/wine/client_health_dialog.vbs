' The interactive health check with real message boxes, answered by an operator.

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
Check "Yes, then Yes", printer.CheckHealth(3), 0
Check "completed", printer.GetPropertyString(1000001), "Interactive HCheck: Completed"
Check "Yes, then No", printer.CheckHealth(3), 0
Check "no response", printer.GetPropertyString(1000001), "Interactive HCheck: No Response"
Check "No", printer.CheckHealth(3), 0
Check "canceled", printer.GetPropertyString(1000001), "Interactive HCheck: Canceled"
Check "close", printer.Close(), 0
Finish
