/*
 * Keeps a simulated logger's auxiliary records and answers the commands that read and write them.
 * AnswerAux hands a write to TakeWrite, which unpacks the data into AuxRecords, and other commands
 * to ReadReply, which packs the records into a reply; that structure carries all state between the
 * two. SetAuxField changes the same records from FIELD=VALUE text through a table of setters, so
 * an edited value shows in later replies. The read and write layouts of one record can differ in
 * order and content.
 */
#include "sim/aux_records.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

namespace datrel::sim {

namespace {

// Each record has a read and a write code. A new code needs its case in IsAuxCommand and in
// ReadReply or TakeWrite; a write code needs one in AnswerAux too, or it is answered as a read.
constexpr std::uint8_t kGsmRead = 0x8A, kGsmWrite = 0x80, kGprsRead = 0x8E, kGprsWrite = 0x8C;
constexpr std::uint8_t kGprsTextRead = 0x84, kGprsTextWrite = 0x82;
constexpr std::uint8_t kChannelsRead = 0x69, kChannelsWrite = 0x6D;
constexpr std::uint8_t kUniversalRead = 0xA6, kUniversalWrite = 0xA4;

// Reads little-endian fields and texts from a write's data, in order.
class Reader {
 public:
  // Precondition for all reads: the caller has compared the size of the data with the full layout,
  // since the methods do not test for the end.
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  std::int64_t Int(int bytes, bool isSigned) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{data_[at_++]} << (8 * i);
    // Extends the sign of a short field: FE FF reads as 0xFFFE, bit 15 is set, and filling the
    // bits above gives -2. Eight bytes have nothing to fill, and a shift by 64 would be undefined.
    if (isSigned && bytes < 8 && (v >> (8 * bytes - 1)) & 1) v |= ~std::uint64_t{0} << (8 * bytes);
    return static_cast<std::int64_t>(v);
  }
  std::string Text(std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t b = data_[at_ + i];
      // A zero ends the text early, but the field still takes up its full size, so the position
      // moves on by size either way.
      if (b == 0) break;
      out.push_back(static_cast<char>(b));
    }
    at_ += size;
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

class Writer {
 public:
  // Lowest byte first, the mirror of Reader::Int: -2 in two bytes is FE FF. Higher bytes beyond
  // the width are dropped.
  void Int(std::int64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void Text(const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // Short text is padded with zeros and long text is cut; text that fills the field gets no
      // closing zero.
      out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
  }
  std::vector<std::uint8_t> out;
};

// The data is a leading 0x01 and a body whose exact length depends on the command. Both are
// checked before the first assignment, so a refused write leaves the records as they were.
bool TakeWrite(AuxRecords& r, std::uint8_t command, std::span<const std::uint8_t> data) {
  if (data.empty() || data[0] != 0x01) return false;
  Reader in(data.subspan(1));
  const std::size_t size = data.size() - 1;
  switch (command) {
    case kGsmWrite:
      // 2 bytes for the interval, 1 for the count and 3 phones of 20 make 63.
      if (size != 63) return false;
      r.gsmInterval = static_cast<std::uint16_t>(in.Int(2, false));
      r.gsmCount = static_cast<std::uint8_t>(in.Int(1, false));
      for (auto& phone : r.gsmPhone) phone = in.Text(20);
      return true;
    case kGprsWrite:
      // The length alone picks the layout: 51 is 15 + 4 + 32, and 64 is 32 + 4 + 28. The choice is
      // kept in gprsLong because ReadReply has to use the same widths.
      if (size != 51 && size != 64) return false;
      r.gprsLong = size == 64;
      r.gprsIp = in.Text(r.gprsLong ? 32 : 15);
      r.gprsPort = in.Text(4);
      r.gprsApn = in.Text(r.gprsLong ? 28 : 32);
      return true;
    case kGprsTextWrite:
      if (size != 64) return false;
      for (auto& text : r.gprsText) text = in.Text(32);
      return true;
    case kChannelsWrite:
      // Two channels of 10 bytes, the mode, three units of 3 and the 4-byte multiplier make 34;
      // the other 11 are the display bytes in front.
      if (size != 45) return false;
      for (auto& b : r.display) b = static_cast<std::uint8_t>(in.Int(1, false));
      for (std::size_t ch = 0; ch < 2; ++ch) {
        r.currentLow[ch] = static_cast<std::uint8_t>(in.Int(1, false));
        r.currentHigh[ch] = static_cast<std::uint8_t>(in.Int(1, false));
        r.displayLow[ch] = static_cast<std::int32_t>(in.Int(4, true));
        r.displayHigh[ch] = static_cast<std::int32_t>(in.Int(4, true));
      }
      r.workMode = static_cast<std::uint8_t>(in.Int(1, false));
      for (auto& unit : r.units) unit = in.Text(3);
      r.multiplierX10000 = static_cast<std::int32_t>(in.Int(4, true));
      return true;
    case kUniversalWrite:
      // Four units of 3 bytes, then 12 bytes for each of four channels: 12 + 48 = 60.
      if (size != 60) return false;
      for (auto& unit : r.vaUnits) unit = in.Text(3);
      for (std::size_t k = 0; k < 4; ++k) {
        r.inputType[k] = static_cast<std::uint8_t>(in.Int(1, false));
        r.tcType[k] = static_cast<std::uint8_t>(in.Int(1, false));
        r.measureLow[k] = static_cast<std::int16_t>(in.Int(2, true));
        r.measureHigh[k] = static_cast<std::int16_t>(in.Int(2, true));
        r.vaDisplayLow[k] = static_cast<std::int16_t>(in.Int(2, true));
        r.vaDisplayHigh[k] = static_cast<std::int32_t>(in.Int(4, true));
      }
      return true;
    default:
      return false;
  }
}

// Every reply opens with readStatus, and the record follows whatever that value is. An unknown
// command gets the status byte alone.
std::vector<std::uint8_t> ReadReply(const AuxRecords& r, std::uint8_t command) {
  Writer w;
  w.Int(r.readStatus, 1);
  switch (command) {
    case kGsmRead:
      w.Int(r.gsmInterval, 2);
      w.Int(r.gsmCount, 1);
      for (const auto& phone : r.gsmPhone) w.Text(phone, 20);
      break;
    case kGprsRead:
      // A text set by name can be longer than the current layout allows: with gprsLong false, a
      // Gprs.Ip of 20 characters goes out as its first 15.
      w.Text(r.gprsIp, r.gprsLong ? 32 : 15);
      w.Text(r.gprsPort, 4);
      w.Text(r.gprsApn, r.gprsLong ? 28 : 32);
      break;
    case kGprsTextRead:
      for (const auto& text : r.gprsText) w.Text(text, 32);
      break;
    case kChannelsRead:
      // The display bytes that the write stores are not part of this reply.
      for (std::size_t ch = 0; ch < 2; ++ch) {
        w.Int(r.currentLow[ch], 1);
        w.Int(r.currentHigh[ch], 1);
        w.Int(r.displayLow[ch], 4);
        w.Int(r.displayHigh[ch], 4);
      }
      w.Int(r.workMode, 1);
      for (const auto& unit : r.units) w.Text(unit, 3);
      w.Int(r.multiplierX10000, 4);
      break;
    case kUniversalRead:
      for (const auto& unit : r.vaUnits) w.Text(unit, 3);
      // The write goes channel by channel, but the reply is grouped: all of inputType, all of
      // tcType, then the measure pairs, then the display pairs. The two loops below cannot be
      // merged without changing the layout.
      for (auto t : r.inputType) w.Int(t, 1);
      for (auto t : r.tcType) w.Int(t, 1);
      for (std::size_t k = 0; k < 4; ++k) {
        w.Int(r.measureLow[k], 2);
        w.Int(r.measureHigh[k], 2);
      }
      for (std::size_t k = 0; k < 4; ++k) {
        w.Int(r.vaDisplayLow[k], 2);
        w.Int(r.vaDisplayHigh[k], 4);
      }
      break;
    default:
      break;
  }
  // A member is not moved implicitly on return; without the move the vector would be copied.
  return std::move(w.out);
}

// ---- fields by name ----------------------------------------------------------------------------

std::optional<long long> Integer(std::string_view text, long long low, long long high) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be the number: "12x" stops the parse before the end, and empty text, a
  // leading space or a plus sign is an error.
  if (ec != std::errc{} || end != text.data() + text.size() || v < low || v > high) {
    return std::nullopt;
  }
  return v;
}

// Makes a setter whose range is that of the field's own type: a uint8_t field takes 255 but
// refuses 300 and keeps its old value.
template <typename T>
std::function<bool(AuxRecords&, std::size_t, std::string_view)> Number(T AuxRecords::*field) {
  return [field](AuxRecords& r, std::size_t, std::string_view v) {
    const auto n = Integer(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (n) r.*field = static_cast<T>(*n);
    return n.has_value();
  };
}

// The same for one element of an array. The index is not checked here; SetAuxField has compared it
// with the row's count, so that count must not exceed the array's size.
template <typename T, std::size_t N>
std::function<bool(AuxRecords&, std::size_t, std::string_view)> Numbers(
    std::array<T, N> AuxRecords::*field) {
  return [field](AuxRecords& r, std::size_t i, std::string_view v) {
    const auto n = Integer(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (n) (r.*field)[i] = static_cast<T>(*n);
    return n.has_value();
  };
}

std::function<bool(AuxRecords&, std::size_t, std::string_view)> Text(std::string AuxRecords::*field,
                                                                      std::size_t size) {
  return [field, size](AuxRecords& r, std::size_t, std::string_view v) {
    // Text that is too long is refused, not cut; the size counts bytes.
    if (v.size() > size) return false;
    r.*field = std::string(v);
    return true;
  };
}

template <std::size_t N>
std::function<bool(AuxRecords&, std::size_t, std::string_view)> Texts(
    std::array<std::string, N> AuxRecords::*field, std::size_t size) {
  return [field, size](AuxRecords& r, std::size_t i, std::string_view v) {
    if (v.size() > size) return false;
    (r.*field)[i] = std::string(v);
    return true;
  };
}

// One field that can be edited by name. The setter gets the index, 0 for a single value, and
// returns false when it refuses the value.
struct FieldRow {
  std::string_view name;
  std::size_t count;  // 0: a single value
  std::function<bool(AuxRecords&, std::size_t, std::string_view)> set;
};

// The names SetAuxField accepts, built on first use. The display bytes and the two status values
// have no row, so they cannot be set by name. The limits of Gprs.Ip and Gprs.Apn are the wider of
// the two layouts.
const std::vector<FieldRow>& Fields() {
  static const std::vector<FieldRow> rows{
      {"Gsm.Interval", 0, Number(&AuxRecords::gsmInterval)},
      {"Gsm.Count", 0, Number(&AuxRecords::gsmCount)},
      {"Gsm.Phone", 3, Texts(&AuxRecords::gsmPhone, 20)},
      {"Gprs.Long", 0,
       [](AuxRecords& r, std::size_t, std::string_view v) {
         if (v != "0" && v != "1") return false;
         r.gprsLong = v == "1";
         return true;
       }},
      {"Gprs.Ip", 0, Text(&AuxRecords::gprsIp, 32)},
      {"Gprs.Port", 0, Text(&AuxRecords::gprsPort, 4)},
      {"Gprs.Apn", 0, Text(&AuxRecords::gprsApn, 32)},
      {"Gprs.Text", 2, Texts(&AuxRecords::gprsText, 32)},
      {"Kd21.CurrentLow", 2, Numbers(&AuxRecords::currentLow)},
      {"Kd21.CurrentHigh", 2, Numbers(&AuxRecords::currentHigh)},
      {"Kd21.DisplayLow", 2, Numbers(&AuxRecords::displayLow)},
      {"Kd21.DisplayHigh", 2, Numbers(&AuxRecords::displayHigh)},
      {"Kd21.WorkMode", 0, Number(&AuxRecords::workMode)},
      {"Kd21.Unit", 3, Texts(&AuxRecords::units, 3)},
      {"Kd21.MultiplierX10000", 0, Number(&AuxRecords::multiplierX10000)},
      {"Kd22.Unit", 4, Texts(&AuxRecords::vaUnits, 3)},
      {"Kd22.InputType", 4, Numbers(&AuxRecords::inputType)},
      {"Kd22.TcType", 4, Numbers(&AuxRecords::tcType)},
      {"Kd22.MeasureLow", 4, Numbers(&AuxRecords::measureLow)},
      {"Kd22.MeasureHigh", 4, Numbers(&AuxRecords::measureHigh)},
      {"Kd22.DisplayLow", 4, Numbers(&AuxRecords::vaDisplayLow)},
      {"Kd22.DisplayHigh", 4, Numbers(&AuxRecords::vaDisplayHigh)},
  };
  return rows;
}

}  // namespace

// Meant to be asked before AnswerAux, which does not report an unknown command but answers it with
// a lone status byte.
bool IsAuxCommand(std::uint8_t command) {
  switch (command) {
    case kGsmRead: case kGsmWrite: case kGprsRead: case kGprsWrite: case kGprsTextRead:
    case kGprsTextWrite: case kChannelsRead: case kChannelsWrite: case kUniversalRead:
    case kUniversalWrite:
      return true;
    default:
      return false;
  }
}

std::vector<std::uint8_t> AnswerAux(AuxRecords& records, std::uint8_t command,
                                    std::span<const std::uint8_t> data) {
  switch (command) {
    case kGsmWrite: case kGprsWrite: case kGprsTextWrite: case kChannelsWrite:
    case kUniversalWrite: {
      const bool taken = TakeWrite(records, command, data);
      // A refused write is answered with 0 and an accepted one with writeStatus. The records have
      // changed in the second case even if writeStatus is itself 0.
      return {taken ? records.writeStatus : std::uint8_t{0}};
    }
    default:
      return ReadReply(records, command);
  }
}

// Returns an empty string on success and otherwise the reason, with the records unchanged. Only
// the first "=" splits, so a value may contain more of them, and a text field may be set to
// nothing.
std::string SetAuxField(AuxRecords& records, std::string_view edit) {
  const std::size_t eq = edit.find('=');
  if (eq == std::string_view::npos) return "expected FIELD=VALUE";
  std::string_view name = edit.substr(0, eq);
  const std::string_view value = edit.substr(eq + 1);
  std::optional<std::size_t> index;
  if (const std::size_t open = name.find('['); open != std::string_view::npos && name.back() == ']') {
    // "Gsm.Phone[2]" has its bracket at 9 and 12 characters in all, so one character is read as
    // the index. 15 is only a first bound; the row's count decides below.
    const auto n = Integer(name.substr(open + 1, name.size() - open - 2), 0, 15);
    if (!n) return "bad index";
    index = static_cast<std::size_t>(*n);
    name = name.substr(0, open);
  }
  for (const FieldRow& row : Fields()) {
    if (row.name != name) continue;
    // An index must be present exactly when the row has a count: "Gsm.Count[0]" and a plain
    // "Gsm.Phone" are both refused, and so is "Gsm.Phone[3]".
    if ((row.count == 0) != !index.has_value() || (index && *index >= row.count)) {
      return row.count == 0 ? "takes no index" : "needs an index below " + std::to_string(row.count);
    }
    return row.set(records, index.value_or(0), value) ? "" : "value does not fit";
  }
  return "unknown field";
}

std::vector<std::string> AuxFieldNames() {
  std::vector<std::string> names;
  for (const FieldRow& row : Fields()) {
    std::string name(row.name);
    // A count of 3 gives "Gsm.Phone[0-2]", a range to be read by people; SetAuxField takes one
    // index at a time and answers that form with "bad index".
    if (row.count > 0) name += "[0-" + std::to_string(row.count - 1) + "]";
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace datrel::sim
