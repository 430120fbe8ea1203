#include "platform/ui/window/Frame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace keepora::platform {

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
    look::DrawCaption(p, CaptionRect(), title_, programIcon_, buttons_, /*active=*/true);
}

void FrameWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (captionBar_ && buttons_.close && look::CloseButtonRect(CaptionRect()).contains(at)) {
    if (onClose) onClose();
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
  if (canEscape && onClose) onClose();
}

void FrameWindow::closeEvent(QCloseEvent* event) {
  // Closing from outside (a window manager's close) is the close button, when there is one.
  event->ignore();
  if (buttons_.close && onClose) onClose();
}

}  // namespace keepora::platform
