// The query pane "Query": two date boxes with a drop-down calendar, two time pickers and the
// "Query" button, which narrows the log in use to the chosen range.
#pragma once

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>

#include "views/graph_document.h"
#include "views/time_query.h"

namespace datrel {

class CQueryPane : public QWidget {
  Q_OBJECT

 public:
  explicit CQueryPane(GraphDocument& document, QWidget* parent = nullptr);

  // The query as the controls give it now.
  TimeQuery CurrentQuery() const;
  // The "Query" button.
  void RunQuery();

  QLineEdit& FromDateBox() { return *fromDate_; }
  QLineEdit& ToDateBox() { return *toDate_; }
  QTimeEdit& FromTimePicker() { return *fromTime_; }
  QTimeEdit& ToTimePicker() { return *toTime_; }
  QPushButton& QueryButton() { return *query_; }

  // The plain message box with its icon; replaceable so that tests see the text.
  std::function<void(QMessageBox::Icon, const QString&)> showMessage;

 signals:
  // The log was reloaded (and perhaps narrowed): redraw and set the title.
  void logChanged();

 private:
  QToolButton* CalendarButton(QLineEdit* box);

  GraphDocument& document_;
  QLineEdit* fromDate_;
  QLineEdit* toDate_;
  QTimeEdit* fromTime_;
  QTimeEdit* toTime_;
  QPushButton* query_;
};

}  // namespace datrel
