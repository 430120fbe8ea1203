#include "platform/ui/window/Frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace keepora::platform {

namespace {

std::vector<FrameWindow*>& Frames() {
  static std::vector<FrameWindow*> frames;
  return frames;
}

FrameWindow* FrameOf(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  QWidget* top = widget->window();
  for (FrameWindow* frame : Frames())
    if (frame == top) return frame;
  return nullptr;
}

// In a window whose focus is on a button, a letter alone presses the button it underlines (as
// Alt with the letter does anywhere in the window).
bool PressAccessKey(QObject* object, const QString& letter) {
  auto* focus = qobject_cast<QAbstractButton*>(object);
  if (!focus || letter.size() != 1 || !letter[0].isLetterOrNumber()) return false;
  FrameWindow* frame = FrameOf(object);
  if (!frame || frame->focusWidget() != focus) return false;
  const QString mark = QLatin1Char('&') + letter.toLower();
  for (QAbstractButton* button : frame->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || !button->isEnabled()) continue;
    QString text = button->text().toLower();
    text.remove(QStringLiteral("&&"));
    if (!text.contains(mark)) continue;
    button->setFocus(Qt::ShortcutFocusReason);
    button->click();
    return true;
  }
  return false;
}

// Seen before any widget: what a window manager would otherwise do. A press brings its window
// to the front with the keyboard; Alt+Space opens the window menu rather than pressing the
// focused button; Alt+F4 is the close button. Windows covered by a box never get here: the
// window system holds their input back while the box is open.
class WindowKeeper : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) {
      // A window covered by a box or a modal form that is given the keyboard (a window manager's
      // click) hands it to the box, as Windows does with a disabled owner.
      FrameWindow* frame = FrameOf(object);
      QWidget* modal = QApplication::activeModalWidget();
      if (frame && modal && modal != frame && object == frame) {
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, [target] {
          if (target && target->isVisible()) {
            target->raise();
            target->activateWindow();
          }
        });
      }
    } else if (event->type() == QEvent::MouseButtonPress) {
      if (FrameWindow* frame = FrameOf(object); frame && !frame->isActiveWindow()) {
        frame->raise();
        frame->activateWindow();
        FrameWindow::Restack();
      }
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool altOnly = key->modifiers() == Qt::AltModifier;
      if (altOnly && (key->key() == Qt::Key_Space || key->key() == Qt::Key_F4)) {
        FrameWindow* frame = FrameOf(object);
        if (!frame) return false;
        if (event->type() == QEvent::ShortcutOverride) {
          event->accept();  // the key is the window's, not a shortcut's
          return true;
        }
        if (key->key() == Qt::Key_Space) {
          frame->ShowWindowMenu();
        } else {
          frame->close();
        }
        return true;
      }
      if (key->key() == Qt::Key_Space && key->modifiers() != Qt::NoModifier &&
          event->type() == QEvent::KeyPress && qobject_cast<QAbstractButton*>(object) &&
          FrameOf(object)) {
        return true;  // only a plain Space presses a button (a text box still takes it)
      }
      if (event->type() == QEvent::KeyPress && key->modifiers() == Qt::NoModifier &&
          PressAccessKey(object, key->text()))
        return true;
    }
    return false;
  }
};

void InstallKeeper() {
  static WindowKeeper* keeper = nullptr;
  if (keeper || !QCoreApplication::instance()) return;
  keeper = new WindowKeeper;
  QCoreApplication::instance()->installEventFilter(keeper);
}

}  // namespace

FrameWindow::FrameWindow(const QString& title, bool captionBar, bool programIcon,
                         look::CaptionButtons buttons)
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint),
      title_(title),
      captionBar_(captionBar),
      programIcon_(programIcon),
      buttons_(buttons),
      client_(new QWidget(this)) {
  setWindowTitle(title);
  setAutoFillBackground(true);
  client_->setAutoFillBackground(true);
  setSizeGripEnabled(false);
  Frames().push_back(this);
  InstallKeeper();
}

FrameWindow::~FrameWindow() {
  auto& frames = Frames();
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
}

void FrameWindow::SetCloseEnabled(bool enabled) {
  buttons_.closeEnabled = enabled;
  update();
}

void FrameWindow::SetStayOnTop(bool stayOnTop) {
  if (stayOnTop == stayOnTop_) return;
  stayOnTop_ = stayOnTop;
  // A window manager keeps it on top by the hint (setting it hides the window, which is shown
  // again as it was); without one, Restack does.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);
  if (shown) show();
  Restack();
}

void FrameWindow::Restack() {
  for (FrameWindow* frame : Frames())
    if (frame->isVisible() && frame->stayOnTop_ && !frame->isModal()) frame->raise();
  for (FrameWindow* frame : Frames())
    if (frame->isVisible() && frame->isModal()) frame->raise();
}

bool FrameWindow::CaptionActive() const {
  return drawnActive || isActiveWindow();
}

void FrameWindow::ShowWindowMenu() {
  if (!captionBar_ || !buttons_.close) return;  // no control box: no window menu
  QMenu menu(this);
  menu.setFont(look::DialogFont());
  menu.addAction(QStringLiteral("&Restore"))->setEnabled(false);
  menu.addAction(QStringLiteral("&Move"))->setEnabled(false);
  menu.addAction(QStringLiteral("&Size"))->setEnabled(false);
  QAction* minimise = menu.addAction(QStringLiteral("Mi&nimize"));
  minimise->setEnabled(buttons_.minimise);
  menu.addAction(QStringLiteral("Ma&ximize"))->setEnabled(false);
  menu.addSeparator();
  QAction* close = menu.addAction(QStringLiteral("&Close\tAlt+F4"));
  close->setEnabled(buttons_.close && buttons_.closeEnabled);
  QFont bold = menu.font();
  bold.setBold(true);
  close->setFont(bold);
  QPointer<FrameWindow> self(this);
  QAction* chosen =
      menu.exec(mapToGlobal(QPoint(look::kBorder, look::kBorder + look::kCaptionHeight)));
  if (!self) return;
  if (chosen == minimise) showMinimized();
  if (chosen == close && onClose) onClose();
}

void FrameWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) update();
  QDialog::changeEvent(event);
}

void FrameWindow::ActivateFront() {
  if (QApplication::activeWindow()) return;
  // A box first, then the window shown last.
  FrameWindow* front = nullptr;
  for (FrameWindow* frame : Frames())
    if (frame->isVisible() && (!front || frame->isModal() || !front->isModal())) front = frame;
  if (front) {
    front->raise();
    front->activateWindow();
  }
}

void FrameWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Without a window manager nobody else hands the keyboard on.
  if (!event->spontaneous()) QTimer::singleShot(50, [] { ActivateFront(); });
}

void FrameWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  auto& frames = Frames();  // kept in the order they were shown
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
  frames.push_back(this);
  // After the window system has put the window up: those that stay on top go above it again.
  QTimer::singleShot(0, [] { Restack(); });
}

QRect FrameWindow::CaptionRect() const {
  if (!captionBar_) return {};
  return QRect(look::kBorder, look::kBorder, width() - 2 * look::kBorder, look::kCaptionHeight);
}

QSize FrameWindow::OuterFor(QSize clientSize) const {
  return QSize(clientSize.width() + 2 * look::kBorder,
               clientSize.height() + 2 * look::kBorder + (captionBar_ ? look::kCaptionHeight : 0));
}

void FrameWindow::SetOuterSize(int width, int height) {
  setFixedSize(width, height);
  resizeEvent(nullptr);  // a hidden window gets no resize event until it is shown
}

void FrameWindow::SetTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  setWindowTitle(title);
  update();
}

void FrameWindow::CenterOnScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void FrameWindow::resizeEvent(QResizeEvent*) {
  const int top = look::kBorder + (captionBar_ ? look::kCaptionHeight : 0);
  client_->setGeometry(look::kBorder, top, std::max(0, width() - 2 * look::kBorder),
                       std::max(0, height() - top - look::kBorder));
}

void FrameWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), look::kFace);
  look::DrawRaised(p, rect());
  if (captionBar_)
    look::DrawCaption(p, CaptionRect(), title_, programIcon_, buttons_, CaptionActive());
}

void FrameWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (captionBar_ && buttons_.close && look::CloseButtonRect(CaptionRect()).contains(at)) {
    if (buttons_.closeEnabled && onClose) onClose();
    return;
  }
  if (captionBar_ && CaptionRect().contains(at) && event->button() == Qt::LeftButton) {
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
}

void FrameWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void FrameWindow::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
}

void FrameWindow::reject() {
  // Escape: only where the window has a way out; never hidden behind the program's back.
  if (onEscape)
    onEscape();
  else if (canEscape && onClose)
    onClose();
}

void FrameWindow::closeEvent(QCloseEvent* event) {
  // Closing from outside (a window manager's close, Alt+F4) is the close button, when there is
  // one that can be pressed.
  event->ignore();
  if (buttons_.close && buttons_.closeEnabled && onClose) onClose();
}

}  // namespace keepora::platform
