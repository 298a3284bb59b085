// CSerialTracePane: the "Serial Trace" list, a table model over the trace rows.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <span>

#include "serial/serial_trace.h"

class QTableView;

namespace datrel {

// Owns the log and hands it out only as const, so that changes go through the methods that notify
// the view.
class TraceModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Add(serial::TraceKind kind, std::span<const std::uint8_t> bytes, const serial::TraceTime& time);
  void AddPortError(const serial::TraceTime& time);
  void Clear();
  const serial::TraceLog& Log() const { return log_; }

 private:
  // Runs add between Qt's begin and end calls. newRows must be exactly what add appends: with 10
  // rows present and 3 new ones, rows 10 to 12 are announced.
  template <typename AddFn>
  void Append(std::size_t newRows, AddFn add);
  serial::TraceLog log_;
};

class CSerialTracePane : public QWidget {
  Q_OBJECT
 public:
  explicit CSerialTracePane(QWidget* parent = nullptr);
  TraceModel& Model() { return model_; }
  QTableView* View() const { return view_; }

 private:
  // Its Qt parent is this pane too, but members are destroyed before the QWidget base deletes its
  // children, so it is not deleted twice.
  TraceModel model_;
  QTableView* view_;
};

}  // namespace datrel
