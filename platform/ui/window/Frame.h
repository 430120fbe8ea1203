// A top-level window in the Windows 9x manner without help from a window manager: the frame,
// the caption bar and its buttons are drawn here, and the caption bar moves the window.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>

#include "platform/ui/window/Look.h"

namespace keepora::platform {

class FrameWindow : public QDialog {
 public:
  // outer: the whole window in pixels, frame and caption bar included. No caption bar when
  // captionBar is false (a form with neither caption nor control box).
  FrameWindow(const QString& title, bool captionBar, bool programIcon,
              look::CaptionButtons buttons);

  QWidget* client() const { return client_; }
  // Sets the outer size; the client area is what the frame and caption bar leave.
  void SetOuterSize(int width, int height);
  // The outer size that gives a client area of this size.
  QSize OuterFor(QSize clientSize) const;
  void SetTitle(const QString& title);
  void CenterOnScreen();

  // The close button of the caption bar, and the Escape key when canEscape is set.
  std::function<void()> onClose;
  bool canEscape = false;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QRect CaptionRect() const;
  QString title_;
  bool captionBar_;
  bool programIcon_;
  look::CaptionButtons buttons_;
  QWidget* client_;
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace keepora::platform
