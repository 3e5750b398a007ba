' Device settings as a 64-bit module finds them: a key in the 64-bit registry view first
' (the printer "Receipt" on COM3, where the 32-bit view's key of that name says COM9), and
' a key only the 32-bit view has (the drawer "Till", as a 32-bit tool configured it).
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "printer open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "printer claim on the 64-bit view's port", printer.Claim(1000), 0
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.1")
Check "drawer open from the 32-bit view", drawer.OpenService("CashDrawer", "Till", Nothing), 0
Check "drawer claim beside the printer", drawer.Claim(0), 0
drawer.SetPropertyNumber 3, 1
Check "drawer kick", drawer.OpenDrawer(), 0
Check "drawer close", drawer.Close(), 0
Check "printer close", printer.Close(), 0
Finish
