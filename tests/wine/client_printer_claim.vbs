' Claims "KD-R310.POSPrinter" on COM3, where the simulated printer answers, and follows
' its status messages; a second process's claim waits its time-out and is refused (102),
' for the printer is this object's.

' Waits for a numeric property to reach a value: the poll thread sees a change at its next
' step, and the bound of ten seconds only keeps a lost change from hanging the run.
Function Eventually(printer, index, expected)
  Dim tries
  For tries = 1 To 200
    If printer.GetPropertyNumber(index) = expected Then Exit For
    Pause 50
  Next
  Eventually = printer.GetPropertyNumber(index)
End Function

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim", printer.Claim(1000), 0
Check "claim again", printer.Claim(1000), 0
Check "Claimed", printer.GetPropertyNumber(1), 1

printer.SetPropertyNumber 13, 1
printer.SetPropertyNumber 3, 1
Simulator "cover open"
Check "CoverOpen", Eventually(printer, 8003, 1), 1
Simulator "cover closed"
Check "CoverOpen again", Eventually(printer, 8003, 0), 0
Simulator "paper near"
Check "RecNearEnd", Eventually(printer, 8021, 1), 1
Simulator "paper out"
Check "RecEmpty", Eventually(printer, 8014, 1), 1
Simulator "offline"
Check "CTS low", Cts(False), False
Simulator "notice 7$"
Check "PowerState off line", Eventually(printer, 14, 2004), 2004
Simulator "online"
Check "CTS high", Cts(True), True
Simulator "notice online"
Check "PowerState on line", Eventually(printer, 14, 2001), 2001
' CTS alone sets the power state: the notice's answer, FS a 15 after the 24 bytes of the
' claim, is on the line before the second process claims.
Check "the on-line notice answered", LineBytes(27), 27

Dim shell : Set shell = CreateObject("WScript.Shell")
Check "claim from a second process", shell.Run("cscript //nologo C:\peer_printer_claim.vbs", 0, True), 102

Check "close", printer.Close(), 0
Finish
