' One port shared by processes of both word sizes (the runner starts the peers in the
' script host of the other word size), in both orders: the printer here and drawer 1 in a
' peer, which kicks and sees DrawerOpened through this process's poll thread; then drawer
' 2 here and the printer in a peer, which prints through the drawer's poll thread. Each
' time a drawer claim in a new peer shows that the right close shut the port.
Dim shell : Set shell = CreateObject("WScript.Shell")
Function Peer(name)
  Peer = shell.Run(PeerCommand(name), 0, True)
End Function

' DrawerOpened of a drawer object once it reads the expected value, or after 5 seconds.
Function DrawerOpened(drawer, expected)
  Dim started : started = Timer
  Do While drawer.GetPropertyNumber(1001) <> expected And (Timer - started) < 5
  Loop
  DrawerOpened = drawer.GetPropertyNumber(1001)
End Function

' Printer first.
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "printer open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "printer claim", printer.Claim(1000), 0
Check "drawer 1 in a peer claims, kicks and reads DrawerOpened 1", Peer("peer_drawer_opened"), 0
Check "printer close", printer.Close(), 0
Check "a new drawer claim finds the port shut", Peer("peer_drawer_claim"), 0
Simulator "sensor low"

' Drawer first.
Dim drawer : Set drawer = CreateObject("KD-R310.CashDrawer.2")
Check "drawer 2 open", drawer.OpenService("CashDrawer", "Till", Nothing), 0
Check "drawer 2 claim opens the port", drawer.Claim(0), 0
drawer.SetPropertyNumber 3, 1
Check "drawer 2 reads the shut drawer", DrawerOpened(drawer, 0), 0
Check "the printer in a peer claims and prints", Peer("peer_printer_print"), 0
Check "the port is still the drawer's", drawer.OpenDrawer(), 0
Check "drawer 2 reads DrawerOpened 1", DrawerOpened(drawer, 1), 1
Check "drawer 2 close", drawer.Close(), 0
Check "a new drawer claim finds the port shut", Peer("peer_drawer_claim"), 0

Finish
