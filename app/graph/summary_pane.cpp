/*
 * Fills a read-only table with one row per channel of a log. Show does the work: SummarizeLog
 * computes the figures, and each is turned into text with its channel's own decimals and unit
 * before it goes into a cell. Figures that do not exist appear as a dash. The constructor sets up
 * the columns once, so Show changes only rows and cells and can be called again for another log.
 */
#include "app/graph/summary_pane.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <optional>
#include <string>

#include "base/codepage.h"
#include "base/shown_text.h"
#include "views/channel_name.h"
#include "views/figure_text.h"
#include "views/log_summary.h"

namespace datrel {

namespace {

// The order here is repeated in the cells array of Show, and columns 9 and 10 are picked there by
// number for colouring; change all of them together.
const QStringList kColumns = {
    QStringLiteral("Channel"),   QStringLiteral("Minimum"),   QStringLiteral("at"),
    QStringLiteral("Maximum"),   QStringLiteral("at"),        QStringLiteral("Average"),
    QStringLiteral("MKT"),       QStringLiteral("Low limit"), QStringLiteral("High limit"),
    QStringLiteral("Below low"), QStringLiteral("Above high")};

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

QString Value(double value, int decimals, const std::string& unit) {
  return Utf8(FigureWithUnit(value, decimals, unit));
}

}  // namespace

CSummaryPane::CSummaryPane(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("CSummaryPane"));
  setColumnCount(static_cast<int>(kColumns.size()));
  setHorizontalHeaderLabels(kColumns);
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

QSize CSummaryPane::sizeHint() const {
  // An empty table still gets the height of one row. With three channels the hint is the header,
  // three default row heights, the scroll bar and the frame.
  const int rows = std::max(rowCount(), 1);
  const int height = horizontalHeader()->sizeHint().height() + rows * verticalHeader()->defaultSectionSize() +
                     horizontalScrollBar()->sizeHint().height() + 2 * frameWidth() + 2;
  return QSize(QTableWidget::sizeHint().width(), height);
}

void CSummaryPane::Show(const LogView& log) {
  const LogSummary summary = SummarizeLog(log);
  setRowCount(static_cast<int>(summary.channels.size()));
  for (const ChannelSummary& c : summary.channels) {
    // The row comes from the channel's index, not from the loop's position, so each index must be
    // below the number of summaries.
    const int row = static_cast<int>(c.index);
    const int decimals = log.channels[c.index].Decimals;
    const ChannelDisplay shown = ChannelDisplayOf(log, c.index);
    const std::string& unit = shown.unit;
    // A dew point's unit is a temperature's: its kind tells them apart.
    QString name = Utf8(ShownGbkText(ChannelName(log, c.index)));
    if (!shown.kind.empty()) name += Utf8(" (" + shown.kind + ")");
    const auto limit = [&](const std::optional<float>& value) {
      return value ? Value(*value, decimals, unit) : QStringLiteral("—");
    };
    // A missing value gives a dash, while a limit that was never passed still gives a text.
    const auto beyond = [&](const std::optional<LimitExcursions>& e) {
      return e ? Utf8(ExcursionText(*e)) : QStringLiteral("—");
    };
    const QString cells[] = {
        name,
        c.hasValues ? Value(c.min, decimals, unit) : QStringLiteral("—"),
        c.hasValues ? Utf8(c.minTime) : QString(),
        c.hasValues ? Value(c.max, decimals, unit) : QStringLiteral("—"),
        c.hasValues ? Utf8(c.maxTime) : QString(),
        c.hasValues ? Value(c.average, decimals, unit) : QStringLiteral("—"),
        c.mkt ? Value(*c.mkt, decimals, unit) : QStringLiteral("—"),
        limit(c.lowLimit),
        limit(c.highLimit),
        beyond(c.belowLow),
        beyond(c.aboveHigh),
    };
    for (int column = 0; column < columnCount(); ++column) {
      // The table owns the item and deletes the one it replaces, so repeated calls need no
      // clean-up.
      auto* item = new QTableWidgetItem(cells[column]);
      // Time beyond a limit stands out.
      const auto& e = column == 9 ? c.belowLow : column == 10 ? c.aboveHigh : std::optional<LimitExcursions>();
      // Zero events keep the normal colour.
      if (e && e->events > 0) item->setForeground(QColor(192, 0, 0));
      setItem(row, column, item);
    }
  }
}

}  // namespace datrel
