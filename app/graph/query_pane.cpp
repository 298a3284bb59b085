/*
 * Lets the operator choose a span of date and time and restricts the document to it. FollowLog
 * fills the four boxes from the log's own span, and the calendars and time pickers change them.
 * RunQuery reads them through CurrentQuery, has the document apply the query and emits logChanged.
 * The date boxes hold text that is parsed again for each use, so whatever writes a date there must
 * use the form QueryDateFromBox reads.
 */
#include "app/graph/query_pane.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidgetAction>

namespace datrel {

namespace {

QString Text(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Splits a number written as yyyymmdd: 20310715 gives 2031, 7 and 15. Zero gives an invalid QDate,
// which the calendar code tests for.
QDate DateOf(std::uint32_t date) {
  return QDate(static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
}

// Same split for hhmmss: 93005 gives 9, 30 and 5.
QTime TimeOf(std::uint32_t time) {
  return QTime(static_cast<int>(time / 10000), static_cast<int>(time / 100 % 100), static_cast<int>(time % 100));
}

}  // namespace

CQueryPane::CQueryPane(GraphDocument& document, QWidget* parent)
    : QWidget(parent),
      document_(document),
      fromDate_(new QLineEdit(this)),
      toDate_(new QLineEdit(this)),
      fromTime_(new QTimeEdit(this)),
      toTime_(new QTimeEdit(this)),
      query_(new QPushButton(QStringLiteral("Query"), this)) {
  fromButton_ = CalendarButton(fromDate_, fromCalendar_, true);
  toButton_ = CalendarButton(toDate_, toCalendar_, false);
  auto* layout = new QGridLayout(this);
  int row = 0;
  for (auto [label, box, button, time] : {std::tuple{"From:", fromDate_, fromButton_, fromTime_},
                                          std::tuple{"To:", toDate_, toButton_, toTime_}}) {
    // Nothing can be typed here; the calendar and FollowLog write the text.
    box->setReadOnly(true);
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    SelectSectionOnClick(time);
    layout->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
    layout->addWidget(box, row, 1);
    layout->addWidget(button, row, 2);
    layout->addWidget(time, row, 3);
    ++row;
  }
  layout->addWidget(query_, row, 3);
  layout->setRowStretch(row + 1, 1);
  showMessage = [this](QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QString(), text, QMessageBox::Ok, this);
    box.exec();
  };
  connect(query_, &QPushButton::clicked, this, &CQueryPane::RunQuery);
  FollowLog();
}

// Makes the button, its menu and the calendar inside it, and hands the calendar back through the
// reference. The lambdas share one flag: opening clears it, choosing sets it, and closing with it
// still clear replaces the box's text by the prompt, so leaving the calendar without a choice
// discards the earlier date.
QToolButton* CQueryPane::CalendarButton(QLineEdit* box, QCalendarWidget*& calendar, bool first) {
  auto* button = new QToolButton(this);
  button->setArrowType(Qt::DownArrow);
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  calendar = new QCalendarWidget(menu);
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(calendar);
  menu->addAction(action);
  button->setMenu(menu);
  auto chosen = std::make_shared<bool>(false);
  // The calendar opens at the box's day, or at the log's first (or last) day: not at today.
  connect(menu, &QMenu::aboutToShow, this, [this, box, calendar, chosen, first] {
    *chosen = false;
    std::uint32_t date = QueryDateFromBox(box->text().toStdString());
    if (date == 0) {
      if (const std::optional<QuerySpan> span = QuerySpanOf(document_.View())) {
        date = first ? span->firstDate : span->lastDate;
      }
    }
    const QDate day = DateOf(date);
    // With no date in the box and no span in the document the calendar keeps its page.
    if (!day.isValid()) return;
    calendar->setSelectedDate(day);
    calendar->setCurrentPage(day.year(), day.month());
  });
  // A day is chosen by a click or, from the keyboard, by Enter.
  const auto choose = [box, menu, chosen](QDate day) {
    *chosen = true;
    // The day passes through QueryDateShown, as in FollowLog, so the box has the same form whoever
    // wrote it.
    box->setText(QString::fromStdString(
        QueryDateShown(QueryDateFromText(QueryDateText(day.year(), day.month(), day.day())))));
    // close() fires aboutToHide, so the flag must already be set here.
    menu->close();
  };
  connect(calendar, &QCalendarWidget::clicked, this, choose);
  connect(calendar, &QCalendarWidget::activated, this, choose);
  connect(menu, &QMenu::aboutToHide, this, [box, chosen] {
    if (!*chosen) box->setText(Text(kPleaseSelectDateText));
  });
  return button;
}

void CQueryPane::SelectSectionOnClick(QTimeEdit* time) {
  // The clicks land on the picker's inner line edit, so the filter goes there.
  for (QLineEdit* edit : time->findChildren<QLineEdit*>()) edit->installEventFilter(this);
}

bool CQueryPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    for (QTimeEdit* time : {fromTime_, toTime_}) {
      if (watched->parent() != time) continue;
      auto* edit = static_cast<QLineEdit*>(watched);
      // After the click has placed the cursor, unless the operator dragged a selection.
      QTimer::singleShot(0, time, [time, edit] {
        // Selects the whole hour, minute or second the cursor is in, so typing replaces it.
        if (!edit->hasSelectedText()) time->setSelectedSection(time->currentSection());
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CQueryPane::FollowLog() {
  // While the log is narrowed the boxes keep what the operator entered.
  if (document_.Narrowed()) return;
  const std::optional<QuerySpan> span = QuerySpanOf(document_.Log());
  if (!span) return;
  const std::string& path = document_.Current().CurrentFilePath;
  // The same span in the same file keeps entered values across refreshes; another file with an
  // equal span still resets them.
  if (followed_ == span && followedPath_ == path) return;
  followed_ = span;
  followedPath_ = path;
  fromDate_->setText(QString::fromStdString(QueryDateShown(span->firstDate)));
  toDate_->setText(QString::fromStdString(QueryDateShown(span->lastDate)));
  fromTime_->setTime(TimeOf(span->firstTime));
  toTime_->setTime(TimeOf(span->lastTime));
}

TimeQuery CQueryPane::CurrentQuery() const {
  TimeQuery q;
  q.fromDate = QueryDateFromBox(fromDate_->text().toStdString());
  q.toDate = QueryDateFromBox(toDate_->text().toStdString());
  const QTime from = fromTime_->time();
  const QTime to = toTime_->time();
  q.fromTime = QueryTimeValue(from.hour(), from.minute(), from.second());
  q.toTime = QueryTimeValue(to.hour(), to.minute(), to.second());
  return q;
}

void CQueryPane::RunQuery() {
  // What is typed in a time picker counts even while its editing has not finished.
  fromTime_->interpretText();
  toTime_->interpretText();
  const TimeQuery q = CurrentQuery();
  if (!QueryDatesValid(q)) {
    showMessage(QMessageBox::Critical, Text(kSelectDateText));
    return;
  }
  const QueryOutcome outcome = document_.Query(q);
  // No match warns and still emits logChanged; bad dates return before the signal.
  switch (outcome.status) {
    case QueryStatus::Restricted:
      break;
    case QueryStatus::NoMatch:
      showMessage(QMessageBox::Warning, QString::fromStdString(outcome.message));
      break;
    case QueryStatus::BadDates:
      showMessage(QMessageBox::Critical, QString::fromStdString(outcome.message));
      return;
  }
  emit logChanged();
}

}  // namespace datrel
