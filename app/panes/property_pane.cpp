/*
 * Ties a family's pane model to a toolbar and a property grid. The constructor builds the model
 * once; after that Refresh copies the engine's configuration into the model and the model into the
 * grid. An operator's edit goes from the grid's signal through ApplyEdit and then back to the
 * grid. Toolbar buttons call the engine and leave the grid alone. PropertyPanes makes the panes on
 * demand, one per family.
 */
#include "app/panes/property_pane.h"

#include <QVBoxLayout>

#include "families/registry.h"

namespace datrel {

PropertyPane::PropertyPane(ConfigFamily family, LoggerEngine& engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
  // Decisions taken at build time (the SN lock of some panes) last as long as the pane.
  model_ = BuildPane(family, Context());
  setObjectName(QString::fromStdString(model_.paneClass));
  setWindowTitle(Caption());

  toolbar_.setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const ToolButton& button : model_.buttons) {
    QAction* action = toolbar_.addAction(QString::fromStdString(button.text));
    action->setToolTip(QString::fromStdString(button.tooltip));
    action->setStatusTip(action->toolTip());
    // The lambda outlives the loop, so it captures a copy of the id rather than the loop's
    // reference.
    const int id = button.id;
    connect(action, &QAction::triggered, this, [this, id] { OnButton(id); });
    buttons_[id] = action;
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(&toolbar_);
  layout->addWidget(&grid_, 1);

  grid_.Build(model_);
  // Connected after Build, so that no signal raised while the items are made can arrive as an
  // edit.
  connect(&grid_, &PropertyGrid::ValueChanged, this, &PropertyPane::OnValueChanged);
}

QAction* PropertyPane::Button(int id) const {
  const auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

PaneContext PropertyPane::Context() const {
  return MakePaneContext(engine_.State().LoggerType, engine_.Config(), engine_.Data().ChannelCount,
                         engine_.SettingsRef());
}

void PropertyPane::Refresh() {
  RefreshPane(model_, engine_.Config(), Context());
  grid_.Show(model_);
}

void PropertyPane::OnValueChanged(int itemId, const QString& text) {
  const Result<PaneEdit> result = ApplyEdit(model_, itemId, text.toStdString(), engine_.Config(), Context());
  // A refused edit goes back to what the record holds; an accepted one shows the record's
  // reading of it (a cut name, a number read as far as it goes).
  grid_.Show(model_);
  // A refusal without text puts the old value back and shows no message.
  if (!result && !result.failure().text.empty()) engine_.Operator().MessageBox(result.failure().text);
}

void PropertyPane::OnButton(int id) {
  switch (id) {
    case kReadButton:
      engine_.ConfigRead();
      break;
    case kWriteButton:
      engine_.WriteConfig();
      break;
    case kSyncTimeButton:
      engine_.SyncTime();
      break;
    default:
      break;
  }
}

PaneChoice PaneChoiceFor(int loggerType) {
  const LoggerFamily& family = FamilyOfType(loggerType);
  return {family.id,
          QString::fromUtf8(family.paneCaption.data(), static_cast<qsizetype>(family.paneCaption.size()))};
}

PropertyPane& PropertyPanes::PaneFor(int loggerType) { return PaneOf(PaneChoiceFor(loggerType).family); }

PropertyPane& PropertyPanes::PaneOf(ConfigFamily family) {
  QPointer<PropertyPane>& pane = panes_[family];
  // The pane is null for a family asked for the first time, and also when the widget was deleted
  // elsewhere, for example with its parent; in both cases a new one is made.
  if (pane.isNull()) pane = new PropertyPane(family, engine_, parent_);
  return *pane;
}

PropertyPane& PropertyPanes::Refresh(ConfigFamily family) {
  PropertyPane& pane = PaneOf(family);
  pane.Refresh();
  return pane;
}

PropertyPane* PropertyPanes::Existing(ConfigFamily family) const {
  const auto it = panes_.find(family);
  // The map entry outlives a deleted pane, but its QPointer then gives null as well.
  return it == panes_.end() ? nullptr : it->second.data();
}

}  // namespace datrel
