// The summary pane: per channel of the log in use its extremes and when they were reached, its
// average and mean kinetic temperature, its alarm limits and the time spent beyond them.
#pragma once

#include <QTableWidget>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

class CSummaryPane : public QTableWidget {
  Q_OBJECT

 public:
  explicit CSummaryPane(QWidget* parent = nullptr);
  // Computes the figures of the log's rows as they are now and shows them.
  void Show(const LogView& log);
  // As tall as its rows, so that the graph keeps the window.
  QSize sizeHint() const override;
};

}  // namespace datrel
