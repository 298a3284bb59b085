// A view of a log: the rows shown, the channels shown and the layout the display options choose.
// Views only read the log; several of them may show one log side by side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logdata/log_data_set.h"
#include "logdata/log_layout.h"

namespace datrel {

// Rows [begin, end) of a log.
struct LogRows {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
  bool operator==(const LogRows&) const = default;
};

class LogView {
 public:
  // The whole log as it is stored: every row and channel, the layout its file holds. Implicit,
  // so that whatever reads a view reads a log as it stands.
  LogView(const LogDataSet& log);  // NOLINT(google-explicit-constructor)
  // Rows `rows` of the log (cut to the rows it holds) with the channels and the layout that
  // `options` choose: a hidden dew point is left out.
  LogView(const LogDataSet& log, LogRows rows, const LayoutOptions& options);

  // Every row and channel of the log in the layout `options` choose: how a log new from a
  // logger (a download, realtime rows) is saved, its dew point kept.
  static LogView Stored(const LogDataSet& log, const LayoutOptions& options);

  const LogDataSet& Log() const { return *log_; }
  LogRows Rows() const { return rows_; }

  // Row i of the view is row Rows().begin + i of the log.
  std::uint32_t SampleCount() const { return static_cast<std::uint32_t>(rows_.size()); }
  std::string_view SampleTime(std::size_t row) const { return log_->SampleTime(rows_.begin + row); }
  std::span<const float> SampleValues(std::size_t row) const {
    return log_->SampleValues(rows_.begin + row);
  }

  // What the log holds, read through the view.
  const LoggerIdentity& identity;
  const std::array<ChannelInfo, kMaxChannels>& channels;
  const UserUnitTexts& userUnits;
  const std::array<AlarmLimits, kMaxChannels>& limits;
  const std::optional<DownloadCompleteness>& completeness;
  const std::optional<LogOrigin>& origin;
  const std::vector<ChannelRule>& rules;
  const std::optional<std::string>& timeZone;
  const bool& Convertible;

  // The channels in the view (the first ChannelCount of the log's), their layout, and which of
  // them are drawn (the log's Visible flags unless the view chose others).
  std::uint32_t ChannelCount = 0;
  std::uint32_t LayoutMode = kLayoutCommonAxis;
  std::array<bool, kMaxChannels> Visible{};

 private:
  const LogDataSet* log_;
  LogRows rows_;
};

// `out` becomes a log of what the view shows: its rows, its channels with their Visible flags,
// and its layout. A whole view of `out` then reads as the view did.
void CopyShown(const LogView& view, LogDataSet& out);

}  // namespace datrel
