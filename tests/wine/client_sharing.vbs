' The port shared across processes, in both orders: the printer first here and a drawer
' in another process, then a drawer first here and the printer in another process. Each
' time a later drawer claim in a new process shows that the right close shut the port.

Dim shell : Set shell = CreateObject("WScript.Shell")
Function Peer(name)
  Peer = shell.Run(PeerCommand(name), 0, True)
End Function

' Printer first.
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "printer open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "printer claim", printer.Claim(1000), 0
Check "drawer 1 kicked from another process", Peer("peer_drawer_kick"), 0
Check "printer close", printer.Close(), 0
Check "a new drawer claim finds the port shut", Peer("peer_drawer_claim"), 0

' Drawer first.
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.2")
Check "drawer 2 open", drawer.OpenService("CashDrawer", "Till", Nothing), 0
Check "drawer 2 claim opens the port", drawer.Claim(0), 0
Check "printer from another process", Peer("peer_printer_print"), 0
drawer.SetPropertyNumber 3, 1
Check "the port is still the drawer's", drawer.OpenDrawer(), 0
Check "drawer 2 close", drawer.Close(), 0
Check "a new drawer claim finds the port shut", Peer("peer_drawer_claim"), 0

Finish
