/*
 * Maps a logger type number to a constant row with its receive kind, configuration family, pane
 * class and pane caption. LoggerTypeInfoFor scans the table from the top and returns a reference
 * to a static row, so there is a row for every number and nothing to free. Several types share one
 * family, so a family does not lead back to a single type.
 */
#include "config/logger_types.h"

#include <array>

namespace datrel {

namespace {
// Numbers 11, 14, 15 and 20 have no row. The array size must grow with the rows, or the table does
// not compile.
constexpr std::array<LoggerTypeInfo, 17> kTypes{{
    {1, ReceiveKind::Handler, ConfigFamily::PV608, "CPropertiesPane_PV608", "Setup", false},
    {2, ReceiveKind::Handler, ConfigFamily::PV270, "CPropertiesPane_PV270", "Setup (USB Normal)", false},
    {3, ReceiveKind::Handler, ConfigFamily::PV270, "CPropertiesPane_PV270", "Setup (USB Normal)", false},
    {4, ReceiveKind::Handler, ConfigFamily::PV9000, "CPropertiesPane_PV9000", "IR Data Logger Setup", false},
    {5, ReceiveKind::Handler, ConfigFamily::KD10, "CPropertiesPane_KD10", "VX-LR-SH Data Logger Setup", false},
    {6, ReceiveKind::Handler, ConfigFamily::KD10, "CPropertiesPane_KD10", "VX-LR-SH Data Logger Setup", false},
    {7, ReceiveKind::Handler, ConfigFamily::KD50, "CPropertiesPane_KD50", "Data Logger Setup", false},
    {8, ReceiveKind::Ignore, ConfigFamily::KD50, "CPropertiesPane_KD50", "Data Logger Setup", false},
    {9, ReceiveKind::Handler, ConfigFamily::PV608, "CPropertiesPane_PV608", "Setup", false},
    {10, ReceiveKind::Ignore, ConfigFamily::PV608, "CPropertiesPane_PV608", "Setup", false},
    {12, ReceiveKind::Handler, ConfigFamily::PV608, "CPropertiesPane_PV608", "Setup", false},
    {13, ReceiveKind::Handler, ConfigFamily::KD40, "CPropertiesPane_KD40", "Setup", false},
    {16, ReceiveKind::Handler, ConfigFamily::KD22T2, "CPropertiesPane_KD22T2", "Setup (KD22-T2)", false},
    {17, ReceiveKind::Handler, ConfigFamily::KD22T8, "CPropertiesPane_KD22T8", "Setup (VX-LR-TC)", false},
    {18, ReceiveKind::Handler, ConfigFamily::PV260, "CPropertiesPane_PV260", "Setup (PV260 V1.0)", false},
    {19, ReceiveKind::Handler, ConfigFamily::GAS, "CPropertiesPane_GAS", "Setup (USB Normal)", false},
    {21, ReceiveKind::Handler, ConfigFamily::KD21, "CPropertiesPane_KD21", "Setup (USB Normal)", true},
}};
// Shares PV608's family, class and caption, so tell an unknown logger by its receive kind, not by
// its family.
constexpr LoggerTypeInfo kUnknown{0, ReceiveKind::Unknown, ConfigFamily::PV608, "CPropertiesPane_PV608", "Setup", false};
}  // namespace

// For 20 the scan finds nothing and the row returned has loggerType 0, not 20.
const LoggerTypeInfo& LoggerTypeInfoFor(int loggerType) {
  for (const LoggerTypeInfo& info : kTypes) {
    if (info.loggerType == loggerType) return info;
  }
  return kUnknown;
}

}  // namespace datrel
