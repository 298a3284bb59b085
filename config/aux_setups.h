// The auxiliary setups of some loggers: GSM alarm numbers, the GPRS server, the KD21 current
// inputs and the KD22 universal inputs. Records, the forms the operator fills, and the data
// of their request and reply frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/log_data_set.h"

namespace datrel {

// ---- records ---------------------------------------------------------------------------------

inline constexpr std::size_t kPhoneNumberSize = 20;
inline constexpr int kMinAlarmInterval = 60;

struct GsmSetup {
  std::array<std::string, 3> PhoneNumber;
  std::uint8_t NumberCount = 0;  // non-empty numbers, counted before a write
  std::uint16_t AlarmInterval = 0;
};

struct GprsSetup {
  std::string RemoteIp;
  std::string RemotePort;
  std::string Apn;
  bool GprsLongForm = false;  // the last read reply was 85 bytes long
  std::array<std::string, 2> GprsText;
};

// KD21: channels 1 and 2 are current inputs, the third a counter. The unit symbols are the
// user unit texts of the log (codes 17, 18, 19).
struct CurrentInputSetup {
  std::array<std::uint8_t, 2> CurrentLow{};
  std::array<std::uint8_t, 2> CurrentHigh{};
  std::array<std::int16_t, 2> DisplayLow{};
  std::array<std::int16_t, 2> DisplayHigh{};
  std::uint8_t WorkMode = 0;  // 0 COUNT, 1 RATE
  float Multiplier = 0;
};

inline constexpr std::size_t kUniversalInputs = 4;

// KD22: four configurable inputs; their unit symbols are the unit texts of channels 0..3.
struct UniversalSetup {
  std::array<std::uint8_t, kUniversalInputs> InputType{};
  std::array<std::uint8_t, kUniversalInputs> TcType{};
  std::array<std::int32_t, kUniversalInputs> MeasureLow{};
  std::array<std::int32_t, kUniversalInputs> MeasureHigh{};
  std::array<std::int32_t, kUniversalInputs> DisplayLow{};
  std::array<std::int32_t, kUniversalInputs> DisplayHigh{};
};

// The records of one connection; they keep the last values read or entered.
struct AuxSetups {
  GsmSetup Gsm;
  GprsSetup Gprs;
  CurrentInputSetup CurrentInput;
  UniversalSetup Universal;
  bool ReadOutstanding = false;  // an auxiliary read waits for its reply
};

// ---- list choices ----------------------------------------------------------------------------

inline constexpr std::array<const char*, 2> kWorkModeChoices{"COUNT", "RATE"};
inline constexpr std::array<const char*, 6> kInputTypeChoices{
    "1. Current (mA)", "2. Voltage (V)", "3. Thermocouple", "4. RTD (PT100)", "5. Count",
    "6. Rate"};
inline constexpr std::array<const char*, 7> kTcTypeChoices{"K", "J", "E", "T", "R", "S", "B"};

// ---- texts -----------------------------------------------------------------------------------

inline constexpr const char* kNoPhoneNumberText = "Please input a mobile phone number first.";
inline constexpr const char* kUnitSymbolTooLongText =
    "Error: The UNIT SYMBOL must be no more than 3 characters.";

// ---- numbers as the dialogs read them ----------------------------------------------------------

// The integer at the start of a field ("12abc" is 12); 0 when there is none. Values beyond
// the int range are held at its ends.
int IntegerValueOf(std::string_view text);
// The decimal number at the start of a field; 0 when there is none.
double DecimalValueOf(std::string_view text);

// ---- replies ----------------------------------------------------------------------------------

enum class AuxReply {
  Ok,
  Refused,   // status byte not 1
  TooShort,  // a reply too short to hold its fields; nothing was taken
};

// 0x8B: alarm interval and the three numbers.
AuxReply ParseGsmReply(std::span<const std::uint8_t> reply, GsmSetup& gsm);
// 0x8F: the server in the short (72-byte) or long (85-byte) form.
AuxReply ParseGprsReply(std::span<const std::uint8_t> reply, GprsSetup& gprs);
// 0x85: the two texts of the second GPRS exchange.
AuxReply ParseGprsTextReply(std::span<const std::uint8_t> reply, GprsSetup& gprs);
// 0x6A: the current inputs and the three unit symbols (into `units`).
AuxReply ParseChannelsReply(std::span<const std::uint8_t> reply, CurrentInputSetup& setup,
                            UserUnitTexts& units);
// 0xA7 (its status byte means nothing): the four inputs; scaling values divided by 1000, the
// unit symbols into the unit texts of channels 0..3.
AuxReply ParseUniversalReply(std::span<const std::uint8_t> reply, UniversalSetup& setup,
                             LogDataSet& data);

// ---- forms: the fields as the operator typed them ------------------------------------------------

struct GsmForm {
  std::array<std::string, 3> PhoneNumber;
  std::string AlarmInterval;
};
struct GprsForm {
  std::string RemoteIp;
  std::string RemotePort;
  std::string Apn;
};
struct GprsTextForm {
  std::array<std::string, 2> GprsText;
};
struct ChannelsForm {
  std::array<std::string, 2> CurrentLow;
  std::array<std::string, 2> CurrentHigh;
  std::array<std::string, 2> DisplayLow;
  std::array<std::string, 2> DisplayHigh;
  int WorkMode = 0;
  std::array<std::string, 3> UnitSymbol;
  std::string Multiplier;
};
struct UniversalForm {
  std::array<int, kUniversalInputs> InputType{};
  std::array<int, kUniversalInputs> TcType{};
  std::array<std::string, kUniversalInputs> MeasureLow;
  std::array<std::string, kUniversalInputs> MeasureHigh;
  std::array<std::string, kUniversalInputs> DisplayLow;
  std::array<std::string, kUniversalInputs> DisplayHigh;
  std::array<std::string, kUniversalInputs> UnitSymbol;
};

GsmForm GsmFormFrom(const GsmSetup& gsm);
GprsForm GprsFormFrom(const GprsSetup& gprs);
GprsTextForm GprsTextFormFrom(const GprsSetup& gprs);
ChannelsForm ChannelsFormFrom(const CurrentInputSetup& setup, const UserUnitTexts& units);
UniversalForm UniversalFormFrom(const UniversalSetup& setup, const LogDataSet& data);

// Takes a form into its record. Returns the text to show when nothing may be sent, else "".
std::string TakeGsmForm(const GsmForm& form, GsmSetup& gsm);
void TakeGprsForm(const GprsForm& form, GprsSetup& gprs);
void TakeGprsTextForm(const GprsTextForm& form, GprsSetup& gprs);
std::string TakeChannelsForm(const ChannelsForm& form, CurrentInputSetup& setup,
                             UserUnitTexts& units);
void TakeUniversalForm(const UniversalForm& form, UniversalSetup& setup, LogDataSet& data);

// ---- request data (the frame bytes from offset 15 on) ----------------------------------------

std::vector<std::uint8_t> GsmWriteData(const GsmSetup& gsm);        // 0x80
std::vector<std::uint8_t> GprsWriteData(const GprsSetup& gprs);     // 0x8C, by GprsLongForm
std::vector<std::uint8_t> GprsTextWriteData(const GprsSetup& gprs); // 0x82
std::vector<std::uint8_t> ChannelsWriteData(const CurrentInputSetup& setup,
                                            const UserUnitTexts& units);  // 0x6D
std::vector<std::uint8_t> UniversalWriteData(const UniversalSetup& setup,
                                             const LogDataSet& data);  // 0xA4

// ---- the fields by name, for scripts ---------------------------------------------------------

struct FormField {
  std::string name;               // "PhoneNumber[0]", "WorkMode"
  std::string* text = nullptr;    // a text field, or
  int* choice = nullptr;          // a list, with its items
  std::span<const char* const> choices;
};

std::vector<FormField> FieldsOf(GsmForm& form);
std::vector<FormField> FieldsOf(GprsForm& form);
std::vector<FormField> FieldsOf(GprsTextForm& form);
std::vector<FormField> FieldsOf(ChannelsForm& form);
std::vector<FormField> FieldsOf(UniversalForm& form);

// The field's value as shown: its text, or the chosen item.
std::string FieldValue(const FormField& field);
// Applies "Name=Value"; a list takes an item's text or its number counted from 0. Returns why
// the edit was refused, or "".
std::string ApplyFormEdit(std::span<FormField> fields, std::string_view edit);

}  // namespace datrel
