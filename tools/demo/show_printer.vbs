' Opens the configured KD-R310 through its COM object and shows its properties.
Option Explicit
On Error Resume Next
Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
If Err.Number <> 0 Then
  WScript.Echo "cannot create KD-R310.POSPrinter: " & Err.Description
  WScript.Quit 1
End If
WScript.Echo "OpenService(""KD-R310"")     = " & printer.OpenService("POSPrinter", "KD-R310", Nothing)
WScript.Echo "DeviceDescription          = " & printer.GetPropertyString(1000002)
WScript.Echo "ServiceObjectDescription   = " & printer.GetPropertyString(1000004)
WScript.Echo "DeviceName                 = " & printer.GetPropertyString(1000003)
WScript.Echo "ServiceObjectVersion       = " & printer.GetPropertyNumber(8)
WScript.Echo "CharacterSet               = " & printer.GetPropertyNumber(8002)
WScript.Echo "CharacterSetList           = " & printer.GetPropertyString(1008001)
WScript.Echo "RecLineCharsList           = " & printer.GetPropertyString(1008003)
WScript.Echo "CapRecBarCode              = " & printer.GetPropertyNumber(8516)
WScript.Echo "CapRecBitmap               = " & printer.GetPropertyNumber(8517)
WScript.Echo "PowerState                 = " & printer.GetPropertyNumber(14)
WScript.Echo "Close                      = " & printer.Close()
If Err.Number <> 0 Then
  WScript.Echo "script error " & Err.Number & ": " & Err.Description
  WScript.Quit 1
End If
WScript.Echo "END"
