// The data list pane: one table row per sample, read from the log on demand.
#pragma once

#include <QAbstractTableModel>
#include <QAction>
#include <QTableView>
#include <QWidget>

#include <functional>

#include "logdata/log_data_set.h"
#include "logdata/log_view.h"

namespace datrel {

// A snapshot of the log's shape (rows, channels, option) taken by Refill; cell texts are made
// when the view asks for them, so no text is kept per cell.
class DataListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // `shown` gives the rows and channels the list shows (those of the graph).
  explicit DataListModel(std::function<LogView()> shown, QObject* parent = nullptr);
  // Every row of `log`.
  explicit DataListModel(const LogDataSet& log, QObject* parent = nullptr);

  // Takes the log as it is now; with `excelComma` values show a decimal comma ("23,45") and
  // a copy sets each behind a tab.
  void Refill(bool excelComma);
  bool ExcelComma() const { return excelComma_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  LogView Log() const { return shown_(); }

 private:
  std::function<LogView()> shown_;
  int rows_ = 0;
  int columns_ = 0;
  bool excelComma_ = false;
};

class CDataListPane : public QWidget {
  Q_OBJECT

 public:
  explicit CDataListPane(std::function<LogView()> shown, QWidget* parent = nullptr);
  explicit CDataListPane(const LogDataSet& log, QWidget* parent = nullptr);

  // "Data List(&A)": clears the list and fills it from the log.
  void Fill(bool excelComma);
  // Puts the selected rows on the clipboard ("Copy", Ctrl+C).
  void CopySelectedRows();
  DataListModel& Model() { return model_; }
  QTableView& View() { return *view_; }
  QAction& CopyAction() { return *copy_; }

 private:
  DataListModel model_;
  QTableView* view_;
  QAction* copy_;
};

}  // namespace datrel
