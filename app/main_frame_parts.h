// Inside the main window: what its files share, the docks' table and the conversions of the
// texts of files and devices, which are in the local code page. Only app/main_frame*.cpp
// include this.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

#include "app/main_frame.h"

namespace datrel::frame_parts {

struct DockSpec {
  PaneId id;
  const char* caption;
  const char* objectName;
  Qt::DockWidgetArea area;
  int width;
};

inline const DockSpec kDocks[] = {
    {PaneId::FileList, "File List", "CFileListPane", Qt::LeftDockWidgetArea, 300},
    {PaneId::DataList, "Data List", "CDataListPane", Qt::LeftDockWidgetArea, 300},
    {PaneId::Query, "Query", "CDatePickerDlg", Qt::LeftDockWidgetArea, 330},
    {PaneId::SerialTrace, "Serial Trace", "CSerialTracePane", Qt::BottomDockWidgetArea, 250},
    {PaneId::ChannelsSetup, "Channels Setup", "CKD21_CSDlg", Qt::LeftDockWidgetArea, 300},
};

inline QString Local(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string Local8(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace datrel::frame_parts
