/*
 * Builds the Qt forms through which an operator views and edits the logger's auxiliary setups, and
 * ties them to the engine. A read button asks the engine for a setup; when the notifier signals
 * that kind, the form is drawn again from the engine's record. A write button goes the other way:
 * Form() gathers the widgets' texts and list choices at the moment of the click and hands them to
 * the engine. The widgets keep no copy of the record, so whatever was typed but not written is
 * replaced at the next update. Each constructor must create its widgets before it calls
 * ConnectSetup, which fills them at once.
 */
#include "app/aux/aux_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace datrel {

namespace {

// Std and Qt convert between Qt's UTF-16 text and UTF-8 std::string, so a symbol outside ASCII can
// take more bytes in the form than characters in the field.
std::string Std(const QLineEdit* edit) { return edit->text().toStdString(); }
QString Qt(const std::string& text) { return QString::fromStdString(text); }

// The limit counts characters and also cuts text set by the program, not only typed text. The
// default 32767 is QLineEdit's own limit, so leaving it out means no special width.
QLineEdit* NewEdit(QWidget* parent, int maxLength = 32767) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(maxLength);
  return edit;
}

// An item's position in the array becomes its list index, and that index is what the forms carry
// as the chosen value. Reordering a choice array therefore changes the meaning of stored choices.
template <std::size_t N>
QComboBox* NewList(QWidget* parent, const std::array<const char*, N>& items) {
  auto* box = new QComboBox(parent);
  for (const char* item : items) box->addItem(QString::fromLatin1(item));
  return box;
}

// The stretch comes first, so it takes the spare width and keeps the buttons at the right. The row
// has no parent until the caller adds it to a layout, which then owns it.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

// A list whose choice came from the logger may be out of range: it then shows nothing.
void Choose(QComboBox* box, int index) {
  // With four items, 0 to 3 are selected as given, while 4 or -1 clears the choice.
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// Listens for the setup's notification while `receiver` exists.
template <typename Slot>
void OnUpdated(AuxSetupNotifier& notifier, QObject* receiver, AuxSetupKind kind, Slot slot) {
  // One notifier serves several setups, so each slot compares the kind and ignores replies meant
  // for other forms. Passing `receiver` as context makes Qt drop the connection when it is
  // destroyed, so the slot's captured pointers are not used after that.
  QObject::connect(&notifier, &AuxSetupNotifier::updated, receiver,
                   [kind, slot](AuxSetupKind setup, const QString& note) {
                     if (setup == kind) slot(note);
                   });
}

// A setup dialog: its fields over the row of read, write and cancel buttons.
void LayOutWithCancel(QDialog* dialog, QLayout* fields, QPushButton* read, QPushButton* write) {
  auto* cancel = new QPushButton("Cancel", dialog);
  auto* layout = new QVBoxLayout(dialog);
  // The fields' layout arrives without a parent, and adding it here hands it over to the dialog's
  // layout.
  layout->addLayout(fields);
  layout->addLayout(ButtonRow({read, write, cancel}));
  // Cancel only closes the dialog: a write already given to the engine is not taken back.
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// Every setup form works alike: its read and write buttons run the setup's exchanges, and the
// form shows the engine's record at the start and again whenever a reply filled it.
void ConnectSetup(QWidget* form, LoggerEngine& engine, AuxSetupNotifier& notifier, AuxSetupKind kind,
                  QPushButton* read, QPushButton* write, std::function<AuxForm()> typed,
                  std::function<void(const QString& note)> show) {
  // The engine is captured by reference and must outlive the form. The kind is needed here because
  // a read has no form to tell which setup is wanted.
  QObject::connect(read, &QPushButton::clicked, form, [&engine, kind] { engine.AuxReadCommand(kind); });
  // typed() runs at each click, not now, so the engine gets the fields as they stand at that time.
  // No kind is passed: the type of form wrapped in AuxForm tells the setups apart.
  QObject::connect(write, &QPushButton::clicked, form,
                   [&engine, typed] { engine.AuxWriteCommand(typed()); });
  OnUpdated(notifier, form, kind, show);
  // The first showing passes an empty note, which lets a form tell it from a reply that carries a
  // message. It runs inside the dialog's constructor, so every widget that `show` touches must
  // exist by now.
  show(QString());
}

}  // namespace

// ---- GSM -------------------------------------------------------------------------------------

CGsmSetupDlg::CGsmSetupDlg(LoggerEngine& engine, AuxSetupNotifier& notifier, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Dialog");
  auto* phones = new QGroupBox("Administrator Phone", this);
  auto* phoneForm = new QFormLayout(phones);
  const char* labels[] = {"Phone Number One:", "Phone Number Two:", "Phone Number Three:"};
  // The loop runs over phone_, so the label array must hold at least as many entries as phone_ has
  // edits.
  for (std::size_t k = 0; k < phone_.size(); ++k) {
    phone_[k] = NewEdit(phones, static_cast<int>(kPhoneNumberSize));
    phoneForm->addRow(labels[k], phone_[k]);
  }
  auto* alarm = new QGroupBox("Alarm Interval", this);
  auto* alarmRow = new QHBoxLayout(alarm);
  interval_ = NewEdit(alarm, 10);
  // The minimum appears only as label text. The edit has no validator, and Form() passes on what
  // was typed.
  alarmRow->addWidget(new QLabel("Interval(Minimum 60seconds):", alarm));
  alarmRow->addWidget(interval_);
  alarmRow->addWidget(new QLabel("seconds", alarm));

  read_ = new QPushButton("Read Configuration", this);
  sync_ = new QPushButton("SYNC Configuration", this);
  auto* exit = new QPushButton("Exit", this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(phones);
  layout->addWidget(alarm);
  layout->addLayout(ButtonRow({read_, sync_, exit}));

  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  // Capturing the reference parameter `engine` by reference binds to the engine object itself, so
  // the lambda stays valid after the constructor returns. The note is ignored here; the refreshed
  // fields are the only sign of a reply.
  ConnectSetup(this, engine, notifier, AuxSetupKind::Gsm, read_, sync_, [this] { return AuxForm(Form()); },
               [this, &engine](const QString&) { ShowForm(GsmFormFrom(engine.Aux().Gsm)); });
}

// The interval stays text here; this class does not turn it into a number. The order of the phone
// numbers follows the order of the edits, as in ShowForm.
GsmForm CGsmSetupDlg::Form() const {
  GsmForm form;
  for (std::size_t k = 0; k < phone_.size(); ++k) form.PhoneNumber[k] = Std(phone_[k]);
  form.AlarmInterval = Std(interval_);
  return form;
}

void CGsmSetupDlg::ShowForm(const GsmForm& form) {
  for (std::size_t k = 0; k < phone_.size(); ++k) phone_[k]->setText(Qt(form.PhoneNumber[k]));
  interval_->setText(Qt(form.AlarmInterval));
}

// ---- GPRS ------------------------------------------------------------------------------------

CGprsSetupDlg::CGprsSetupDlg(LoggerEngine& engine, AuxSetupNotifier& notifier, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("GPRS Setup");
  // These edits start without a special width because the widths depend on the record. ShowRecord
  // sets them during ConnectSetup's first showing.
  ip_ = NewEdit(this);
  port_ = NewEdit(this);
  apn_ = NewEdit(this);
  auto* form = new QFormLayout;
  form->addRow("Remote IP:", ip_);
  form->addRow("Remote Port:", port_);
  form->addRow("APN:", apn_);
  read_ = new QPushButton("Read", this);
  write_ = new QPushButton("Write", this);
  LayOutWithCancel(this, form, read_, write_);
  ConnectSetup(this, engine, notifier, AuxSetupKind::Gprs, read_, write_, [this] { return AuxForm(Form()); },
               [this, &engine](const QString&) { ShowRecord(engine.Aux().Gprs); });
}

// The values are matched by position, so their order must follow the members of GprsForm: address,
// port, APN.
GprsForm CGprsSetupDlg::Form() const { return {Std(ip_), Std(port_), Std(apn_)}; }

// Widths are set before texts because an edit cuts whatever exceeds its current limit. After a
// short-form read the address field holds 15 characters; if a long-form record with a 20-character
// address were shown before widening to 32, only its first 15 would remain, and a later write
// would send the cut text.
void CGprsSetupDlg::ShowRecord(const GprsSetup& gprs) {
  // The widths of the short (15, 4, 32) or long (32, 4, 28) form of the last read.
  ip_->setMaxLength(gprs.GprsLongForm ? 32 : 15);
  port_->setMaxLength(4);
  // The APN runs against the address: the long form gives it less room, 28 instead of 32.
  apn_->setMaxLength(gprs.GprsLongForm ? 28 : 32);
  const GprsForm form = GprsFormFrom(gprs);
  ip_->setText(Qt(form.RemoteIp));
  port_->setText(Qt(form.RemotePort));
  apn_->setText(Qt(form.Apn));
}

// ---- second GPRS setup -------------------------------------------------------------------------

CGprsTextSetupDlg::CGprsTextSetupDlg(LoggerEngine& engine, AuxSetupNotifier& notifier,
                                     QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("GPRS Setup 2");
  auto* form = new QFormLayout;
  const char* labels[] = {"GPRS text 1 (max 32 chars):", "GPRS text 2 (max 32 chars):"};
  for (std::size_t k = 0; k < text_.size(); ++k) {
    text_[k] = NewEdit(this, 32);
    form->addRow(labels[k], text_[k]);
  }
  get_ = new QPushButton("Get", this);
  sys_ = new QPushButton("Sys", this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ButtonRow({get_, sys_}));

  // This dialog draws on the same Gprs record as CGprsSetupDlg but listens for its own kind, so a
  // reply to one of them does not redraw the other.
  ConnectSetup(this, engine, notifier, AuxSetupKind::GprsText, get_, sys_, [this] { return AuxForm(Form()); },
               [this, &engine](const QString&) { ShowForm(GprsTextFormFrom(engine.Aux().Gprs)); });
}

// The outer braces build the form, the inner ones its array of two texts.
GprsTextForm CGprsTextSetupDlg::Form() const { return {{Std(text_[0]), Std(text_[1])}}; }

void CGprsTextSetupDlg::ShowForm(const GprsTextForm& form) {
  for (std::size_t k = 0; k < text_.size(); ++k) text_[k]->setText(Qt(form.GprsText[k]));
}

// ---- KD21 channel form -----------------------------------------------------------------------

CKD21_CSDlg::CKD21_CSDlg(LoggerEngine& engine, AuxSetupNotifier& notifier, QWidget* parent)
    : QWidget(parent) {
  // This is a plain widget meant to sit inside a pane, so it has no cancel button and does not use
  // LayOutWithCancel.
  auto* layout = new QVBoxLayout(this);
  get_ = new QPushButton("Get", this);
  sys_ = new QPushButton("Sys", this);
  layout->addLayout(ButtonRow({get_, sys_}));
  const char* groups[] = {"Channels One", "Channels Two"};
  // Only the first two channels share this shape. The third has a work mode and a multiplier
  // instead of ranges, and is built separately below.
  for (std::size_t ch = 0; ch < channel_.size(); ++ch) {
    auto* group = new QGroupBox(groups[ch], this);
    auto* form = new QFormLayout(group);
    ChannelEdits& e = channel_[ch];
    e.currentLow = NewEdit(group, 12);
    e.currentHigh = NewEdit(group, 12);
    e.displayLow = NewEdit(group, 12);
    e.displayHigh = NewEdit(group, 12);
    e.unit = NewEdit(group, 16);  // longer symbols are refused with a message on Sys
    form->addRow("Current(mA):Low", e.currentLow);
    form->addRow("Current(mA):High", e.currentHigh);
    form->addRow("Display value:Low", e.displayLow);
    form->addRow("Display value:High", e.displayHigh);
    form->addRow("Uint  Symbol:", e.unit);
    layout->addWidget(group);
  }
  auto* third = new QGroupBox("Channels Three", this);
  auto* thirdForm = new QFormLayout(third);
  workMode_ = NewList(third, kWorkModeChoices);
  thirdUnit_ = NewEdit(third, 16);
  multiplier_ = NewEdit(third, 24);
  thirdForm->addRow("Work Mode:", workMode_);
  thirdForm->addRow("Uint  Symbol:", thirdUnit_);
  thirdForm->addRow("Multiplier Factor:", multiplier_);
  layout->addWidget(third);
  // The stretch takes the spare height, so the groups stay together at the top of a tall pane.
  layout->addStretch();

  // The form is put together from two engine records, the current-input setup and the user units
  // in the logger data, so both must be up to date when the notification comes.
  ConnectSetup(this, engine, notifier, AuxSetupKind::Channels, get_, sys_, [this] { return AuxForm(Form()); },
               [this, &engine](const QString&) {
                 ShowForm(ChannelsFormFrom(engine.Aux().CurrentInput, engine.Data().userUnits));
               });
}

ChannelsForm CKD21_CSDlg::Form() const {
  ChannelsForm form;
  for (std::size_t ch = 0; ch < channel_.size(); ++ch) {
    const ChannelEdits& e = channel_[ch];
    form.CurrentLow[ch] = Std(e.currentLow);
    form.CurrentHigh[ch] = Std(e.currentHigh);
    form.DisplayLow[ch] = Std(e.displayLow);
    form.DisplayHigh[ch] = Std(e.displayHigh);
    form.UnitSymbol[ch] = Std(e.unit);
  }
  // An empty choice reads as -1, which is no valid position, so it is sent as the first choice, 0.
  form.WorkMode = workMode_->currentIndex() < 0 ? 0 : workMode_->currentIndex();
  // UnitSymbol has one slot more than channel_: the loop fills slots 0 and 1, and the third
  // channel's symbol goes into slot 2. ShowForm uses the same slots.
  form.UnitSymbol[2] = Std(thirdUnit_);
  form.Multiplier = Std(multiplier_);
  return form;
}

void CKD21_CSDlg::ShowForm(const ChannelsForm& form) {
  for (std::size_t ch = 0; ch < channel_.size(); ++ch) {
    const ChannelEdits& e = channel_[ch];
    e.currentLow->setText(Qt(form.CurrentLow[ch]));
    e.currentHigh->setText(Qt(form.CurrentHigh[ch]));
    e.displayLow->setText(Qt(form.DisplayLow[ch]));
    e.displayHigh->setText(Qt(form.DisplayHigh[ch]));
    e.unit->setText(Qt(form.UnitSymbol[ch]));
  }
  // A mode outside the list leaves the box blank rather than showing a wrong mode; Form() then
  // reads that blank as 0.
  Choose(workMode_, form.WorkMode);
  thirdUnit_->setText(Qt(form.UnitSymbol[2]));
  multiplier_->setText(Qt(form.Multiplier));
}

// ---- KD22 universal setup --------------------------------------------------------------------

CUniversalSetupDlg::CUniversalSetupDlg(LoggerEngine& engine, AuxSetupNotifier& notifier,
                                       QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("KD22 Universal Setup");
  // The slot connected below looks this member up when a note arrives, so a function assigned
  // after construction is the one that gets called.
  showNote = [this](const QString& note) { QMessageBox::information(this, windowTitle(), note); };
  struct Labels {
    const char* group;
    const char* measureLow;
    const char* measureHigh;
    const char* displayLow;
    const char* displayHigh;
  };
  // The captions differ slightly from input to input, so they are kept in a table. Its rows must
  // stay in input order, because row k labels input_[k].
  static constexpr Labels kLabels[kUniversalInputs] = {
      {"1st", "Measure(Low):", "Measure(High):", "Display Value (Low):", "Display(High):"},
      {"2nd", "Measure(Low):", "Measure(High):", "Display(Low):", "Display(High):"},
      {"3rd", "Measure Value (Low):", "Measure Value (High):", "Display Value (Low):",
       "Display Value (High):"},
      {"4th", "Measure Value (Low):", "Measure Value (High):", "Display Value (Low):",
       "Display Value (High):"},
  };
  auto* grid = new QGridLayout;
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    auto* group = new QGroupBox(kLabels[k].group, this);
    auto* form = new QFormLayout(group);
    InputEdits& e = input_[k];
    e.inputType = NewList(group, kInputTypeChoices);
    e.tcType = NewList(group, kTcTypeChoices);
    e.measureLow = NewEdit(group, 12);
    e.measureHigh = NewEdit(group, 12);
    e.displayLow = NewEdit(group, 12);
    e.displayHigh = NewEdit(group, 12);
    e.unit = NewEdit(group, 3);
    form->addRow("Input Type:", e.inputType);
    form->addRow("Thermocouple Type:", e.tcType);
    form->addRow(kLabels[k].measureLow, e.measureLow);
    form->addRow(kLabels[k].measureHigh, e.measureHigh);
    form->addRow(kLabels[k].displayLow, e.displayLow);
    form->addRow(kLabels[k].displayHigh, e.displayHigh);
    form->addRow("Unit Symbol(max 3 chars):", e.unit);
    // Two inputs share a grid row: k = 0 and 1 land in row 0, k = 2 and 3 in row 1, with odd k in
    // the right column.
    grid->addWidget(group, static_cast<int>(k / 2), static_cast<int>(k % 2));
  }
  read_ = new QPushButton("Read", this);
  sync_ = new QPushButton("Sync", this);
  LayOutWithCancel(this, grid, read_, sync_);
  // The fields are refreshed before the note is shown, because the default information box blocks
  // until it is closed and the new values should already be visible behind it. The first showing
  // has an empty note and opens no box; an empty showNote is skipped as well.
  ConnectSetup(this, engine, notifier, AuxSetupKind::Universal, read_, sync_, [this] { return AuxForm(Form()); },
               [this, &engine](const QString& note) {
                 ShowForm(UniversalFormFrom(engine.Aux().Universal, engine.Data()));
                 if (!note.isEmpty() && showNote) showNote(note);
               });
}

UniversalForm CUniversalSetupDlg::Form() const {
  UniversalForm form;
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    const InputEdits& e = input_[k];
    // A blank list gives -1, which max raises to 0. A choice that ShowForm could not display is
    // therefore written as the first item unless the operator picks another.
    form.InputType[k] = std::max(0, e.inputType->currentIndex());
    form.TcType[k] = std::max(0, e.tcType->currentIndex());
    form.MeasureLow[k] = Std(e.measureLow);
    form.MeasureHigh[k] = Std(e.measureHigh);
    form.DisplayLow[k] = Std(e.displayLow);
    form.DisplayHigh[k] = Std(e.displayHigh);
    form.UnitSymbol[k] = Std(e.unit);
  }
  return form;
}

void CUniversalSetupDlg::ShowForm(const UniversalForm& form) {
  for (std::size_t k = 0; k < kUniversalInputs; ++k) {
    const InputEdits& e = input_[k];
    // Choose guards the index coming from the record, while the texts below are cut to each edit's
    // width, three characters for the unit.
    Choose(e.inputType, form.InputType[k]);
    Choose(e.tcType, form.TcType[k]);
    e.measureLow->setText(Qt(form.MeasureLow[k]));
    e.measureHigh->setText(Qt(form.MeasureHigh[k]));
    e.displayLow->setText(Qt(form.DisplayLow[k]));
    e.displayHigh->setText(Qt(form.DisplayHigh[k]));
    e.unit->setText(Qt(form.UnitSymbol[k]));
  }
}

}  // namespace datrel
