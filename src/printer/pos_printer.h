// The OPOS service object of the KD-R310 receipt printer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "automation/cmd_target.h"
#include "device/device_statistics.h"
#include "device/device_status.h"
#include "device/reply_parser.h"
#include "device/reply_watch.h"
#include "port/port_claim.h"
#include "port/port_news.h"
#include "port/shared_port.h"
#include "printer/bitmap_loader.h"
#include "printer/escape_translation.h"
#include "printer/output_ledger.h"
#include "printer/picture.h"
#include "printer/printer_events.h"
#include "printer/printer_modes.h"
#include "printer/printer_properties.h"
#include "printer/sideways_block.h"

namespace kd {

// Dispatch interface identifier and class identifier of "KD-R310.POSPrinter".
inline constexpr Guid kPrinterClsid{0x922E8127, 0x9618, 0x457C, {0x9F, 0x0D, 0xF0, 0x9E, 0x88, 0xBB, 0xAF, 0xF9}};
inline constexpr Guid kPrinterDispatchIid{0xB799A98D, 0xF776, 0x4D64, {0x8A, 0x3D, 0x6D, 0x14, 0xCD, 0xCB, 0xD8, 0xE2}};
inline constexpr const char kPrinterProgId[] = "KD-R310.POSPrinter";
inline constexpr const char kPrinterRegistryBase[] = "SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter";

class CPOSPrinter : public CPrinterProperties, private ReplyHooks {
  // The table of the property writes (printer_property_access.cpp): its checks and
  // stores reach the parts of the object that each write changes.
  friend struct PrinterWrites;

 public:
  CPOSPrinter();
  ~CPOSPrinter() override;
  CPOSPrinter(const CPOSPrinter&) = delete;
  CPOSPrinter& operator=(const CPOSPrinter&) = delete;

  // The automation interface, in dispatch-table order.
  std::int32_t COFreezeEvents(bool freeze);
  std::int32_t GetPropertyNumber(std::int32_t index);
  // The property writes answer the result that ResultCode then reads.
  std::int32_t SetPropertyNumber(std::int32_t index, std::int32_t value);
  std::string GetPropertyString(std::int32_t index);
  std::int32_t SetPropertyString(std::int32_t index, const std::string& text);
  std::int32_t OpenService(const std::string& deviceClass, const std::string& deviceName,
                           std::shared_ptr<EventTarget> events = nullptr);
  std::int32_t CheckHealth(std::int32_t level);
  std::int32_t Claim(std::int32_t timeout);
  std::int32_t ClearOutput();
  std::int32_t Close();
  std::int32_t PrintNormal(std::int32_t station, const std::string& data);
  std::int32_t DirectIO(std::int32_t command, std::int32_t& data, std::string& text);
  std::int32_t Release();
  std::int32_t BeginInsertion(std::int32_t timeout);
  std::int32_t BeginRemoval(std::int32_t timeout);
  std::int32_t CutPaper(std::int32_t percentage);
  std::int32_t EndInsertion();
  std::int32_t EndRemoval();
  std::int32_t PrintBarCode(std::int32_t station, const std::string& data, std::int32_t symbology, std::int32_t height,
                            std::int32_t width, std::int32_t alignment, std::int32_t textPosition);
  // Whether PrintBarCode refuses these arguments (106, nothing sent) whatever the line
  // and the turn do: asked before an asynchronous call is queued, so that it is refused
  // at once.
  bool BarCodeRefused(std::int32_t station, const std::string& data, std::int32_t symbology, std::int32_t height,
                      std::int32_t width, std::int32_t alignment, std::int32_t textPosition) const;
  // Whether PrintNormal refuses the data (106, nothing sent): raw printer commands in it
  // that it leaves open farther than the next sender could end in a moment. Asked before
  // an asynchronous call is queued as well.
  bool PrintDataRefused(std::int32_t station, const std::string& data) const;
  std::int32_t PrintBitmap(std::int32_t station, const std::string& fileName, std::int32_t width,
                           std::int32_t alignment);
  std::int32_t PrintImmediate(std::int32_t station, const std::string& data);
  std::int32_t PrintTwoNormal(std::int32_t stations, const std::string& data1, const std::string& data2);
  std::int32_t RotatePrint(std::int32_t station, std::int32_t rotation);
  std::int32_t SetBitmap(std::int32_t bitmapNumber, std::int32_t station, const std::string& fileName,
                         std::int32_t width, std::int32_t alignment);
  std::int32_t SetLogo(std::int32_t location, const std::string& data);
  std::int32_t TransactionPrint(std::int32_t station, std::int32_t control);
  std::int32_t ValidateData(std::int32_t station, const std::string& data);
  std::int32_t ChangePrintSide(std::int32_t side);
  std::int32_t MarkFeed(std::int32_t type);
  std::int32_t ResetStatistics(const std::string& names);
  std::int32_t RetrieveStatistics(std::string& names);
  std::int32_t UpdateStatistics(const std::string& values);
  std::int32_t CompareFirmwareVersion(const std::string& fileName, std::int32_t& result);
  std::int32_t UpdateFirmware(const std::string& fileName);
  std::int32_t PrintMemoryBitmap(std::int32_t station, const std::string& data, std::int32_t type, std::int32_t width,
                                 std::int32_t alignment);
  std::int32_t ClearPrintArea();
  std::int32_t PageModePrint(std::int32_t control);
  std::int32_t DrawRuledLine(std::int32_t station, const std::string& positionList, std::int32_t direction,
                             std::int32_t width, std::int32_t style, std::int32_t color);
  // The lines DrawRuledLine would print, or nothing when it refuses its arguments (106,
  // nothing sent): asked before an asynchronous call is queued as well.
  std::optional<Picture> RuledLineOf(std::int32_t station, const std::string& positionList, std::int32_t direction,
                                     std::int32_t width, std::int32_t style, std::int32_t color) const;

  // The printer's replies as the poll thread reads them (on the poll thread only).
  void PrinterReplyParser(const std::uint8_t* bytes, std::uint32_t count);
  // Reads the news of the line that this object has not read yet (on the news thread too).
  void RepliesParsed();

  // Sets every capability field to its fixed value.
  void SetCapabilities();
  // The operation behind a write of DeviceEnabled.
  void EnableDevice(std::int32_t enable);

  // ResultCode, ResultCodeExtended and State, kept by the dispatch of every call.
  DeviceStatus Status;

  // What the printer holds of its settings and what the calls so far asked for, as the
  // port's shared record says.
  PrinterModes PrinterHolds() const;

  // The rotation RotatePrint set last, and the styles PrintNormal's escapes left on.
  std::int32_t Rotation() const { return RotationMode; }
  std::uint8_t Styles() const { return StyleFlags; }

  // CCmdTarget
  std::size_t MethodCount() const override;
  const automation::MethodInfo& MethodAt(std::size_t index) const override;
  automation::Value InvokeAt(std::size_t index, automation::Args& args) override;
  const Guid& DispatchIid() const override { return kPrinterDispatchIid; }

 private:
  // One call of the dispatch table, with its status and the printing rules around it.
  automation::Value InvokeRow(std::size_t index, automation::Args& args);
  // The turn of the next bar code: its RotatePrint block's, else RotateSpecial.
  std::int32_t BarCodeTurn() const;
  // Page mode of the receipt station, in dots: the print area in the page, its
  // direction (PageModePrintDirection) and the positions the application set.
  struct PageLayout {
    bool active = false;
    std::int32_t direction = opos::kPageDirectionLeftToRight;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t horizontal = 0, vertical = 0;
    bool moved = false;  // a position was set that the printer has not been sent
  };
  // A print area in the page, in dots; all 0 is the whole page.
  struct PageArea {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<std::int32_t> PageModeNumber(std::int32_t index) const;
  std::optional<std::string> PageModeString(std::int32_t index) const;
  // The checks and stores of the page-mode writes: a position in MapMode units as dots
  // within the print area, an area's text as dots within the page; each store sends
  // what a page that is being laid out needs at once.
  std::optional<std::int32_t> PagePositionDots(bool horizontal, std::int32_t units) const;
  std::int32_t TakePagePosition(bool horizontal, std::int32_t dots);
  std::int32_t TakePageDirection(std::int32_t direction);
  std::optional<PageArea> PrintAreaOf(const std::string& text) const;
  std::int32_t TakePrintArea(const PageArea& area);
  std::int32_t SendPageArea();
  // Before a print call in page mode: the positions set since the last one (the
  // horizontal one as the area's left edge for what places itself from there).
  std::int32_t SendPagePosition(bool fromAreaLeft = false);
  bool InPage() const { return pageLayout_.active; }
  // The dots a ruled line's positions may reach: the line, or in a page the print area
  // across its direction.
  std::uint32_t RuledLineReach() const;
  // The dots a vertical line may run down from the page's vertical position to the end
  // of its print area; 0 outside a page.
  std::uint32_t RuledLineLength() const;
  // The bytes a bar code carries: the caller's text as UTF-8, or under BinaryConversion
  // the bytes it stands for; nothing when the text is not in the conversion's form.
  std::optional<std::string> BarCodeData(const std::string& data) const;
  // The answer of the methods of the missing slip station: 103, 105 or 106.
  std::int32_t ClaimTest() const;
  // The common first test of the printing methods: 108 while the printer is claimed and
  // enabled but says on its line that it is off (CTS low); nothing is sent then.
  std::int32_t OfflineCheck() const;
  std::int32_t ReadConfiguration(const std::string& keyPath);
  // What the poll thread needs to serve this printer.
  PortClient PortUse();
  bool CollectingSideways() const;
  // Whether RecLineChars asks for font B (more characters than font A fits on a line).
  bool SmallFont() const;
  // How print text becomes bytes: CharacterSet, MapCharacterSet and the table selected.
  TextEncoding PrintEncoding();
  TextEncoding SidewaysEncoding();
  // Whether CharacterSet may take a value: listed, with a table the printer has.
  bool ServesCharacterSet(std::int32_t value) const;
  // The stores of CharacterSet and RecLineChars (checked values), and what they select.
  void TakeCharacterSet(std::int32_t value);
  void TakeRecLineChars(std::int32_t value);
  // Selects the table of CharacterSet (PC437 for Unicode) on the line.
  std::int32_t SendCodeTable();
  // Around each print call: start from the table the shared record says the printer has,
  // and leave it there for the next sender (unknown when a send failed).
  void TakeSharedCodeTable();
  void ShareCodeTable(std::int32_t sent);
  // Sets RecLineWidth and RecSidewaysMaxChars for the font RecLineChars chose.
  void SetLineGeometry();
  // ESC ! n of plain characters in that font.
  std::uint8_t FontMode() const;
  // What the escape translation needs of the properties.
  TranslationSettings Translation() const;
  // Sideways pages of collected text: 0, 111 when a send failed, or 106 (nothing sent)
  // when the text leaves a printer command open.
  std::int32_t FlushLeft90(const std::vector<SidewaysPage>& pages);
  std::int32_t FlushRight90(const std::vector<SidewaysPage>& pages);
  std::int32_t FlushSideways(std::string_view text);
  // Adds PrintNormal's data to the rotation buffer, printing whole lines when it fills.
  std::int32_t CollectSideways(std::string_view text);
  std::int32_t SendClaimSequence(std::int32_t identityWait);
  // A printing call: refused with 114 when the cover is open or the paper out as it is
  // about to send, stopped with that answer at the next fill when a status block
  // reports it during the call, collected while a transaction is open (unless
  // immediate: PrintImmediate prints at once even then).
  automation::Value Printing(const std::function<automation::Value()>& call, bool immediate = false);
  // The cover open or the paper out, when the object could print otherwise.
  std::optional<OutputFault> PrintingFault() const;
  // CheckHealth's name of what stops printing, or nullptr.
  const char* HealthFault() const;
  // 114 with the fault as ResultCodeExtended and the error properties.
  std::int32_t Refuse(const OutputFault& fault);
  std::int32_t TransactionCheck(std::int32_t station, std::int32_t control) const;
  // 101 closed, 103 not claimed, 105 disabled, else 0.
  std::int32_t EnabledTest() const;
  // What this printer does not do: the state's answer, else 106.
  std::int32_t Unsupported() const;
  static DeviceStatistics MakeStatistics();
  // What a printing call adds to the statistics, by its answer.
  void CountPrinting(std::string_view method, automation::Args& args, const automation::Value& result);
  // A cover that opened and paper that ran out since the last status block (counted by
  // the object that serves the port, so each change counts once for every process).
  void CountSensors(std::span<const std::uint8_t> block);
  // The time enabled counts as powered.
  void CountPowered(bool enabled);
  std::int32_t SendTransaction(const ByteString& bytes);
  // With AsyncMode 1, the end of an open transaction queued as one request.
  std::optional<std::int32_t> QueueTransactionEnd(std::int32_t station, std::int32_t control);
  // Ends this object's claim and disables it; the port is shut when this was the
  // claim that the sharing rules shut it for. False (nothing changed) when the claim
  // lock could not be had.
  bool ReleaseClaim();
  // What one item of news changes in this object, and its events.
  void HearNews(const NewsItem& item);
  // The sensors as the last status block that any process read shows them.
  void TakeLastStatus();
  // Reads a BMP file into image: 0 with image.status Ready, or 106 for a name that is no
  // regular file, a file that cannot be read, and a BMP that is refused or not supported.
  std::int32_t LoadBitmapFile(const std::string& fileName, BitImage& image) const;
  // A picture at its size and place: the justification (0 left, 1 centre, 2 right)
  // or a left margin in dots for a position; a kept one also with its download command.
  struct PlacedPicture {
    Picture picture;
    std::uint8_t justification = 0;
    std::uint32_t margin = 0;
    std::optional<ByteString> download;
  };
  // Loads a BMP and scales and places it by Width and Alignment in MapMode units: 0, or
  // 106 for a file, a width or an alignment that the receipt cannot print.
  std::int32_t PreparePicture(const std::string& fileName, std::int32_t width, std::int32_t alignment,
                              PlacedPicture& placed) const;
  // The same for a picture already read (PrintMemoryBitmap's).
  std::int32_t PlacePicture(const BitImage& image, std::int32_t width, std::int32_t alignment,
                            PlacedPicture& placed) const;
  // Sends the place, the picture's commands and the return to the left: 0, or 111 when
  // a send failed.
  std::int32_t SendPlaced(const PlacedPicture& placed, const ByteString& commands);
  std::int32_t SendPicture(const PlacedPicture& placed, std::uint16_t pageHorizontal = 0);
  std::int32_t SendKeptPicture(std::int32_t number);
  // A printer switched off or reset holds nothing it was told (on the poll thread too).
  void ForgetPrinterModes();
  // What the printer holds becomes unknown (a claim, DirectIO): the next print sends
  // every setting it needs.
  void ForgetHeldModes();
  // After page mode's own commands: its spacing and direction are not known.
  void ForgetPageSettings();
  // After the claim's commands (sent: they went out): the printer holds them.
  void ClaimSettingsSent(bool sent, std::uint32_t since);
  // The print calls' sends, gathered and composed (printer_modes.h) into one transfer
  // that the call's answer follows.
  struct ModesSnapshot {
    PrinterModes modes;
    std::uint32_t epoch = 0;
  };
  ModesSnapshot LoadModes() const;
  void StoreModes(const ModesSnapshot& snapshot) const;
  void ChangeModes(const std::function<void(PrinterModes&)>& change, std::optional<std::uint32_t> since = {});
  // The count of the printer's resets heard so far (ForgetPrinterModes advances it).
  std::uint32_t PrinterEpoch() const;
  std::int32_t Composed(const std::function<std::int32_t()>& call);
  // An asynchronous request's transfers at an attempt before (on the worker, while the
  // request runs): a retry sends only what did not reach the printer.
  OutputLedger* ledger_ = nullptr;
  // Makes a request's ledger the one its attempt on the worker uses, for the scope's life.
  class RequestLedger {
   public:
    RequestLedger(CPOSPrinter& printer, OutputLedger& ledger) : printer_(printer) {
      ledger.Rewind();
      printer_.ledger_ = &ledger;
    }
    RequestLedger(const RequestLedger&) = delete;
    RequestLedger& operator=(const RequestLedger&) = delete;
    ~RequestLedger() { printer_.ledger_ = nullptr; }

   private:
    CPOSPrinter& printer_;
  };
  std::int32_t SendRest(SentTransfer& transfer, ModesSnapshot& snapshot);
  void KeepWhatWasPrinted(const SentTransfer& transfer, const SendReport& sent, bool clean,
                          ModesSnapshot& snapshot) const;
  std::int32_t SendComposed(const ByteString& bytes);
  std::int32_t PrintNormalNow(std::int32_t station, const std::string& data);
  std::int32_t PrintBarCodeNow(std::int32_t station, const std::string& data, std::int32_t symbology,
                               std::int32_t height, std::int32_t width, std::int32_t alignment,
                               std::int32_t textPosition);
  std::int32_t PrintBitmapNow(std::int32_t station, const std::string& fileName, std::int32_t width,
                              std::int32_t alignment);
  std::int32_t PrintMemoryBitmapNow(std::int32_t station, const std::string& data, std::int32_t type,
                                    std::int32_t width, std::int32_t alignment);
  std::int32_t RotatePrintNow(std::int32_t station, std::int32_t rotation);
  std::int32_t CutPaperNow(std::int32_t percentage);

  // ReplyHooks: what the serving printer object answers on the line.
  void StatusBlock(std::span<const std::uint8_t> block) override;
  void OnlineNotice() override;
  void Notice3723() override;

  // The port of PortName, from OpenService on (kept for the process's life).
  SharedPort& Line() const { return *port_; }
  SharedPort* port_ = nullptr;
  DeviceReplyParser replies_{*this, false};
  // The bytes of an open transaction.
  std::optional<ByteString> transaction_;
  // The extended result of the last refusal (for the asynchronous requests).
  RelaxedInt LastExtended = 0;
  std::mutex newsLock_;  // the poll thread and the news thread may both read the news
  NewsCursor news_;
  ReplyWatcher newsWatch_{[this] { RepliesParsed(); }};  // the news thread calls this object through it
  // PrintNormal's translation and sends, with the kept pictures and logos in place.
  // Prints text after the bytes out already holds.
  std::int32_t PrintWithStoredSequences(std::string_view text, ByteString out);
  void AppendPieces(std::string_view text, bool withLogos, ByteString& out, std::int32_t& failed);
  // The translation of the data's text and logos alone (no pictures), with the styles in flags.
  void TranslateTextPieces(std::string_view text, bool withLogos, std::uint8_t& flags, const TextEncoding& encoding,
                           ByteString& out) const;

  // The texts that SetLogo keeps and ESC|tL and ESC|bL print.
  PageLayout pageLayout_;
  std::string topLogo_;
  std::string bottomLogo_;
  // The pictures SetBitmap keeps under their numbers (1 to 20) for ESC|nB.
  static constexpr std::size_t kKeptBitmaps = 20;
  std::array<std::optional<PlacedPicture>, kKeptBitmaps> bitmaps_;
  // While a composed call runs: what the printer holds as the call began, and the
  // pictures the call has downloaded so far. Inside a transaction its own record.
  PrinterModes* callModes_ = nullptr;
  bool collectingCall_ = false;
  // The call sends bytes that it did not compose (unmapped text, ESC|#E data): they go
  // out as they are, and nothing is known of the printer after them.
  bool rawCall_ = false;
  // Whether text carries bytes of that kind.
  bool CarriesRawBytes(std::string_view text) const;
  PrinterModes transactionModes_;
  // The print state: the rotation, the styles the escapes set, the sideways text.
  RelaxedInt RotationMode = opos::kRotateNormal;
  // The turn of the bar codes of a RotatePrint block with the bar code flag; 0 outside
  // such a block, where bar codes follow RotateSpecial.
  RelaxedInt BarCodeRotation = 0;
  std::uint8_t StyleFlags = 0;
  // The ESC t table the printer has selected, as far as this object knows.
  std::uint8_t SelectedCodeTable = kCodeTableUnknown;
  // The code the next user-defined character takes (a drawn run's cells).
  std::uint8_t NextUserCharacter = 0;
  SidewaysBlock sideways_;
  PrinterEvents events_{*this};
  DeviceStatistics statistics_ = MakeStatistics();
  RelaxedInt seenCoverOpen_ = 0;
  RelaxedInt seenRecEmpty_ = 0;
  std::uint64_t enabledSince_ = 0;
};

// Whether print bytes leave the printer inside a command that the next sender could not
// end in a moment (a trace line says so when they do).
bool LeavesCommandOpen(const SharedPort& line, const ByteString& bytes);

}  // namespace kd
