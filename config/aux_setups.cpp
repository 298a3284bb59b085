/*
 * Moves logger setups between reply bytes, setup structures, editable text forms and request
 * bytes. A Parse function fills a setup, a FormFrom function turns it into text, ApplyFormEdit
 * changes single fields through the list FieldsOf builds, a Take function brings the form back
 * within limits, and a WriteData function lays out the request. Numbers travel low byte first and
 * texts in fixed widths filled with zeros. GprsLongForm, set while parsing, decides the field
 * widths of the later GPRS steps, so a reply should be parsed before a form is taken or written.
 */
#include "config/aux_setups.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "config/segment_display.h"

namespace datrel {

namespace {

// The status byte stands directly before the fields, which begin at 16 in all the replies below.
constexpr std::size_t kStatusAt = 15;
constexpr std::size_t kTrailer = 5;  // check code and the four closing bytes
constexpr std::uint8_t kDataMarker = 0x01;

// In the short form the fields take 15 + 4 + 32 bytes and end at 67; in the long form they take 32
// + 4 + 28 and end at 80. With the trailer the long reply comes to the 85 bytes it is recognised
// by.
constexpr std::size_t kGprsShortIp = 15;
constexpr std::size_t kGprsLongIp = 32;
constexpr std::size_t kGprsPort = 4;
constexpr std::size_t kGprsShortApn = 32;
constexpr std::size_t kGprsLongApn = 28;
constexpr std::size_t kGprsLongReply = 85;
constexpr std::size_t kGprsTextSize = 32;
constexpr std::size_t kSymbolSize = 3;
// The multiplier travels as a whole number of ten-thousandths: 12500 stands for 1.25.
constexpr float kMultiplierScale = 10000.0f;
constexpr int kScalingDivisor = 1000;

// True when the fields up to `end` lie before the reply's trailer.
bool Holds(std::span<const std::uint8_t> reply, std::size_t end) {
  return reply.size() >= end + kTrailer;
}

// The status is judged before the full length, so a short reply that carries a refusal is reported
// as Refused and not as TooShort. Ok promises that the bytes up to `end` may be read by fixed
// offset.
AuxReply StatusOf(std::span<const std::uint8_t> reply, std::size_t end) {
  if (reply.size() <= kStatusAt) return AuxReply::TooShort;
  if (reply[kStatusAt] != 1) return AuxReply::Refused;
  return Holds(reply, end) ? AuxReply::Ok : AuxReply::TooShort;
}

// A text field of `size` bytes at `at`, up to its first zero byte.
std::string TextAt(std::span<const std::uint8_t> reply, std::size_t at, std::size_t size) {
  std::string out;
  for (std::size_t i = at; i < at + size && i < reply.size() && reply[i] != 0; ++i) {
    out.push_back(static_cast<char>(reply[i]));
  }
  return out;
}

// Reads two bytes without a bounds test, so the caller must have checked the length. The cast
// restores the sign: FE FF gives -2.
std::int16_t Int16At(std::span<const std::uint8_t> reply, std::size_t at) {
  return static_cast<std::int16_t>(reply[at] | (reply[at + 1] << 8));
}

// Bytes are widened to unsigned before shifting, because a high byte of 80 or more shifted by 24
// would not fit a signed int. Like Int16At it relies on the caller's length check.
std::int32_t Int32At(std::span<const std::uint8_t> reply, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(reply[at]) |
                                   static_cast<std::uint32_t>(reply[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(reply[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(reply[at + 3]) << 24);
}

// Writes exactly `size` bytes, so the fields after it keep their place. A text that fills the
// field gets no closing zero, which TextAt allows for.
void PutText(std::vector<std::uint8_t>& out, std::string_view text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
}

// Negative values come out in two's complement: -2 in two bytes is FE FF. Higher bytes are dropped
// silently, so a value must be brought into range before the call.
void PutLittle(std::vector<std::uint8_t>& out, std::int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Saturates where a plain cast would wrap: for std::uint8_t, 300 becomes 255 and -5 becomes 0.
template <typename T>
T Clamped(long long value) {
  return static_cast<T>(std::clamp<long long>(value, std::numeric_limits<T>::min(),
                                              std::numeric_limits<T>::max()));
}

// Counts bytes, not characters, as the widths of the wire fields do.
std::string Cut(std::string_view text, std::size_t size) {
  return std::string(text.substr(0, size));
}

std::string IntText(long long value) { return std::to_string(value); }

std::string Indexed(const char* name, std::size_t i) {
  return std::string(name) + "[" + std::to_string(i) + "]";
}

}  // namespace

// ---- numbers -----------------------------------------------------------------------------------

int IntegerValueOf(std::string_view text) {
  // Reads leading blanks, one sign and digits, and stops at the first other character: "12abc"
  // gives 12, and "" or "abc" gives 0. There is no error result, so callers cannot tell bad text
  // from zero.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Holds the running value at 2147483648, one above the largest int, so that long inputs cannot
    // overflow. The extra one lets a negated value reach the smallest int; Clamped trims the
    // positive case.
    value = std::min<long long>(value * 10 + (text[i] - '0'),
                                static_cast<long long>(std::numeric_limits<int>::max()) + 1);
  }
  return Clamped<int>(negative ? -value : value);
}

double DecimalValueOf(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  (void)end;
  // Text that is no number, a value out of range, "inf" and "nan" all give 0. Text after a valid
  // number is ignored, so "1.5x" gives 1.5.
  if (ec != std::errc{} || !std::isfinite(value)) return 0;
  return value;
}

// ---- replies -----------------------------------------------------------------------------------

AuxReply ParseGsmReply(std::span<const std::uint8_t> reply, GsmSetup& gsm) {
  // The numbers start at 19. Byte 18, where GsmWriteData places the number count, is not read;
  // NumberCount is set by TakeGsmForm.
  const AuxReply status = StatusOf(reply, 79);
  if (status != AuxReply::Ok) return status;
  gsm.AlarmInterval = static_cast<std::uint16_t>(reply[16] | (reply[17] << 8));
  for (std::size_t k = 0; k < gsm.PhoneNumber.size(); ++k) {
    gsm.PhoneNumber[k] = TextAt(reply, 19 + kPhoneNumberSize * k, kPhoneNumberSize);
  }
  return AuxReply::Ok;
}

AuxReply ParseGprsReply(std::span<const std::uint8_t> reply, GprsSetup& gprs) {
  // The total length alone tells the two layouts apart: exactly 85 bytes is the long form,
  // anything else is read as the short one. The flag is stored only once the reply is accepted, so
  // a refused reply leaves the setup untouched.
  const bool longForm = reply.size() == kGprsLongReply;
  const AuxReply status = StatusOf(reply, longForm ? 80 : 67);
  if (status != AuxReply::Ok) return status;
  gprs.GprsLongForm = longForm;
  if (longForm) {
    gprs.RemoteIp = TextAt(reply, 16, kGprsLongIp);
    gprs.RemotePort = TextAt(reply, 48, kGprsPort);
    gprs.Apn = TextAt(reply, 52, kGprsLongApn);
  } else {
    gprs.RemoteIp = TextAt(reply, 16, kGprsShortIp);
    gprs.RemotePort = TextAt(reply, 31, kGprsPort);
    gprs.Apn = TextAt(reply, 35, kGprsShortApn);
  }
  return AuxReply::Ok;
}

AuxReply ParseGprsTextReply(std::span<const std::uint8_t> reply, GprsSetup& gprs) {
  const AuxReply status = StatusOf(reply, 80);
  if (status != AuxReply::Ok) return status;
  gprs.GprsText[0] = TextAt(reply, 16, kGprsTextSize);
  gprs.GprsText[1] = TextAt(reply, 48, kGprsTextSize);
  return AuxReply::Ok;
}

// Each channel takes ten bytes: two single-byte current values and two 32-bit display values.
// Channel 0 starts at 16 and channel 1 at 26, which leads to the work mode at 36. The multiplier
// fills 46 to 49, hence the end at 50.
AuxReply ParseChannelsReply(std::span<const std::uint8_t> reply, CurrentInputSetup& setup,
                            UserUnitTexts& units) {
  const AuxReply status = StatusOf(reply, 50);
  if (status != AuxReply::Ok) return status;
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const std::size_t at = 16 + 10 * ch;
    setup.CurrentLow[ch] = reply[at];
    setup.CurrentHigh[ch] = reply[at + 1];
    setup.DisplayLow[ch] = Int16At(reply, at + 2);  // the low 16 bits of 32
    setup.DisplayHigh[ch] = Int16At(reply, at + 6);
  }
  // Stored as received, even if it is no index into the list of choices; FieldValue then shows the
  // bare number.
  setup.WorkMode = reply[36];
  for (std::size_t k = 0; k < units.size(); ++k) {
    units[k] = TextAt(reply, 37 + kSymbolSize * k, kSymbolSize);
  }
  setup.Multiplier = static_cast<float>(Int32At(reply, 46)) / kMultiplierScale;
  return AuxReply::Ok;
}

// Only the length is checked here, so the result is Ok or TooShort and never Refused. The symbols
// go into the log's channels, as UniversalSetup is given none. Fields are grouped by kind, not by
// input: symbols from 16, input types from 28, TC types from 32, measure pairs from 36 and display
// pairs from 52.
AuxReply ParseUniversalReply(std::span<const std::uint8_t> reply, UniversalSetup& setup,
                             LogDataSet& data) {
  if (!Holds(reply, 76)) return AuxReply::TooShort;
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    const std::string symbol = TextAt(reply, 16 + kSymbolSize * k, kSymbolSize);
    data.channels[k].UnitText = symbol;
    data.channels[k].AxisLabel = symbol;
    setup.InputType[k] = reply[28 + k];
    setup.TcType[k] = reply[32 + k];
    // These are integer divisions, which drop the fraction toward zero: 25400 becomes 25 and -1500
    // becomes -1.
    setup.MeasureLow[k] = Int16At(reply, 36 + 4 * k) / kScalingDivisor;
    setup.MeasureHigh[k] = Int16At(reply, 38 + 4 * k) / kScalingDivisor;
    // A display pair takes six bytes, a 16-bit low value and a 32-bit high one, hence the step of
    // 6 and the different readers.
    setup.DisplayLow[k] = Int16At(reply, 52 + 6 * k) / kScalingDivisor;
    setup.DisplayHigh[k] = Int32At(reply, 54 + 6 * k) / kScalingDivisor;
  }
  return AuxReply::Ok;
}

// ---- forms -------------------------------------------------------------------------------------

GsmForm GsmFormFrom(const GsmSetup& gsm) {
  GsmForm form;
  form.PhoneNumber = gsm.PhoneNumber;
  form.AlarmInterval = IntText(gsm.AlarmInterval);
  return form;
}

// Filled by position, so the order here must follow the order of the members in GprsForm.
GprsForm GprsFormFrom(const GprsSetup& gprs) { return {gprs.RemoteIp, gprs.RemotePort, gprs.Apn}; }

GprsTextForm GprsTextFormFrom(const GprsSetup& gprs) { return {gprs.GprsText}; }

ChannelsForm ChannelsFormFrom(const CurrentInputSetup& setup, const UserUnitTexts& units) {
  ChannelsForm form;
  for (std::size_t ch = 0; ch < 2; ++ch) {
    form.CurrentLow[ch] = IntText(setup.CurrentLow[ch]);
    form.CurrentHigh[ch] = IntText(setup.CurrentHigh[ch]);
    form.DisplayLow[ch] = IntText(setup.DisplayLow[ch]);
    form.DisplayHigh[ch] = IntText(setup.DisplayHigh[ch]);
  }
  form.WorkMode = setup.WorkMode;
  form.UnitSymbol = units;
  char text[64];
  // Four decimals match the step of one ten-thousandth in which the multiplier travels: 1.25 is
  // shown as "1.2500".
  std::snprintf(text, sizeof text, "%4.4f", static_cast<double>(setup.Multiplier));
  form.Multiplier = text;
  return form;
}

UniversalForm UniversalFormFrom(const UniversalSetup& setup, const LogDataSet& data) {
  UniversalForm form;
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    form.InputType[k] = setup.InputType[k];
    form.TcType[k] = setup.TcType[k];
    form.MeasureLow[k] = IntText(setup.MeasureLow[k]);
    form.MeasureHigh[k] = IntText(setup.MeasureHigh[k]);
    form.DisplayLow[k] = IntText(setup.DisplayLow[k]);
    form.DisplayHigh[k] = IntText(setup.DisplayHigh[k]);
    // The symbol comes from the log's channels, where ParseUniversalReply and TakeUniversalForm
    // put it.
    form.UnitSymbol[k] = data.channels[k].UnitText;
  }
  return form;
}

// The check for at least one number comes first, so a refused form leaves the setup unchanged. An
// interval that is not a number reads as 0 and is then held to the allowed range like any other.
std::string TakeGsmForm(const GsmForm& form, GsmSetup& gsm) {
  std::uint8_t count = 0;
  for (const std::string& number : form.PhoneNumber) count += number.empty() ? 0 : 1;
  if (count == 0) return kNoPhoneNumberText;
  for (std::size_t k = 0; k < gsm.PhoneNumber.size(); ++k) {
    // Numbers keep their slots, and an empty one in between stays empty. NumberCount is therefore
    // the count of filled slots, not the position of the last one.
    gsm.PhoneNumber[k] = Cut(form.PhoneNumber[k], kPhoneNumberSize);
  }
  gsm.NumberCount = count;
  // The logger keeps 16 bits; a larger interval is held at the largest it can keep.
  gsm.AlarmInterval = static_cast<std::uint16_t>(std::clamp<long long>(
      IntegerValueOf(form.AlarmInterval), kMinAlarmInterval, std::numeric_limits<std::uint16_t>::max()));
  return "";
}

// Cuts to the widths of the form the logger answered in, the same that GprsWriteData uses. An
// address of 20 characters keeps 15 in the short form and stays whole in the long one.
void TakeGprsForm(const GprsForm& form, GprsSetup& gprs) {
  gprs.RemoteIp = Cut(form.RemoteIp, gprs.GprsLongForm ? kGprsLongIp : kGprsShortIp);
  gprs.RemotePort = Cut(form.RemotePort, kGprsPort);
  gprs.Apn = Cut(form.Apn, gprs.GprsLongForm ? kGprsLongApn : kGprsShortApn);
}

void TakeGprsTextForm(const GprsTextForm& form, GprsSetup& gprs) {
  for (std::size_t k = 0; k < gprs.GprsText.size(); ++k) {
    gprs.GprsText[k] = Cut(form.GprsText[k], kGprsTextSize);
  }
}

std::string TakeChannelsForm(const ChannelsForm& form, CurrentInputSetup& setup,
                             UserUnitTexts& units) {
  // The symbols become the unit texts at once, also when the check below refuses them.
  units = form.UnitSymbol;
  // A symbol that is too long is refused here, while TakeUniversalForm cuts it. The setup is still
  // unchanged at this point.
  if (form.UnitSymbol[0].size() > kSymbolSize || form.UnitSymbol[1].size() > kSymbolSize) {
    return kUnitSymbolTooLongText;
  }
  // Values the fields cannot hold are kept at the nearest value they can.
  for (std::size_t ch = 0; ch < 2; ++ch) {
    // Two limits apply in turn: IntegerValueOf holds the text to an int, then Clamped to the
    // field. "300" ends as 255 for a current value.
    setup.CurrentLow[ch] = Clamped<std::uint8_t>(IntegerValueOf(form.CurrentLow[ch]));
    setup.CurrentHigh[ch] = Clamped<std::uint8_t>(IntegerValueOf(form.CurrentHigh[ch]));
    setup.DisplayLow[ch] = Clamped<std::int16_t>(IntegerValueOf(form.DisplayLow[ch]));
    setup.DisplayHigh[ch] = Clamped<std::int16_t>(IntegerValueOf(form.DisplayHigh[ch]));
  }
  // Keeps the mode a valid index into the list of choices, also when the form still carries a
  // number from a reply that lies outside it.
  setup.WorkMode = static_cast<std::uint8_t>(
      std::clamp<int>(form.WorkMode, 0, static_cast<int>(kWorkModeChoices.size()) - 1));
  setup.Multiplier = static_cast<float>(DecimalValueOf(form.Multiplier));
  return "";
}

// Nothing is refused: choices are held to their lists, symbols are cut, and numbers keep the full
// int. The narrowing to 16 bits is left to UniversalWriteData.
void TakeUniversalForm(const UniversalForm& form, UniversalSetup& setup, LogDataSet& data) {
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    setup.InputType[k] = static_cast<std::uint8_t>(
        std::clamp<int>(form.InputType[k], 0, static_cast<int>(kInputTypeChoices.size()) - 1));
    setup.TcType[k] = static_cast<std::uint8_t>(
        std::clamp<int>(form.TcType[k], 0, static_cast<int>(kTcTypeChoices.size()) - 1));
    setup.MeasureLow[k] = IntegerValueOf(form.MeasureLow[k]);
    setup.MeasureHigh[k] = IntegerValueOf(form.MeasureHigh[k]);
    setup.DisplayLow[k] = IntegerValueOf(form.DisplayLow[k]);
    setup.DisplayHigh[k] = IntegerValueOf(form.DisplayHigh[k]);
    const std::string symbol = Cut(form.UnitSymbol[k], kSymbolSize);
    // Unit text and axis label are set together, as in ParseUniversalReply, so that the two do not
    // drift apart.
    data.channels[k].UnitText = symbol;
    data.channels[k].AxisLabel = symbol;
  }
}

// ---- request data ------------------------------------------------------------------------------

std::vector<std::uint8_t> GsmWriteData(const GsmSetup& gsm) {
  // The order is the marker byte, the interval, the count and then every slot at full width, empty
  // ones as zeros. NumberCount is sent as it stands, so TakeGsmForm must have set it for these
  // numbers.
  std::vector<std::uint8_t> out{kDataMarker};
  PutLittle(out, gsm.AlarmInterval, 2);
  out.push_back(gsm.NumberCount);
  for (const std::string& number : gsm.PhoneNumber) PutText(out, number, kPhoneNumberSize);
  return out;
}

std::vector<std::uint8_t> GprsWriteData(const GprsSetup& gprs) {
  std::vector<std::uint8_t> out{kDataMarker};
  // Both width choices depend on GprsLongForm. They must agree with TakeGprsForm and with the
  // offsets in ParseGprsReply, or the port and the APN would move.
  PutText(out, gprs.RemoteIp, gprs.GprsLongForm ? kGprsLongIp : kGprsShortIp);
  PutText(out, gprs.RemotePort, kGprsPort);
  PutText(out, gprs.Apn, gprs.GprsLongForm ? kGprsLongApn : kGprsShortApn);
  return out;
}

std::vector<std::uint8_t> GprsTextWriteData(const GprsSetup& gprs) {
  std::vector<std::uint8_t> out{kDataMarker};
  for (const std::string& text : gprs.GprsText) PutText(out, text, kGprsTextSize);
  return out;
}

// The unit symbols go out twice: first encoded for the segment display, later as plain text.
// Between them stand the ten bytes per channel and the work mode, in the order ParseChannelsReply
// reads them.
std::vector<std::uint8_t> ChannelsWriteData(const CurrentInputSetup& setup,
                                            const UserUnitTexts& units) {
  std::string display;
  for (std::size_t k = 0; k < 2; ++k) {
    std::string symbol = Cut(units[k], kSymbolSize);
    // Blanks fill each symbol to three characters, so the second always starts at position 3 of
    // the display text: "C" and "%" give "C  %  ".
    symbol.resize(kSymbolSize, ' ');
    display += symbol;
  }
  std::vector<std::uint8_t> out{kDataMarker};
  for (std::uint8_t b : EncodeDisplay(display)) out.push_back(b);
  for (std::size_t ch = 0; ch < 2; ++ch) {
    out.push_back(setup.CurrentLow[ch]);
    out.push_back(setup.CurrentHigh[ch]);
    // The 16-bit value is widened with its sign to four bytes, so its low half reads back
    // unchanged in ParseChannelsReply.
    PutLittle(out, setup.DisplayLow[ch], 4);
    PutLittle(out, setup.DisplayHigh[ch], 4);
  }
  out.push_back(setup.WorkMode);
  for (const std::string& symbol : units) PutText(out, symbol, kSymbolSize);
  // Scaled in float, as the value is kept; truncated toward zero.
  const float scaled = std::trunc(setup.Multiplier * kMultiplierScale);
  // Clamped in double, because float cannot hold the largest 32-bit value exactly and the cast
  // could then overflow. An infinite or undefined product is sent as 0; 1.25 is sent as 12500.
  const auto wire = std::isfinite(scaled)
                        ? static_cast<std::int32_t>(std::clamp(
                              static_cast<double>(scaled),
                              static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                              static_cast<double>(std::numeric_limits<std::int32_t>::max())))
                        : 0;
  PutLittle(out, wire, 4);
  return out;
}

// All symbols come first, followed by one block of twelve bytes per input. This differs from the
// reply, which groups the same fields by kind, so its offsets cannot be reused here.
std::vector<std::uint8_t> UniversalWriteData(const UniversalSetup& setup, const LogDataSet& data) {
  std::vector<std::uint8_t> out{kDataMarker};
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    PutText(out, data.channels[k].UnitText, kSymbolSize);
  }
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    out.push_back(setup.InputType[k]);
    out.push_back(setup.TcType[k]);
    // The 16-bit fields hold the nearest value they can.
    PutLittle(out, Clamped<std::int16_t>(setup.MeasureLow[k]), 2);
    PutLittle(out, Clamped<std::int16_t>(setup.MeasureHigh[k]), 2);
    PutLittle(out, Clamped<std::int16_t>(setup.DisplayLow[k]), 2);
    // The one number of the block with four bytes; it holds any int, so no clamping is needed.
    PutLittle(out, setup.DisplayHigh[k], 4);
  }
  return out;
}

// ---- fields by name ----------------------------------------------------------------------------

namespace {
// The field points into the form, so the form must outlive the list and stay where it is. Exactly
// one of the two pointers is set, and FieldValue and ApplyFormEdit choose their path by that.
FormField Text(std::string name, std::string& text) { return {std::move(name), &text, nullptr, {}}; }
template <std::size_t N>
FormField Choice(std::string name, int& choice, const std::array<const char*, N>& items) {
  return {std::move(name), nullptr, &choice, std::span<const char* const>(items)};
}
}  // namespace

// The names built here are what an edit must match, and their order is the order in which
// ApplyFormEdit lists the known fields.
std::vector<FormField> FieldsOf(GsmForm& form) {
  std::vector<FormField> out;
  for (std::size_t k = 0; k < form.PhoneNumber.size(); ++k) {
    out.push_back(Text(Indexed("PhoneNumber", k), form.PhoneNumber[k]));
  }
  out.push_back(Text("AlarmInterval", form.AlarmInterval));
  return out;
}

std::vector<FormField> FieldsOf(GprsForm& form) {
  return {Text("RemoteIp", form.RemoteIp), Text("RemotePort", form.RemotePort),
          Text("Apn", form.Apn)};
}

std::vector<FormField> FieldsOf(GprsTextForm& form) {
  return {Text(Indexed("GprsText", 0), form.GprsText[0]),
          Text(Indexed("GprsText", 1), form.GprsText[1])};
}

std::vector<FormField> FieldsOf(ChannelsForm& form) {
  std::vector<FormField> out;
  for (std::size_t ch = 0; ch < 2; ++ch) {
    out.push_back(Text(Indexed("CurrentLow", ch), form.CurrentLow[ch]));
    out.push_back(Text(Indexed("CurrentHigh", ch), form.CurrentHigh[ch]));
    out.push_back(Text(Indexed("DisplayLow", ch), form.DisplayLow[ch]));
    out.push_back(Text(Indexed("DisplayHigh", ch), form.DisplayHigh[ch]));
  }
  out.push_back(Choice("WorkMode", form.WorkMode, kWorkModeChoices));
  for (std::size_t k = 0; k < form.UnitSymbol.size(); ++k) {
    out.push_back(Text(Indexed("UnitSymbol", k), form.UnitSymbol[k]));
  }
  out.push_back(Text("Multiplier", form.Multiplier));
  return out;
}

std::vector<FormField> FieldsOf(UniversalForm& form) {
  std::vector<FormField> out;
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    out.push_back(Choice(Indexed("InputType", k), form.InputType[k], kInputTypeChoices));
    out.push_back(Choice(Indexed("TcType", k), form.TcType[k], kTcTypeChoices));
    out.push_back(Text(Indexed("MeasureLow", k), form.MeasureLow[k]));
    out.push_back(Text(Indexed("MeasureHigh", k), form.MeasureHigh[k]));
    out.push_back(Text(Indexed("DisplayLow", k), form.DisplayLow[k]));
    out.push_back(Text(Indexed("DisplayHigh", k), form.DisplayHigh[k]));
    out.push_back(Text(Indexed("UnitSymbol", k), form.UnitSymbol[k]));
  }
  return out;
}

std::string FieldValue(const FormField& field) {
  if (field.text) return *field.text;
  if (field.choice) {
    const int i = *field.choice;
    // A number outside the list is possible, because replies are stored as received and the forms
    // copy them unclamped. It is shown as a number instead of being used as an index.
    if (i >= 0 && static_cast<std::size_t>(i) < field.choices.size()) return field.choices[i];
    return std::to_string(i);
  }
  return "";
}

// Returns an empty text on success, otherwise what is wrong. It changes the form alone; the value
// reaches the setup through the matching Take function.
std::string ApplyFormEdit(std::span<FormField> fields, std::string_view edit) {
  // Splits at the first equals sign, so the value itself may contain more of them. The name must
  // match exactly, index included, as in "CurrentLow[1]=4".
  const std::size_t eq = edit.find('=');
  if (eq == std::string_view::npos) return "an edit reads Field=Value, not '" + std::string(edit) + "'";
  const std::string_view name = edit.substr(0, eq);
  const std::string_view value = edit.substr(eq + 1);
  const auto field = std::find_if(fields.begin(), fields.end(),
                                  [&](const FormField& f) { return f.name == name; });
  if (field == fields.end()) {
    std::string known;
    for (const FormField& f : fields) known += (known.empty() ? "" : ", ") + f.name;
    return "unknown field '" + std::string(name) + "' (fields: " + known + ")";
  }
  // Any text is accepted, even an empty one; limits and number reading are applied when the form
  // is taken.
  if (field->text) {
    *field->text = std::string(value);
    return "";
  }
  // Item texts are compared before the value is read as a number, so an item that itself looks
  // like a number is found by its text first.
  for (std::size_t i = 0; i < field->choices.size(); ++i) {
    if (value == field->choices[i]) {
      *field->choice = static_cast<int>(i);
      return "";
    }
  }
  int index = -1;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
  // The whole value must be a number within the list: "2x", "-1" and an empty value fall through
  // to the message that names the choices.
  if (ec == std::errc{} && end == value.data() + value.size() && index >= 0 &&
      static_cast<std::size_t>(index) < field->choices.size()) {
    *field->choice = index;
    return "";
  }
  std::string items;
  for (const char* item : field->choices) items += (items.empty() ? "" : ", ") + std::string(item);
  return std::string(name) + " takes one of: " + items + " (or its number from 0)";
}

}  // namespace datrel
