/*
 * Collects a from and a to moment and narrows the document's log to that span. The constructor
 * builds the controls, CalendarButton() feeds the read-only date boxes, CurrentQuery() turns the
 * controls into a TimeQuery and RunQuery() checks and runs it. The text of the date boxes is the
 * sole store of the chosen days, so a prompt in them stands for no date. logChanged goes out after
 * a query that narrowed the log or matched nothing, not after a failure.
 */
#include "app/graph/query_pane.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace datrel {

CQueryPane::CQueryPane(GraphDocument& document, QWidget* parent)
    : QWidget(parent),
      document_(document),
      fromDate_(new QLineEdit(this)),
      toDate_(new QLineEdit(this)),
      fromTime_(new QTimeEdit(this)),
      toTime_(new QTimeEdit(this)),
      query_(new QPushButton(QStringLiteral("Query"), this)) {
  auto* layout = new QGridLayout(this);
  int row = 0;
  for (auto [label, box, time] : {std::tuple{"From:", fromDate_, fromTime_},
                                  std::tuple{"To:", toDate_, toTime_}}) {
    // Read-only, so that the text comes from the calendar code and typed text stays away from
    // QueryDateFromText().
    box->setReadOnly(true);
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    layout->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
    layout->addWidget(box, row, 1);
    layout->addWidget(CalendarButton(box), row, 2);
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
}

QToolButton* CQueryPane::CalendarButton(QLineEdit* box) {
  auto* button = new QToolButton(this);
  button->setArrowType(Qt::DownArrow);
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  auto* calendar = new QCalendarWidget(menu);
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(calendar);
  menu->addAction(action);
  button->setMenu(menu);
  // Shared by the three handlers below, since closing the menu also fires aboutToHide after a
  // pick. The flag must be set before menu->close(), or the hide handler would replace the new
  // date with the prompt.
  auto chosen = std::make_shared<bool>(false);
  connect(menu, &QMenu::aboutToShow, this, [chosen] { *chosen = false; });
  connect(calendar, &QCalendarWidget::clicked, this, [box, menu, chosen](QDate day) {
    *chosen = true;
    box->setText(QString::fromStdString(QueryDateText(day.year(), day.month(), day.day())));
    menu->close();
  });
  connect(menu, &QMenu::aboutToHide, this, [box, chosen] {
    // Closing without a pick puts the prompt there even if a date was chosen earlier, which clears
    // that date.
    if (!*chosen) box->setText(QString::fromLatin1(kPleaseSelectDateText.data(),
                                                   static_cast<qsizetype>(kPleaseSelectDateText.size())));
  });
  return button;
}

TimeQuery CQueryPane::CurrentQuery() const {
  TimeQuery q;
  q.fromDate = QueryDateFromText(fromDate_->text().toStdString());
  q.toDate = QueryDateFromText(toDate_->text().toStdString());
  const QTime from = fromTime_->time();
  const QTime to = toTime_->time();
  q.fromTime = QueryTimeValue(from.hour(), from.minute(), from.second());
  q.toTime = QueryTimeValue(to.hour(), to.minute(), to.second());
  return q;
}

void CQueryPane::RunQuery() {
  const TimeQuery q = CurrentQuery();
  // Checked before RunTimeQuery() is handed the log.
  if (!QueryDatesValid(q)) {
    showMessage(QMessageBox::Critical, QString::fromLatin1(kSelectDateText.data(),
                                                           static_cast<qsizetype>(kSelectDateText.size())));
    return;
  }
  const QueryOutcome outcome =
      RunTimeQuery(document_.Log(), document_.Current(), q, document_.Options(), document_.Stats());
  switch (outcome.status) {
    case QueryStatus::Restricted:
      break;
    case QueryStatus::NoMatch:
      showMessage(QMessageBox::Warning, QString::fromStdString(outcome.message));
      break;
    case QueryStatus::BadDates:
    case QueryStatus::LoadFailed:
      showMessage(QMessageBox::Critical, QString::fromStdString(outcome.message));
      // Returning here keeps logChanged back; NoMatch goes on to it after its warning.
      return;
  }
  emit logChanged();
}

}  // namespace datrel
