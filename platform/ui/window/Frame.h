// A top-level window in the Windows 9x manner without help from a window manager: the frame,
// the caption bar and its buttons are drawn here, the caption bar moves the window, a click
// brings the window to the front and gives it the keyboard, Alt+Space opens its window menu, and
// windows that stay on top (and the box on the screen) are kept above the others.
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
  ~FrameWindow() override;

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
  // The Escape key, when set (a form's cancel button); else as above.
  std::function<void()> onEscape;
  // Greys the close button (a box that has no way out but its buttons).
  void SetCloseEnabled(bool enabled);
  // Keeps the window above the windows that do not stay on top.
  void SetStayOnTop(bool stayOnTop);
  bool stayOnTop() const { return stayOnTop_; }
  // Whether the caption is drawn as active (the window has the keyboard, or it is drawn for a
  // picture as the window in front).
  bool CaptionActive() const;
  bool drawnActive = false;
  // Puts the windows that stay on top, then the box on the screen, above the others.
  static void Restack();
  // Gives the keyboard to the window shown last (when the one that had it goes away).
  static void ActivateFront();
  // The window menu at the caption's icon (Alt+Space).
  void ShowWindowMenu();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QRect CaptionRect() const;
  QString title_;
  bool captionBar_;
  bool programIcon_;
  look::CaptionButtons buttons_;
  QWidget* client_;
  bool stayOnTop_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace keepora::platform
