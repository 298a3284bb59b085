/*
 * Implements the main program's general dialogs: options, about, the help viewer and the choice of
 * serial port. The options dialog fills its widgets from the settings and writes most of them back
 * on OK, but a newly chosen log folder takes effect at once. The port dialog likewise changes the
 * caller's number as soon as the selection changes, so its result does not depend on the button
 * pressed. The help viewer shows the manual in a browser that scales pictures to the page, both
 * when a page loads and when the width changes.
 */
#include "app/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace datrel {

namespace {

// The manual's screenshots are full-size: each is drawn at most as wide as the page, in its
// own proportions, and fitted again whenever the window changes width.
class HelpBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

  // Sizes are computed from each picture's natural size, not its present one, so a picture shrunk
  // in a narrow window grows back when the window widens.
  void FitImages() {
    const double margin = document()->documentMargin();
    // Both document margins and four more pixels are taken off: a viewport 700 wide with a margin
    // of 4 leaves 688. The floor of 64 keeps the width positive while the viewport is tiny or not
    // yet laid out.
    const double room = std::max(64.0, viewport()->width() - 2 * margin - 4);
    struct Change {
      int position;
      int length;
      QTextImageFormat format;
    };
    // Changes are collected first and applied after the walk, because setting a format can rebuild
    // the fragments being iterated. The stored positions stay valid since a format change does not
    // alter the text's length.
    std::vector<Change> changes;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) continue;
        QTextImageFormat format = fragment.charFormat().toImageFormat();
        const QSizeF natural = NaturalSize(format.name());
        // A picture whose resource can't be loaded has no size; skipping it also avoids dividing
        // by a zero width below.
        if (natural.isEmpty()) continue;
        // Pictures are never enlarged. With room for 688, one of 1376 by 800 becomes 688 by 400,
        // while one 300 wide keeps its size.
        const double width = std::min(natural.width(), room);
        const double height = natural.height() * width / natural.width();
        // Leaving fitted pictures alone spares a new layout. The exact comparison works because
        // the same inputs give the same doubles.
        if (format.width() == width && format.height() == height) continue;
        format.setWidth(width);
        format.setHeight(height);
        changes.push_back({fragment.position(), fragment.length(), format});
      }
    }
    for (const Change& change : changes) {
      QTextCursor cursor(document());
      cursor.setPosition(change.position);
      // KeepAnchor stretches a selection from the first position over the fragment, so the format
      // applies to the picture and not just to the cursor.
      cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
      cursor.setCharFormat(change.format);
    }
  }

 protected:
  // The page's margins are set for a web browser, which centres it; here they move every line
  // right without narrowing it, past the window's edge. The viewer keeps its own margin only.
  QVariant loadResource(int type, const QUrl& name) override {
    QVariant resource = QTextBrowser::loadResource(type, name);
    if (type != QTextDocument::HtmlResource) return resource;
    // Raw bytes are read as UTF-8, so the manual's pages must be in that encoding.
    QString page = resource.typeId() == QMetaType::QByteArray ? QString::fromUtf8(resource.toByteArray())
                                                              : resource.toString();
    // Only a bare body tag is matched; one that already has attributes is left as it is.
    page.replace(QStringLiteral("<body>"), QStringLiteral("<body style=\"margin: 0\">"));
    return page;
  }

  void resizeEvent(QResizeEvent* event) override {
    QTextBrowser::resizeEvent(event);
    // A change of height alone doesn't affect the fit, so it causes no walk through the document.
    if (event->size().width() != event->oldSize().width()) FitImages();
  }

 private:
  // Returns the size in logical pixels: an image 2000 pixels wide with a device pixel ratio of 2
  // counts as 1000. The resource may hold an image or a pixmap, so both are tried, and an empty
  // size means neither was usable.
  QSizeF NaturalSize(const QString& name) {
    const QVariant image = document()->resource(QTextDocument::ImageResource, QUrl(name));
    if (image.canConvert<QImage>()) {
      const QImage picture = image.value<QImage>();
      if (!picture.isNull()) return QSizeF(picture.size()) / picture.devicePixelRatio();
    }
    const QPixmap pixmap = image.value<QPixmap>();
    return pixmap.isNull() ? QSizeF() : QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
  }
};

// The root must end in a slash, as Catalog ensures, because the folder name is simply appended:
// "/data/" gives "/data/Logfiles". An empty root shows an empty field.
QString LogFolderText(const std::string& logRoot) {
  return logRoot.empty() ? QString() : QString::fromLocal8Bit(logRoot.c_str()) + QStringLiteral("Logfiles");
}
}  // namespace

COptionsDlg::COptionsDlg(Settings& settings, bool connected, std::function<QString()> chooseFolder,
                         std::function<void()> folderChanged, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      chooseFolder_(std::move(chooseFolder)),
      folderChanged_(std::move(folderChanged)) {
  setWindowTitle(QStringLiteral("System"));
  setObjectName(QStringLiteral("COptionsDlg"));
  excelComma_ = new QCheckBox(QStringLiteral("Show Excel Comma"), this);
  dewPoint_ = new QCheckBox(QStringLiteral("Show Dew Point"), this);
  thCombined_ = new QCheckBox(QStringLiteral("Show TH in combined mode"), this);
  // "&&" shows a literal ampersand; the text stays "Show high&low lines".
  highLow_ = new QCheckBox(QStringLiteral("Show high&&low lines"), this);
  deleteAfterSync_ = new QCheckBox(QStringLiteral("Show Delete dialogue after SYNC"), this);
  fitAxes_ = new QCheckBox(QStringLiteral("Fit value axes to the data"), this);
  fitAxes_->setObjectName(QStringLiteral("FitValueAxesToData"));
  fitAxes_->setToolTip(QStringLiteral("Off: the fixed ranges of the log's rounded extremes"));
  fitAxes_->setChecked(true);
  excelComma_->setChecked(settings.ShowExcelComma);
  dewPoint_->setChecked(settings.ShowDewPoint);
  // The dew point choice is locked while a logger is connected. The disabled box keeps its state,
  // so accept() writes the same value back.
  dewPoint_->setEnabled(!connected);
  thCombined_->setChecked(settings.ShowTHCombined);
  highLow_->setChecked(settings.ShowHighLowLines);
  deleteAfterSync_->setChecked(settings.ShowDeleteAfterSync);

  path_ = new QLineEdit(LogFolderText(settings.LogRoot), this);
  // The path can't be typed; it changes only through Catalog, which keeps the field and LogRoot in
  // step.
  path_->setReadOnly(true);
  catalog_ = new QPushButton(QStringLiteral("catalog"), this);
  connect(catalog_, &QPushButton::clicked, this, &COptionsDlg::Catalog);
  password_ = new QLineEdit(this);
  // The field starts empty, and accept() stores its text whether or not anything was typed.
  password_->setEchoMode(QLineEdit::Password);

  auto* checks = new QVBoxLayout;
  for (QCheckBox* box : {excelComma_, dewPoint_, thCombined_, highLow_, fitAxes_, deleteAfterSync_}) {
    checks->addWidget(box);
  }
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(new QLabel(QStringLiteral("path:"), this));
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(catalog_);
  auto* passwordRow = new QHBoxLayout;
  passwordRow->addWidget(new QLabel(QStringLiteral("Management Password:"), this));
  passwordRow->addWidget(password_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(checks);
  layout->addLayout(pathRow);
  layout->addLayout(passwordRow);
  layout->addWidget(buttons);
  resize(460, layout->sizeHint().height());
}

// Unlike the check boxes, the folder is stored right away, so Cancel does not bring the old one
// back. An empty answer, or no chooser at all, changes nothing.
void COptionsDlg::Catalog() {
  QString folder = chooseFolder_ ? chooseFolder_() : QString();
  if (folder.isEmpty()) return;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  // The root is kept in the local 8-bit encoding, which LogFolderText reverses for display.
  const QByteArray bytes = folder.toLocal8Bit();
  settings_.LogRoot = std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // Stripping and then adding gives exactly one closing slash: "/data//" becomes "/data" and then
  // "/data/". The file system root "/" is neither stripped to nothing nor doubled. back() needs a
  // non-empty string, which the early return above provides.
  if (settings_.LogRoot.back() != '/') settings_.LogRoot += '/';
  path_->setText(LogFolderText(settings_.LogRoot));
  // The callback comes last, so it finds the new root already in the settings.
  if (folderChanged_) folderChanged_();
}

// The OK button is connected to QDialog::accept, which is virtual, so the click arrives here. The
// base call comes last because it ends the dialog, and by then the settings must be complete.
void COptionsDlg::accept() {
  settings_.ShowExcelComma = excelComma_->isChecked();
  settings_.ShowDewPoint = dewPoint_->isChecked();
  settings_.ShowTHCombined = thCombined_->isChecked();
  settings_.ShowHighLowLines = highLow_->isChecked();
  settings_.ShowDeleteAfterSync = deleteAfterSync_->isChecked();
  settings_.ManagementPassword = password_->text().toStdString();
  QDialog::accept();
}

// DATREL_VERSION has to be defined as a string literal at build time, since QStringLiteral does
// not take a run-time string.
QString ProgramVersion() { return QStringLiteral(DATREL_VERSION); }

CAboutDlg::CAboutDlg(const QString& manualPath, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Datrel"));
  setObjectName(QStringLiteral("CAboutDlg"));
  auto* title = new QLabel(QStringLiteral("Datrel 1.5.5 VARDA"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* version = new QLabel(QStringLiteral("Program version %1, built with Qt %2")
                                 .arg(ProgramVersion(), QString::fromLatin1(QT_VERSION_STR)), this);
  auto* years = new QLabel(QStringLiteral("Copyright (C) 2012-2026 the Datrel developers. "
                                          "All rights reserved."), this);
  auto* maker = new QLabel(QStringLiteral("Datrel data logger software"), this);
  const QString linkStyle = QStringLiteral("style=\"color:#0080ff; text-decoration:underline\"");
  std::vector<QLabel*> links;
  // Without a manual path the link is left out and only the contact link appears.
  if (!manualPath.isEmpty()) {
    // Both arguments go in with one call, so a percent sequence inside the file URL is not
    // mistaken for a place marker, as could happen with chained calls.
    links.push_back(new QLabel(QStringLiteral("<a %1 href=\"%2\">The Datrel manual</a>")
                                   .arg(linkStyle, QUrl::fromLocalFile(manualPath).toString()), this));
  }
  links.push_back(new QLabel(QStringLiteral("<a %1 href=\"mailto:%2\">%2</a>")
                                 .arg(linkStyle, QStringLiteral(DATREL_CONTACT_ADDRESS)), this));
  for (QLabel* link : links) {
    link->setObjectName(QStringLiteral("link"));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);  // the desktop's default handler
  }
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : std::initializer_list<QWidget*>{title, version, years, maker}) layout->addWidget(w);
  for (QLabel* link : links) layout->addWidget(link);
  layout->addWidget(ok);
}

CHelpViewer::CHelpViewer(const QString& manualPath, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Datrel Help"));
  setObjectName(QStringLiteral("CHelpViewer"));
  // The local pointer keeps the derived type, because FitImages is not part of QTextBrowser.
  auto* browser = new HelpBrowser(this);
  browser_ = browser;
  // With the browser's own link handling off, the handler below decides where each link goes.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // Manual pages stay in this window. Resolving against the current source turns a relative name
    // or a bare "#section" into a full address; other schemes go to the desktop's handler.
    if (url.isLocalFile() || url.isRelative() || url.scheme().isEmpty()) {
      browser_->setSource(browser_->source().resolved(url));
    } else {
      QDesktopServices::openUrl(url);
    }
  });
  // Connected before setSource, so the first page is fitted too.
  connect(browser_, &QTextBrowser::sourceChanged, this, [browser] { browser->FitImages(); });
  browser_->setSource(QUrl::fromLocalFile(manualPath));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(buttons);
  // Without a screen an empty size is passed, and HelpViewerSize falls back to its minimum.
  resize(HelpViewerSize(screen() ? screen()->availableGeometry().size() : QSize()));
  browser->FitImages();
}

// An area of 1920 by 1080 gives 1280 by 810. On 1366 by 728 the minimum of 1000 by 800 applies and
// is then cut to 1000 by 728. An empty area must not bound the result, or the window would have no
// size.
QSize HelpViewerSize(QSize available) {
  // Text reads at about 1000 by 800; a large screen gives the manual two thirds of itself.
  const QSize wanted(std::max(available.width() * 2 / 3, 1000), std::max(available.height() * 3 / 4, 800));
  return available.isEmpty() ? wanted : wanted.boundedTo(available);
}

// The number is held by reference for the dialog's whole life, so the caller's variable must
// outlive it. With no ports found it stays unchanged.
CDSLCom::CDSLCom(const std::vector<PortChoice>& ports, int& portNumber, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("USB COMM Port"));
  list_ = new QComboBox(this);
  for (const PortChoice& port : ports) list_->addItem(port.text, port.number);
  if (!ports.empty()) {
    // The port in use or last used stays chosen while it is there; otherwise the last port
    // found is taken, also when the operator then presses "Exit".
    const int remembered = list_->findData(portNumber);
    // findData gives -1 for a port that is gone. With ports 3 and 5 present and 4 remembered, 5 is
    // selected and stored.
    if (remembered >= 0) {
      list_->setCurrentIndex(remembered);
    } else {
      list_->setCurrentIndex(list_->count() - 1);
      portNumber = ports.back().number;
    }
  }
  // Connected only after the list is filled: adding the first item selects it, and an earlier
  // connection would overwrite the remembered number before it was looked up. That is also why the
  // fallback above sets portNumber itself.
  connect(list_, &QComboBox::currentIndexChanged, this, [this, &portNumber](int index) {
    // An index of -1 means nothing is selected, and the last number is kept.
    if (index >= 0) portNumber = list_->itemData(index).toInt();
  });
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* exit = new QPushButton(QStringLiteral("Exit"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("COM Port:"), this));
  row->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(exit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
}

}  // namespace datrel
