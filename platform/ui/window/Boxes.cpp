/*
 * Builds the window backend's three modal boxes as FrameWindow dialogs with fixed pixel layouts:
 * the message box, the input box and the file-open dialog. Each Ask shows its box and runs the Qt
 * event loop until a click handler stores a result in a member (answer_, result_ or answered_).
 * Any way of ending a box must therefore set that member, and onClose maps the close box onto the
 * cancel answer where one exists. The file dialog browses a FileSystem's drive letters with
 * backslash paths, and each Browse rebuilds the "Look in" list and both file views.
 */
#include "platform/ui/window/Boxes.h"

#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/ui/ScriptUi.h"
#include "platform/ui/window/Look.h"
#include "platform/ui/window/Pictures.h"

namespace keepora::platform {

namespace {

// Program strings are treated as local 8-bit text in both directions, by Q into Qt and by S back
// out.
QString Q(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), text.size());
}
std::string S(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

// A carriage return breaks the line.
QString Lines(const std::string& text) {
  // "\r\n" is replaced first so that the pair gives one break, not two. For example, "a\r\nb\rc"
  // becomes "a\nb\nc".
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

class IconWidget : public QWidget {
 public:
  IconWidget(QWidget* parent, Icon icon) : QWidget(parent), icon_(icon) {}

 protected:
  // Draws the icon over the widget's whole rectangle, which the message box sets to 32×32.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    pictures::DrawBoxIcon(p, rect(), icon_);
  }

 private:
  Icon icon_;
};

// These three button sets contain Cancel. With OK alone, they are the boxes that have a way out.
bool HasCancel(Buttons b) {
  return b == Buttons::OKCancel || b == Buttons::YesNoCancel || b == Buttons::RetryCancel;
}

// Only the close flag is set; every other caption button keeps its default.
look::CaptionButtons CloseOnly(bool close) {
  look::CaptionButtons buttons;
  buttons.close = close;
  return buttons;
}

// Waits, yielding to the window system, until done() is true.
template <typename Done>
void RunUntil(QDialog& dialog, Done done) {
  // Showing, raising and activating the dialog puts focus in the box. WaitForMoreEvents blocks
  // until an event arrives, and done() is checked again after each batch, so only a handler can
  // end the wait. The box is hidden, not destroyed, so Ask may run again.
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  while (!done()) QEventLoop().processEvents(QEventLoop::WaitForMoreEvents);
  dialog.hide();
}

// Margins in pixels. Message text wraps at 400 pixels.
constexpr int kMargin = 11;
constexpr int kMaxTextWidth = 400;

}  // namespace

// Captions for the box buttons. The & marks the Alt mnemonic letter; OK and Cancel have none.
// Object names use the plain AnswerName instead.
const char* AnswerText(Answer answer) {
  switch (answer) {
    case Answer::OK:
      return "OK";
    case Answer::Cancel:
      return "Cancel";
    case Answer::Abort:
      return "&Abort";
    case Answer::Retry:
      return "&Retry";
    case Answer::Ignore:
      return "&Ignore";
    case Answer::Yes:
      return "&Yes";
    case Answer::No:
      return "&No";
  }
  return "OK";
}

MessageBoxWindow::MessageBoxWindow(const std::string& text, Buttons buttons, Icon icon,
                                   const std::string& caption)
    : FrameWindow(Q(caption), true, false, CloseOnly(true)) {
  setObjectName(QStringLiteral("MessageBox"));
  // Nothing reaches another window while the box is open.
  setWindowModality(Qt::ApplicationModal);
  // Boxes without a way out (Yes/No, Abort/Retry/Ignore) show the close button greyed.
  SetCloseEnabled(buttons == Buttons::OK || HasCancel(buttons));
  QWidget* c = client();
  const QFont font = look::DialogFont();
  const QFontMetrics fm(font);
  const QString shown = Lines(text);
  // Measures the wrapped text inside a 400-pixel column of practically unlimited height. The
  // result may be narrower than 400.
  QRect textRect = fm.boundingRect(QRect(0, 0, kMaxTextWidth, 100000),
                                   Qt::TextWordWrap | Qt::AlignLeft | Qt::TextExpandTabs, shown);
  const bool hasIcon = icon != Icon::None;
  // With an icon, the text starts after the 32-pixel icon and a 12-pixel gap: 11 + 32 + 12 = 55.
  // Without one, it starts at 18.
  const int textLeft = hasIcon ? kMargin + 32 + 12 : kMargin + 7;
  int contentHeight = std::max(textRect.height(), hasIcon ? 32 : 0);
  // Text shorter than the icon is centred against it. For example, a height of 13 gives (32 − 13)
  // / 2 = 9, so textTop is 20. Text at least 32 tall starts at the margin. Without an icon,
  // textTop is 15.
  int textTop = kMargin + (hasIcon ? std::max(0, (32 - textRect.height()) / 2) : 4);

  if (hasIcon) {
    auto* iconWidget = new IconWidget(c, icon);
    iconWidget->setObjectName(QStringLiteral("Icon"));
    iconWidget->setGeometry(kMargin, kMargin, 32, 32);
  }
  auto* label = new QLabel(c);
  label->setObjectName(QStringLiteral("Text"));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(shown);
  label->setGeometry(textLeft, textTop, textRect.width() + 2, textRect.height());

  const auto answers = ButtonAnswers(buttons);
  const int n = static_cast<int>(answers.size());
  // For example, three buttons take 3 button widths plus 2 gaps.
  const int rowWidth = n * look::kBoxButtonWidth + (n - 1) * look::kBoxButtonGap;
  // The client is as wide as the widest of three needs: the text with its right margin, the button
  // row with two margins, and the bold caption text with room for the caption bar.
  int clientWidth = std::max({textLeft + textRect.width() + kMargin + 7, rowWidth + 2 * kMargin,
                              look::BoldAdvance(look::DialogFont(8, true), Q(caption)) + 30 +
                                  look::kCaptionButtonWidth - 2 * look::kBorder});
  // The buttons sit 15 pixels below whichever ends lower, the icon or the text. Without an icon
  // they sit below the text plus its 4-pixel offset.
  const int buttonsTop = kMargin +
                         (hasIcon ? std::max(contentHeight, textTop - kMargin + textRect.height())
                                  : textRect.height() + 4) +
                         15;
  const int clientHeight = buttonsTop + look::kBoxButtonHeight + kMargin;
  // The button row is centred in the client width.
  int x = (clientWidth - rowWidth) / 2;
  for (Answer a : answers) {
    auto* b = new QPushButton(QString::fromLatin1(AnswerText(a)), c);
    b->setObjectName(QString::fromLatin1(AnswerName(a).data(), AnswerName(a).size()));
    b->setFont(font);
    b->setGeometry(x, buttonsTop, look::kBoxButtonWidth, look::kBoxButtonHeight);
    // With autoDefault, Enter presses whichever button has the focus.
    b->setAutoDefault(true);
    // The lambda captures this. The buttons are children of the client area, so Qt destroys them
    // with the box.
    QObject::connect(b, &QPushButton::clicked, [this, a] { answer_ = a; });
    buttons_.emplace_back(a, b);
    x += look::kBoxButtonWidth + look::kBoxButtonGap;
  }
  // The first button is the default.
  if (!buttons_.empty()) {
    // The first button in ButtonAnswers order is both the default and focused, so Enter answers
    // with it unless the focus moves.
    buttons_.front().second->setDefault(true);
    buttons_.front().second->setFocus();
  }
  const QSize outer = OuterFor(QSize(clientWidth, clientHeight));
  SetOuterSize(outer.width(), outer.height());
  // This is what closing means. An OK box answers OK, a box with Cancel answers Cancel, and other
  // boxes get no answer. Then canEscape is false and the close box leaves answer_ empty, so Ask
  // keeps waiting.
  const std::optional<Answer> way =
      buttons == Buttons::OK ? std::optional(Answer::OK)
                             : (HasCancel(buttons) ? std::optional(Answer::Cancel) : std::nullopt);
  canEscape = way.has_value();
  onClose = [this, way] {
    if (way) answer_ = *way;
  };
  CenterOnScreen();
}

// Returns nullptr when the box has no button for answer. This lets an answer press the box's own
// button.
QPushButton* MessageBoxWindow::ButtonFor(Answer answer) const {
  for (auto& [a, b] : buttons_)
    if (a == answer) return b;
  return nullptr;
}

Answer MessageBoxWindow::Ask() {
  // Clearing answer_ keeps an answer from an earlier Ask from ending this wait at once. The
  // dereference relies on RunUntil returning only once answer_ is set.
  answer_.reset();
  RunUntil(*this, [this] { return answer_.has_value(); });
  return *answer_;
}

InputBoxWindow::InputBoxWindow(const std::string& prompt, const std::string& caption,
                               const std::string& defaultText)
    : FrameWindow(Q(caption), true, false, CloseOnly(true)) {
  setObjectName(QStringLiteral("InputBox"));
  setWindowModality(Qt::ApplicationModal);
  QWidget* c = client();
  const QFont font = look::DialogFont();
  // The size of the standard input box: 4755 × 2370 twips.
  SetOuterSize(look::Px(4755), look::Px(2370));
  // The client area: the outer size less two borders and the caption bar.
  const QSize inner(look::Px(4755) - 2 * look::kBorder,
                    look::Px(2370) - 2 * look::kBorder - look::kCaptionHeight);
  auto* label = new QLabel(c);
  label->setObjectName(QStringLiteral("Prompt"));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setText(Lines(prompt));
  // The prompt fills the area left of the button column and stops 50 pixels above the bottom,
  // where the text field goes.
  label->setGeometry(8, 8, inner.width() - 8 - look::kBoxButtonWidth - 16, inner.height() - 50);
  ok_ = new QPushButton(QStringLiteral("OK"), c);
  ok_->setObjectName(QStringLiteral("OK"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), c);
  cancel_->setObjectName(QStringLiteral("Cancel"));
  // The buttons are right-aligned 8 pixels from the edge, with Cancel 6 pixels below OK.
  const int bx = inner.width() - look::kBoxButtonWidth - 8;
  ok_->setGeometry(bx, 8, look::kBoxButtonWidth, look::kBoxButtonHeight);
  cancel_->setGeometry(bx, 8 + look::kBoxButtonHeight + 6, look::kBoxButtonWidth,
                       look::kBoxButtonHeight);
  ok_->setFont(font);
  cancel_->setFont(font);
  ok_->setDefault(true);
  edit_ = new QLineEdit(c);
  edit_->setObjectName(QStringLiteral("Text"));
  edit_->setFont(font);
  edit_->setFrame(true);
  edit_->setText(Q(defaultText));
  // Selecting the default text means the first keystroke replaces it.
  edit_->selectAll();
  edit_->setGeometry(8, inner.height() - 8 - 20, inner.width() - 16, 20);
  edit_->setFocus();
  // OK stores the field's text. Cancel clears result_, so Ask returns nothing, which is how the
  // interface signals a cancelled input box.
  QObject::connect(ok_, &QPushButton::clicked, [this] {
    result_ = S(edit_->text());
    answered_ = true;
  });
  QObject::connect(cancel_, &QPushButton::clicked, [this] {
    result_.reset();
    answered_ = true;
  });
  // Enter in the text field clicks OK.
  QObject::connect(edit_, &QLineEdit::returnPressed, ok_, &QPushButton::click);
  canEscape = true;
  // The close box acts exactly as Cancel does.
  onClose = [this] { cancel_->click(); };
  CenterOnScreen();
}

std::optional<std::string> InputBoxWindow::Ask() {
  // A separate flag is needed because an empty result_ is itself a valid answer: Cancel.
  answered_ = false;
  RunUntil(*this, [this] { return answered_; });
  return result_;
}

namespace {

// The level of a "Look in" line: drives 0, their folders 1, 2, … (drawn indented in the list).
constexpr int kLevelRole = Qt::UserRole + 1;
// kPathRole holds a "Look in" entry's folder path; kFolderRole marks the list entries that are
// folders.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 2;

class IndentedItems : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    // Indents each entry by 10 pixels per level: drives at 0, their folders further right.
    shifted.rect.adjust(index.data(kLevelRole).toInt() * 10, 0, 0, 0);
    QStyledItemDelegate::paint(p, shifted, index);
  }
};

QString DriveName(char letter) {
  // A and B are named as floppy drives. For example, 'C' becomes "(C:)".
  return (letter == 'A' || letter == 'B' ? QStringLiteral("3\u00BD Floppy (%1:)")
                                         : QStringLiteral("(%1:)"))
      .arg(QLatin1Char(letter));
}

std::string Joined(const std::string& folder, const std::string& name) {
  // Adds a backslash unless the folder already ends in one: "C:\" and "a.txt" give "C:\a.txt",
  // while "C:\DOCS" and "a" give "C:\DOCS\a". The folder must not be empty.
  return (folder.back() == '\\' ? folder : folder + "\\") + name;
}

// Sizes in whole kilobytes, rounded up, as Windows 98 shows them.
QString SizeText(uint64_t bytes) {
  // For example, 0 bytes shows "0KB", 1 to 1024 bytes show "1KB", and 1025 bytes show "2KB".
  return QStringLiteral("%1KB").arg((bytes + 1023) / 1024);
}

QString TypeText(const FileInfo& info) {
  if (info.isDirectory()) return QStringLiteral("File Folder");
  // The text after the last dot, upper-cased: "report.txt" gives "TXT File". A name with no dot or
  // ending in a dot gives "File".
  const auto dot = info.name.rfind('.');
  if (dot == std::string::npos || dot + 1 == info.name.size()) return QStringLiteral("File");
  return Q(info.name.substr(dot + 1)).toUpper() + QStringLiteral(" File");
}

QString ModifiedText(const DateTime& t) {
  // An invalid time leaves the Modified column empty.
  if (!t.valid()) return {};
  // Hours 0 and 12 show as 12. For example, hour 14, minute 5 gives "2:05 PM". The year is shown
  // as its last two digits, zero-padded.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return QStringLiteral("%1/%2/%3 %4:%5 %6")
      .arg(t.month)
      .arg(t.day)
      .arg(t.year % 100, 2, 10, QLatin1Char('0'))
      .arg(hour12)
      .arg(t.minute, 2, 10, QLatin1Char('0'))
      .arg(t.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QToolButton* ToolButton(QWidget* parent, pictures::Small picture, const char* name, int x,
                        const char* tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(QIcon(pictures::SmallPicture(picture)));
  b->setIconSize(QSize(16, 16));
  b->setAutoRaise(true);
  b->setToolTip(QString::fromLatin1(tip));
  // NoFocus keeps the tool buttons out of the tab order. All of them sit on the same row at y = 8.
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(x, 8, 23, 22);
  return b;
}

}  // namespace

FileDialogWindow::FileDialogWindow(const std::string& title, const std::string& filter,
                                   const FileSystem* files, std::string folder)
    : FrameWindow(Q(title.empty() ? std::string("Open") : title), true, false, CloseOnly(true)),
      files_(files) {
  setObjectName(QStringLiteral("FileDialog"));
  setWindowModality(Qt::ApplicationModal);
  // Filter pairs: label|patterns|label|patterns.
  QStringList parts = Q(filter).split(QLatin1Char('|'));
  // Filter parts are taken in label/pattern pairs, and an odd last part is dropped. For example,
  // "Text (*.txt)|*.txt|All|*.*" gives two filters. An empty filter gives no pair, so the default
  // below applies and filters_ is never empty.
  for (int i = 0; i + 1 < parts.size(); i += 2) filters_.emplace_back(S(parts[i]), S(parts[i + 1]));
  if (filters_.empty()) filters_.emplace_back("All Files (*.*)", "*.*");

  QWidget* c = client();
  const QFont font = look::DialogFont();
  // Every widget below is placed at fixed pixel positions within this fixed outer size.
  SetOuterSize(426, 266);
  std::vector<QLabel*> labels;
  // Labels are pushed in creation order. The buddy lines below rely on that order: 0 is "Look in",
  // 1 is "File name", 2 is "Files of type".
  auto label = [&](const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromLatin1(text), c);
    l->setFont(font);
    l->setGeometry(x, y, w, 16);
    labels.push_back(l);
  };
  label("Look &in:", 8, 12, 50);
  lookIn_ = new QComboBox(c);
  lookIn_->setObjectName(QStringLiteral("LookIn"));
  lookIn_->setFont(font);
  lookIn_->setIconSize(QSize(16, 16));
  lookIn_->setItemDelegate(new IndentedItems(lookIn_));
  lookIn_->setGeometry(60, 8, 182, 22);
  up_ = ToolButton(c, pictures::Small::UpOneLevel, "UpOneLevel", 250, "Up One Level");
  newFolder_ = ToolButton(c, pictures::Small::NewFolder, "NewFolder", 274, "Create New Folder");
  newFolder_->setEnabled(false);  // the dialog only opens files: nothing is made on the drives
  listButton_ = ToolButton(c, pictures::Small::List, "List", 306, "List");
  detailsButton_ = ToolButton(c, pictures::Small::Details, "Details", 330, "Details");
  listButton_->setCheckable(true);
  detailsButton_->setCheckable(true);
  // The list view is the one shown at first.
  listButton_->setChecked(true);

  list_ = new QListWidget(c);
  list_->setObjectName(QStringLiteral("Files"));
  list_->setFont(font);
  list_->setFrameShape(QFrame::WinPanel);
  list_->setFrameShadow(QFrame::Sunken);
  list_->setViewMode(QListView::ListMode);
  list_->setFlow(QListView::TopToBottom);  // in columns, top to bottom, as the list view does
  list_->setWrapping(true);
  list_->setResizeMode(QListView::Adjust);
  list_->setIconSize(QSize(16, 16));
  list_->setSpacing(1);
  list_->setGeometry(8, 36, 404, 134);
  details_ = new QTreeWidget(c);
  details_->setObjectName(QStringLiteral("Details"));
  details_->setFont(font);
  details_->setFrameShape(QFrame::WinPanel);
  details_->setFrameShadow(QFrame::Sunken);
  details_->setRootIsDecorated(false);
  details_->setIconSize(QSize(16, 16));
  details_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"),
                             QStringLiteral("Modified")});
  details_->setColumnWidth(0, 150);
  details_->setColumnWidth(1, 60);
  details_->setColumnWidth(2, 80);
  // The details view takes the list's exact place. ShowDetails keeps only one of the two visible.
  details_->setGeometry(list_->geometry());
  details_->hide();

  label("File &name:", 8, 183, 76);
  name_ = new QLineEdit(c);
  name_->setObjectName(QStringLiteral("FileName"));
  name_->setFont(font);
  name_->setGeometry(88, 180, 234, 21);
  label("Files of &type:", 8, 210, 76);
  types_ = new QComboBox(c);
  types_->setObjectName(QStringLiteral("Types"));
  types_->setFont(font);
  types_->setGeometry(88, 207, 234, 21);
  for (auto& [text, patterns] : filters_) types_->addItem(Q(text));
  open_ = new QPushButton(QStringLiteral("&Open"), c);
  open_->setObjectName(QStringLiteral("Open"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), c);
  cancel_->setObjectName(QStringLiteral("Cancel"));
  open_->setFont(font);
  cancel_->setFont(font);
  open_->setGeometry(337, 179, look::kBoxButtonWidth, look::kBoxButtonHeight);
  cancel_->setGeometry(337, 206, look::kBoxButtonWidth, look::kBoxButtonHeight);
  open_->setDefault(true);
  labels[0]->setBuddy(lookIn_);
  labels[1]->setBuddy(name_);
  labels[2]->setBuddy(types_);
  // Tab: File name, Files of type, Open, Cancel, Look in, the list.
  setTabOrder(name_, types_);
  setTabOrder(types_, open_);
  setTabOrder(open_, cancel_);
  setTabOrder(cancel_, lookIn_);
  setTabOrder(lookIn_, list_);
  setTabOrder(list_, details_);

  QObject::connect(open_, &QPushButton::clicked, [this] { Accept(); });
  QObject::connect(cancel_, &QPushButton::clicked, [this] {
    // Cancel ends Ask with the Cancelled answer.
    result_ = FileDialogAnswer{FileDialogAnswer::Cancelled, ""};
  });
  QObject::connect(list_, &QListWidget::itemClicked, [this](QListWidgetItem* item) {
    // A single click on a file copies its name into the field. A click on a folder leaves the
    // field alone.
    if (!item->data(kFolderRole).toBool()) name_->setText(item->text());
  });
  QObject::connect(list_, &QListWidget::itemActivated, [this](QListWidgetItem* item) {
    // Activation, such as a double click or Enter, opens a folder or picks a file at once.
    Enter(S(item->text()), item->data(kFolderRole).toBool());
  });
  QObject::connect(details_, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* item, int) {
    if (!item->data(0, kFolderRole).toBool()) name_->setText(item->text(0));
  });
  QObject::connect(details_, &QTreeWidget::itemActivated, [this](QTreeWidgetItem* item, int) {
    Enter(S(item->text(0)), item->data(0, kFolderRole).toBool());
  });
  QObject::connect(lookIn_, &QComboBox::activated, [this](int index) {
    // Each "Look in" entry carries its full path, so choosing one browses there.
    Browse(S(lookIn_->itemData(index, kPathRole).toString()));
  });
  // A new file type lists the same folder again through the new patterns.
  QObject::connect(types_, &QComboBox::activated, [this](int) { Browse(folder_); });
  QObject::connect(up_, &QToolButton::clicked, [this] { UpOneLevel(); });
  QObject::connect(listButton_, &QToolButton::clicked, [this] { ShowDetails(false); });
  QObject::connect(detailsButton_, &QToolButton::clicked, [this] { ShowDetails(true); });
  // The filter catches Backspace in either view; see eventFilter.
  list_->installEventFilter(this);
  details_->installEventFilter(this);
  canEscape = true;
  // The close box acts as Cancel.
  onClose = [this] { cancel_->click(); };
  // Browse normalises the starting folder and fills every list before the box is shown.
  Browse(folder);
  name_->setFocus();
  CenterOnScreen();
}

bool FileDialogWindow::eventFilter(QObject* watched, QEvent* event) {
  // Backspace in either view goes up one level and is consumed. All other events go on to
  // FrameWindow's filter.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    UpOneLevel();
    return true;
  }
  return FrameWindow::eventFilter(watched, event);
}

void FileDialogWindow::ShowDetails(bool details) {
  // The two toggles always show opposite states.
  listButton_->setChecked(!details);
  detailsButton_->setChecked(details);
  list_->setVisible(!details);
  details_->setVisible(details);
}

void FileDialogWindow::UpOneLevel() {
  // A root such as "C:\" is three characters. For example, "C:\DOCS\OLD" goes up to "C:\DOCS", and
  // "C:\DOCS" cuts to "C:", which becomes "C:\" again.
  if (folder_.size() <= 3) return;  // a drive's root has no parent here
  std::string up = folder_.substr(0, folder_.rfind('\\'));
  if (up.size() == 2) up += '\\';
  Browse(up);
}

void FileDialogWindow::Enter(const std::string& name, bool folder) {
  if (folder) {
    Browse(Joined(folder_, name));
    return;
  }
  name_->setText(Q(name));
  // Accept may browse into the entry instead of answering, if the name turns out to be a folder.
  Accept();
}

std::vector<std::string> FileDialogWindow::Patterns() const {
  std::vector<std::string> patterns;
  // currentIndex is −1 for an empty combo box, so this falls back to 0. filters_ always has an
  // entry 0.
  int i = std::max(0, types_->currentIndex());
  // Patterns split on ';' and are trimmed, with empty ones dropped. For example, "*.txt; *.doc;"
  // gives "*.txt" and "*.doc".
  QStringList parts = Q(filters_[static_cast<size_t>(i)].second).split(QLatin1Char(';'));
  for (const auto& part : parts)
    if (!part.trimmed().isEmpty()) patterns.push_back(S(part.trimmed()));
  return patterns;
}

void FileDialogWindow::Browse(const std::string& folder) {
  folder_ = folder;
  // "c:" becomes "C:\". The drive letter is upper-cased so it compares with the 'A'–'Z' loop
  // below.
  if (folder_.size() == 2 && folder_[1] == ':') folder_ += '\\';
  if (!folder_.empty())
    folder_[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(folder_[0])));
  // "Look in": every drive, and under the one shown the folders down to this one.
  lookIn_->clear();
  // Each existing drive is added at level 0. Under the drive of folder_, each path part is added
  // at the next level, with its cumulative path as data. For example, "C:\DOCS\OLD" adds "DOCS"
  // (C:\DOCS) at level 1 and "OLD" (C:\DOCS\OLD) at level 2, and the deepest entry becomes
  // current.
  int current = 0;
  if (files_) {
    for (char d = 'A'; d <= 'Z'; ++d) {
      if (!files_->DriveExists(d)) continue;
      const std::string root = std::string(1, d) + ":\\";
      lookIn_->addItem(QIcon(pictures::SmallPicture(d < 'C' ? pictures::Small::Floppy
                                                            : pictures::Small::HardDrive)),
                       DriveName(d), Q(root));
      lookIn_->setItemData(lookIn_->count() - 1, 0, kLevelRole);
      if (folder_[0] != d) continue;
      current = lookIn_->count() - 1;
      // Position 3 skips the "C:\" root.
      size_t at = 3;
      int level = 1;
      while (at < folder_.size()) {
        size_t next = folder_.find('\\', at);
        if (next == std::string::npos) next = folder_.size();
        lookIn_->addItem(QIcon(pictures::SmallPicture(pictures::Small::Folder)),
                         Q(folder_.substr(at, next - at)), Q(folder_.substr(0, next)));
        lookIn_->setItemData(lookIn_->count() - 1, level++, kLevelRole);
        current = lookIn_->count() - 1;
        at = next + 1;
      }
    }
  }
  // If the folder's drive is not listed, current stays 0 and the first entry is selected.
  lookIn_->setCurrentIndex(current);
  // Up One Level is disabled at a root, matching the check in UpOneLevel.
  up_->setEnabled(folder_.size() > 3);
  list_->clear();
  details_->clear();
  // Without a FileSystem, both views stay empty.
  if (!files_) return;
  // kAttrDirectory asks for folders along with files. A failed Find leaves both views empty.
  auto found = files_->Find(Joined(folder_, "*.*"), kAttrDirectory);
  if (!found) return;
  const auto patterns = Patterns();
  const QPixmap folderPicture = pictures::SmallPicture(pictures::Small::Folder);
  const QPixmap filePicture = pictures::SmallPicture(pictures::Small::File);
  // Folders first, then the files the chosen type lets through, each by name.
  std::vector<FileInfo> shown;
  for (const auto& info : *found) {
    if (info.name == "." || info.name == "..") continue;
    // Folders are always shown. A file needs at least one pattern of the chosen type to match.
    if (!info.isDirectory() &&
        std::none_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return MatchesWildcard(p, info.name); }))
      continue;
    shown.push_back(info);
  }
  // Folders come before files, each group ordered by name ignoring case. The sort is stable, so
  // names that differ only in case keep Find's order.
  std::stable_sort(shown.begin(), shown.end(), [](const FileInfo& a, const FileInfo& b) {
    if (a.isDirectory() != b.isDirectory()) return a.isDirectory();
    return Q(a.name).compare(Q(b.name), Qt::CaseInsensitive) < 0;
  });
  for (const auto& info : shown) {
    const bool isFolder = info.isDirectory();
    // Both views get the same entries, so switching views needs no new listing.
    auto* item =
        new QListWidgetItem(QIcon(isFolder ? folderPicture : filePicture), Q(info.name), list_);
    item->setData(kFolderRole, isFolder);
    auto* row =
        new QTreeWidgetItem(details_, {Q(info.name), isFolder ? QString() : SizeText(info.size),
                                       TypeText(info), ModifiedText(info.modified)});
    row->setIcon(0, QIcon(isFolder ? folderPicture : filePicture));
    row->setData(0, kFolderRole, isFolder);
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

void FileDialogWindow::Accept() {
  // An empty or all-blank name does nothing, and the box stays open.
  std::string name = S(name_->text().trimmed());
  if (name.empty()) return;
  std::string path = name;
  // A name with a drive letter, such as "D:\x.txt", is taken whole. Any other name is joined to
  // folder_.
  const bool whole = name.size() > 1 && name[1] == ':';
  if (!whole) path = Joined(folder_, name);
  if (files_) {
    // Stat only detects folders: typing a folder's name browses into it and clears the field
    // instead of answering.
    if (auto info = files_->Stat(path); info && info->isDirectory()) {
      Browse(path);
      name_->clear();
      return;
    }
  }
  result_ = FileDialogAnswer{FileDialogAnswer::Chosen, path};
}

FileDialogAnswer FileDialogWindow::Ask() {
  // Clearing result_ makes a repeated Ask wait for a fresh answer.
  result_.reset();
  RunUntil(*this, [this] { return result_.has_value(); });
  return *result_;
}

}  // namespace keepora::platform
