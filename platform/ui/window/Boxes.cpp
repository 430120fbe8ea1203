#include "platform/ui/window/Boxes.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/ui/ScriptUi.h"
#include "platform/ui/window/Look.h"
#include "platform/ui/window/Pictures.h"

namespace keepora::platform {

namespace {

QString Q(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), text.size());
}
std::string S(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

// A carriage return breaks the line.
QString Lines(const std::string& text) {
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

class IconWidget : public QWidget {
 public:
  IconWidget(QWidget* parent, Icon icon) : QWidget(parent), icon_(icon) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    pictures::DrawBoxIcon(p, rect(), icon_);
  }

 private:
  Icon icon_;
};

bool HasCancel(Buttons b) {
  return b == Buttons::OKCancel || b == Buttons::YesNoCancel || b == Buttons::RetryCancel;
}

look::CaptionButtons CloseOnly(bool close) {
  look::CaptionButtons buttons;
  buttons.close = close;
  return buttons;
}

// Waits, yielding to the window system, until done() is true.
template <typename Done>
void RunUntil(QDialog& dialog, Done done) {
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  while (!done()) QEventLoop().processEvents(QEventLoop::WaitForMoreEvents);
  dialog.hide();
}

constexpr int kMargin = 11;
constexpr int kMaxTextWidth = 400;

}  // namespace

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
  QRect textRect = fm.boundingRect(QRect(0, 0, kMaxTextWidth, 100000),
                                   Qt::TextWordWrap | Qt::AlignLeft | Qt::TextExpandTabs, shown);
  const bool hasIcon = icon != Icon::None;
  const int textLeft = hasIcon ? kMargin + 32 + 12 : kMargin + 7;
  int contentHeight = std::max(textRect.height(), hasIcon ? 32 : 0);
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
  const int rowWidth = n * look::kBoxButtonWidth + (n - 1) * look::kBoxButtonGap;
  int clientWidth = std::max({textLeft + textRect.width() + kMargin + 7, rowWidth + 2 * kMargin,
                              look::BoldAdvance(look::DialogFont(8, true), Q(caption)) + 30 +
                                  look::kCaptionButtonWidth - 2 * look::kBorder});
  const int buttonsTop = kMargin +
                         (hasIcon ? std::max(contentHeight, textTop - kMargin + textRect.height())
                                  : textRect.height() + 4) +
                         15;
  const int clientHeight = buttonsTop + look::kBoxButtonHeight + kMargin;
  int x = (clientWidth - rowWidth) / 2;
  for (Answer a : answers) {
    auto* b = new QPushButton(QString::fromLatin1(AnswerText(a)), c);
    b->setObjectName(QString::fromLatin1(AnswerName(a).data(), AnswerName(a).size()));
    b->setFont(font);
    b->setGeometry(x, buttonsTop, look::kBoxButtonWidth, look::kBoxButtonHeight);
    b->setAutoDefault(true);
    QObject::connect(b, &QPushButton::clicked, [this, a] { answer_ = a; });
    buttons_.emplace_back(a, b);
    x += look::kBoxButtonWidth + look::kBoxButtonGap;
  }
  // The first button is the default.
  if (!buttons_.empty()) {
    buttons_.front().second->setDefault(true);
    buttons_.front().second->setFocus();
  }
  const QSize outer = OuterFor(QSize(clientWidth, clientHeight));
  SetOuterSize(outer.width(), outer.height());
  const std::optional<Answer> way =
      buttons == Buttons::OK ? std::optional(Answer::OK)
                             : (HasCancel(buttons) ? std::optional(Answer::Cancel) : std::nullopt);
  canEscape = way.has_value();
  onClose = [this, way] {
    if (way) answer_ = *way;
  };
  CenterOnScreen();
}

QPushButton* MessageBoxWindow::ButtonFor(Answer answer) const {
  for (auto& [a, b] : buttons_)
    if (a == answer) return b;
  return nullptr;
}

Answer MessageBoxWindow::Ask() {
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
  const QSize inner(look::Px(4755) - 2 * look::kBorder,
                    look::Px(2370) - 2 * look::kBorder - look::kCaptionHeight);
  auto* label = new QLabel(c);
  label->setObjectName(QStringLiteral("Prompt"));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setText(Lines(prompt));
  label->setGeometry(8, 8, inner.width() - 8 - look::kBoxButtonWidth - 16, inner.height() - 50);
  ok_ = new QPushButton(QStringLiteral("OK"), c);
  ok_->setObjectName(QStringLiteral("OK"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), c);
  cancel_->setObjectName(QStringLiteral("Cancel"));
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
  edit_->selectAll();
  edit_->setGeometry(8, inner.height() - 8 - 20, inner.width() - 16, 20);
  edit_->setFocus();
  QObject::connect(ok_, &QPushButton::clicked, [this] {
    result_ = S(edit_->text());
    answered_ = true;
  });
  QObject::connect(cancel_, &QPushButton::clicked, [this] {
    result_.reset();
    answered_ = true;
  });
  QObject::connect(edit_, &QLineEdit::returnPressed, ok_, &QPushButton::click);
  canEscape = true;
  onClose = [this] { cancel_->click(); };
  CenterOnScreen();
}

std::optional<std::string> InputBoxWindow::Ask() {
  answered_ = false;
  RunUntil(*this, [this] { return answered_; });
  return result_;
}

FileDialogWindow::FileDialogWindow(const std::string& title, const std::string& filter,
                                   const FileSystem* files, std::string folder)
    : FrameWindow(Q(title.empty() ? std::string("Open") : title), true, false, CloseOnly(true)),
      files_(files) {
  setObjectName(QStringLiteral("FileDialog"));
  setWindowModality(Qt::ApplicationModal);
  // Filter pairs: label|patterns|label|patterns.
  QStringList parts = Q(filter).split(QLatin1Char('|'));
  for (int i = 0; i + 1 < parts.size(); i += 2) filters_.emplace_back(S(parts[i]), S(parts[i + 1]));
  if (filters_.empty()) filters_.emplace_back("All Files (*.*)", "*.*");

  QWidget* c = client();
  const QFont font = look::DialogFont();
  const QSize outer(426, 266);
  SetOuterSize(outer.width(), outer.height());
  std::vector<QLabel*> labels;
  auto label = [&](const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromLatin1(text), c);
    l->setFont(font);
    l->setGeometry(x, y, w, 16);
    labels.push_back(l);
  };
  label("Look &in:", 8, 11, 60);
  lookIn_ = new QComboBox(c);
  lookIn_->setObjectName(QStringLiteral("LookIn"));
  lookIn_->setFont(font);
  lookIn_->setGeometry(72, 8, 240, 21);
  list_ = new QListWidget(c);
  list_->setObjectName(QStringLiteral("Files"));
  list_->setFont(font);
  list_->setFrameShape(QFrame::WinPanel);
  list_->setFrameShadow(QFrame::Sunken);
  list_->setGeometry(8, 36, 404, 130);
  label("File &name:", 8, 178, 80);
  name_ = new QLineEdit(c);
  name_->setObjectName(QStringLiteral("FileName"));
  name_->setFont(font);
  name_->setGeometry(92, 175, 230, 21);
  label("Files of &type:", 8, 205, 80);
  types_ = new QComboBox(c);
  types_->setObjectName(QStringLiteral("Types"));
  types_->setFont(font);
  types_->setGeometry(92, 202, 230, 21);
  for (auto& [text, patterns] : filters_) types_->addItem(Q(text));
  open_ = new QPushButton(QStringLiteral("&Open"), c);
  open_->setObjectName(QStringLiteral("Open"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), c);
  cancel_->setObjectName(QStringLiteral("Cancel"));
  open_->setFont(font);
  cancel_->setFont(font);
  open_->setGeometry(336, 174, look::kBoxButtonWidth, look::kBoxButtonHeight);
  cancel_->setGeometry(336, 201, look::kBoxButtonWidth, look::kBoxButtonHeight);
  open_->setDefault(true);
  labels[0]->setBuddy(lookIn_);
  labels[1]->setBuddy(name_);
  labels[2]->setBuddy(types_);

  QObject::connect(open_, &QPushButton::clicked, [this] { Accept(); });
  QObject::connect(cancel_, &QPushButton::clicked, [this] {
    result_ = FileDialogAnswer{FileDialogAnswer::Cancelled, ""};
  });
  QObject::connect(name_, &QLineEdit::returnPressed, open_, &QPushButton::click);
  QObject::connect(list_, &QListWidget::itemClicked, [this](QListWidgetItem* item) {
    if (!item->data(Qt::UserRole).toBool()) name_->setText(item->text());
  });
  QObject::connect(list_, &QListWidget::itemDoubleClicked, [this](QListWidgetItem* item) {
    if (item->data(Qt::UserRole).toBool()) {
      std::string name = S(item->text());
      if (name == "..") {
        std::string up = folder_;
        if (up.size() > 3) up = up.substr(0, up.rfind('\\'));
        if (up.size() == 2) up += '\\';
        Browse(up);
      } else {
        Browse((folder_.back() == '\\' ? folder_ : folder_ + "\\") + name);
      }
    } else {
      name_->setText(item->text());
      Accept();
    }
  });
  QObject::connect(lookIn_, &QComboBox::activated,
                   [this](int index) { Browse(S(lookIn_->itemText(index))); });
  QObject::connect(types_, &QComboBox::activated, [this](int) { Browse(folder_); });
  canEscape = true;
  onClose = [this] { cancel_->click(); };
  Browse(folder);
  CenterOnScreen();
}

std::vector<std::string> FileDialogWindow::Patterns() const {
  std::vector<std::string> patterns;
  int i = std::max(0, types_->currentIndex());
  QStringList parts = Q(filters_[static_cast<size_t>(i)].second).split(QLatin1Char(';'));
  for (const auto& part : parts)
    if (!part.trimmed().isEmpty()) patterns.push_back(S(part.trimmed()));
  return patterns;
}

void FileDialogWindow::Browse(const std::string& folder) {
  folder_ = folder;
  if (folder_.size() == 2 && folder_[1] == ':') folder_ += '\\';
  // The drives and the folders on the way to this one.
  lookIn_->clear();
  if (files_) {
    for (char d = 'A'; d <= 'Z'; ++d)
      if (files_->DriveExists(d)) {
        std::string root = std::string(1, d) + ":\\";
        lookIn_->addItem(Q(root));
        if (std::toupper(static_cast<unsigned char>(folder_[0])) == d && folder_.size() > 3) {
          size_t at = 3;
          while (at <= folder_.size()) {
            size_t next = folder_.find('\\', at);
            if (next == std::string::npos) next = folder_.size();
            lookIn_->addItem(Q(folder_.substr(0, next)));
            at = next + 1;
          }
        }
      }
  }
  lookIn_->setCurrentIndex(std::max(0, lookIn_->findText(Q(folder_))));
  list_->clear();
  if (!files_) return;
  const std::string base = folder_.back() == '\\' ? folder_ : folder_ + "\\";
  if (folder_.size() > 3) {
    auto* up = new QListWidgetItem(QStringLiteral(".."), list_);
    up->setData(Qt::UserRole, true);
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  }
  auto found = files_->Find(base + "*.*", kAttrDirectory);
  if (!found) return;
  const auto patterns = Patterns();
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& info : *found) {
      if (info.isDirectory() != (pass == 0)) continue;
      if (!info.isDirectory() &&
          std::none_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return MatchesWildcard(p, info.name); }))
        continue;
      auto* item = new QListWidgetItem(Q(info.name), list_);
      item->setData(Qt::UserRole, info.isDirectory());
      item->setIcon(
          style()->standardIcon(info.isDirectory() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    }
}

void FileDialogWindow::Accept() {
  std::string name = S(name_->text().trimmed());
  if (name.empty()) return;
  std::string path = name;
  const bool whole = name.size() > 1 && name[1] == ':';
  if (!whole) path = (folder_.back() == '\\' ? folder_ : folder_ + "\\") + name;
  if (files_) {
    if (auto info = files_->Stat(path); info && info->isDirectory()) {
      Browse(path);
      name_->clear();
      return;
    }
  }
  result_ = FileDialogAnswer{FileDialogAnswer::Chosen, path};
}

FileDialogAnswer FileDialogWindow::Ask() {
  result_.reset();
  RunUntil(*this, [this] { return result_.has_value(); });
  return *result_;
}

}  // namespace keepora::platform
