// The query pane "Query": two date boxes with a drop-down calendar, two time pickers and the
// "Query" button, which narrows the log in use to the chosen range.
#pragma once

#include <QCalendarWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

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
  // The log shown changed: another log (or the same file grown) sets From and To to its first
  // and last rows; a query, a zoom or the whole log again keep what the operator chose.
  void FollowLog();

  QLineEdit& FromDateBox() { return *fromDate_; }
  QLineEdit& ToDateBox() { return *toDate_; }
  QTimeEdit& FromTimePicker() { return *fromTime_; }
  QTimeEdit& ToTimePicker() { return *toTime_; }
  QPushButton& QueryButton() { return *query_; }
  QToolButton& FromCalendarButton() { return *fromButton_; }
  QToolButton& ToCalendarButton() { return *toButton_; }
  QCalendarWidget& FromCalendar() { return *fromCalendar_; }
  QCalendarWidget& ToCalendar() { return *toCalendar_; }

  // The plain message box with its icon; replaceable so that tests see the text.
  std::function<void(QMessageBox::Icon, const QString&)> showMessage;

 signals:
  // The log was reloaded (and perhaps narrowed): redraw and set the title.
  void logChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // `first`: the box of the range's start, whose calendar opens at the log's first day.
  QToolButton* CalendarButton(QLineEdit* box, QCalendarWidget*& calendar, bool first);
  // A click into a time picker selects the hour, minute or second under it, so that digits
  // typed replace it; without that a full section takes no digit.
  void SelectSectionOnClick(QTimeEdit* time);

  GraphDocument& document_;
  QLineEdit* fromDate_;
  QLineEdit* toDate_;
  QTimeEdit* fromTime_;
  QTimeEdit* toTime_;
  QPushButton* query_;
  QToolButton* fromButton_ = nullptr;
  QToolButton* toButton_ = nullptr;
  QCalendarWidget* fromCalendar_ = nullptr;
  QCalendarWidget* toCalendar_ = nullptr;
  // The log From and To were last set from.
  std::optional<QuerySpan> followed_;
  std::string followedPath_;
};

}  // namespace datrel
