// The logger's side of the auxiliary setups: GSM, GPRS, the KD21 channels and the KD22
// universal inputs, kept as the logger sends them. Written from the byte layouts on their own
// so that the PC side's encoders and decoders are checked against them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace datrel::sim {

struct AuxRecords {
  std::uint16_t gsmInterval = 300;
  std::uint8_t gsmCount = 1;
  std::array<std::string, 3> gsmPhone{"13800000001", "", ""};

  bool gprsLong = false;  // answer the GPRS read with the 85-byte form
  std::string gprsIp = "10.0.0.1";
  std::string gprsPort = "9000";
  std::string gprsApn = "internet";
  std::array<std::string, 2> gprsText{"", ""};

  std::array<std::uint8_t, 2> currentLow{4, 4};
  std::array<std::uint8_t, 2> currentHigh{20, 20};
  std::array<std::int32_t, 2> displayLow{0, 0};
  std::array<std::int32_t, 2> displayHigh{1000, 100};
  std::uint8_t workMode = 0;
  std::array<std::string, 3> units{"kPa", "oC", "Hz"};
  std::int32_t multiplierX10000 = 10000;
  std::array<std::uint8_t, 11> display{};  // as the last channel write sent it

  // Scaling values as the logger sends them (the PC side divides them by 1000).
  std::array<std::string, 4> vaUnits{"mA", "V", "oC", "Hz"};
  std::array<std::uint8_t, 4> inputType{0, 1, 2, 4};
  std::array<std::uint8_t, 4> tcType{0, 0, 1, 0};
  std::array<std::int16_t, 4> measureLow{4000, 0, 0, 0};
  std::array<std::int16_t, 4> measureHigh{20000, 10000, 0, 0};
  std::array<std::int16_t, 4> vaDisplayLow{0, 0, 0, 0};
  std::array<std::int32_t, 4> vaDisplayHigh{100000, 10000, 0, 0};

  std::uint8_t readStatus = 1;
  std::uint8_t writeStatus = 1;

  bool operator==(const AuxRecords&) const = default;
};

// True for the request commands of the auxiliary setups.
bool IsAuxCommand(std::uint8_t command);

// The data of the reply (from the status byte on) to an auxiliary request, after taking what
// a write carries. A write of the wrong size is answered with status 0 and changes nothing.
std::vector<std::uint8_t> AnswerAux(AuxRecords& records, std::uint8_t command,
                                    std::span<const std::uint8_t> data);

// "Gsm.Phone[0]=123": sets one field; returns why it was refused, or "".
std::string SetAuxField(AuxRecords& records, std::string_view edit);
// The names SetAuxField knows, arrays with their index range.
std::vector<std::string> AuxFieldNames();

}  // namespace datrel::sim
