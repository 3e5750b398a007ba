' Every symbology at every turn through "KD-R310.POSPrinter", one receipt each: on the
' own printer, then on one that answers as an EPSON-compatible printer. Each receipt's line "READ reader text" tells the runner's check what an
' independent reader must find in its picture; refused codes print nothing.

Dim printer : Set printer = CreateObject("KD-R310.POSPrinter")
Check "open", printer.OpenService("POSPrinter", "Receipt", Nothing), 0
Check "claim", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1

Dim url : url = "https://receipts.example.com/kd-r310/check?id="
Dim n : n = 0
Do While Len(url) < 300
  url = url & Chr(97 + n Mod 26)
  n = n + 1
Loop
Dim code128 : code128 = "KD-R310 receipt #0042: total 12.34 EUR.!"
' Receipt items, letters, figures and punctuation, for PDF417 of 600 and 1000 bytes.
Dim items : items = ""
n = 1
Do While Len(items) < 1000
  items = items & "item " & n & " Coffee beans x2 EUR 12.34;"
  n = n + 1
Loop

' Symbology, data, Width, and what the reader finds.
Dim codes : codes = Array( _
  Array(101, "01234567890", 300, "zbar UPC-A:012345678905"), _
  Array(102, "0123456", 300, "zbar UPC-E:01234565"), _
  Array(103, "1234567", 300, "zbar EAN-8:12345670"), _
  Array(104, "490272000507", 300, "zbar EAN-13:4902720005074"), _
  Array(108, "KD-R310", 300, "zbar CODE-39:KD-R310"), _
  Array(106, "12345678", 300, "zbar I2/5:12345678"), _
  Array(107, "A40156B", 300, "zbar Codabar:A40156B"), _
  Array(109, "KD-R310 93", 300, "zbar CODE-93:KD-R310 93"), _
  Array(110, code128, 1000, "zbar CODE-128:" & code128), _
  Array(110, "12345678900007", 300, "zbar CODE-128:12345678900007"), _
  Array(123, "{AKD{Sx{B{{y", 300, "zbar CODE-128:KDx{y"), _
  Array(120, "0109501101530003", 300, "zbar CODE-128:0109501101530003"), _
  Array(204, url, 512, "zbar QR-Code:" & url), _
  Array(201, "KD-R310 PDF417 receipt 0042", 300, "zxing PDF417:KD-R310 PDF417 receipt 0042"), _
  Array(201, Left(items, 600), 300, "zxing PDF417:" & Left(items, 600)), _
  Array(201, Left(items, 1000), 300, "zxing PDF417:" & Left(items, 1000)))
Dim rotations : rotations = Array(1, 257, 259, 258)

Sub PrintCode(what, code)
  Check what, printer.PrintBarCode(2, code(1), code(0), 80, code(2), -2, -13), 0
  Check what & ": cut", printer.CutPaper(100), 0
  WScript.Echo "READ " & code(3)
End Sub

Dim rotation, code
Sub PrintEveryCode()
  For Each rotation In rotations
    printer.SetPropertyNumber 8036, rotation
    For Each code In codes
      PrintCode "symbology " & code(0) & " turned " & rotation, code
    Next
  Next
  printer.SetPropertyNumber 8036, 1

  ' RotatePrint with the bar code flag turns the codes of its block.
  For Each rotation In rotations
    Check "block turned " & rotation, printer.RotatePrint(2, 4096 + rotation), 0
    Check "QR code in the block " & rotation, printer.PrintBarCode(2, codes(12)(1), 204, 80, 512, -2, -13), 0
    Check "block ends", printer.RotatePrint(2, 1), 0
    Check "block cut", printer.CutPaper(100), 0
    WScript.Echo "READ " & codes(12)(3)
  Next
End Sub

PrintEveryCode
' The same calls on a printer that answers as an EPSON-compatible one: the runner's check
' finds the same bytes after each claim.
Simulator "identity _EPSON"
Check "release", printer.Release(), 0
Check "claim again", printer.Claim(1000), 0
printer.SetPropertyNumber 3, 1
PrintEveryCode

' What cannot print is refused with nothing sent; the call after it prints.
Dim refused : refused = Array( _
  Array(999, "1234"), Array(203, String(1600, "a")), Array(104, "ABCDEFGHIJKLM"), Array(101, "12345"), _
  Array(108, "abc-12"), Array(104, "4902720005075"), Array(110, ""), Array(106, "12345"), _
  Array(204, String(2954, "b")))
Dim r
For Each r In refused
  Check "refused: " & r(0) & " " & Left(r(1), 16), printer.PrintBarCode(2, r(1), r(0), 80, 300, -2, -13), 106
  Check "ResultCode after the refusal", printer.GetPropertyNumber(6), 106
Next
PrintCode "the call after the refusals", codes(3)

Check "close", printer.Close(), 0
Finish
