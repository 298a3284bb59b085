// The property panes: a toolbar (Read, Write, and Sync Time on some families) above a property
// grid that shows the connected logger's LoggerConfig. Every accepted edit goes into the record
// at once; Read asks the logger again, and the engine's refresh puts its answer on show.
#pragma once

#include <QAction>
#include <QPointer>
#include <QToolBar>
#include <QWidget>

#include <map>

#include "app/panes/property_grid.h"
#include "config/logger_types.h"
#include "config/panes.h"
#include "families/configuration.h"
#include "protocol/engine.h"

namespace datrel {

class PropertyPane : public QWidget {
  Q_OBJECT
 public:
  // Builds the pane of a family: buttons, categories and items, no values yet.
  PropertyPane(ConfigFamily family, LoggerEngine& engine, QWidget* parent = nullptr);

  ConfigFamily Family() const { return model_.family; }
  int PaneId() const { return model_.paneId; }
  QString Caption() const { return QString::fromStdString(model_.caption); }
  const PaneModel& Model() const { return model_; }
  PropertyGrid& Grid() { return grid_; }
  // The toolbar button with this id (kReadButton, kWriteButton, kSyncTimeButton); null if absent.
  QAction* Button(int id) const;

 public slots:
  // Copies LoggerConfig into the items and applies the read-only and visibility rules.
  void Refresh();

 private:
  PaneContext Context() const;
  void OnValueChanged(int itemId, const QString& text);
  void OnButton(int id);

  LoggerEngine& engine_;
  PaneModel model_;
  QToolBar toolbar_;
  PropertyGrid grid_;
  std::map<int, QAction*> buttons_;
};

// Which pane a logger type shows: its family's.
struct PaneChoice {
  ConfigFamily family;
  QString caption;
};
PaneChoice PaneChoiceFor(int loggerType);

// The main frame's panes, one per family, each created the first time it is wanted and kept
// until the window closes. The panes are children of `parent` (a dock takes them over).
class PropertyPanes {
 public:
  PropertyPanes(LoggerEngine& engine, QWidget* parent) : engine_(engine), parent_(parent) {}

  // The Property command and the ShowPropertyPane effect: the pane of the logger type.
  PropertyPane& PaneFor(int loggerType);
  PropertyPane& PaneOf(ConfigFamily family);
  // The RefreshPane effect: the family's pane shows the record again; returns that pane, so
  // the caller can show it when the reply named a pane other than the one on show.
  PropertyPane& Refresh(ConfigFamily family);
  // Null when the family's pane was never created.
  PropertyPane* Existing(ConfigFamily family) const;

 private:
  LoggerEngine& engine_;
  QWidget* parent_;
  std::map<ConfigFamily, QPointer<PropertyPane>> panes_;
};

}  // namespace datrel
