// A program's window on the screen, drawn from its model (Window): the frame and caption bar,
// every control at its place in twips, with its text, looks, value and visibility. The user's
// actions come back as the event lines of the script backend ("click Command1", "check Check1",
// "close"), applied to the model by the caller.
#pragma once

#include <QRadioButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"
#include "platform/ui/window/Frame.h"

namespace keepora::platform {

class FormView {
 public:
  using EventSink = std::function<void(const std::string& line)>;
  FormView(const Window& window, EventSink sink);
  ~FormView();

  // Brings the widgets in line with the model: new controls, texts, values, places, visibility.
  // The window itself is shown or hidden as the model says.
  void Sync(const Window& window);

  FrameWindow& frame() { return *frame_; }
  // The widget of a control (nullptr for an unknown name).
  QWidget* Widget(const std::string& controlName) const;
  // A control's place in pixels within the client area (controls in a frame included).
  QRect PlaceInClient(const std::string& controlName) const;

 private:
  QWidget* Make(const Control& control);
  QWidget* ParentFor(const Control& control) const;
  // The visible, enabled option buttons in the same container as option, in the window's order.
  std::vector<QRadioButton*> GroupOf(QWidget* option) const;
  void MoveInGroup(QWidget* from, int step);
  void ArrangeKeyboard(const Window& window);
  void FocusFirst();

  std::unique_ptr<FrameWindow> frame_;
  EventSink sink_;
  std::map<std::string, QWidget*> widgets_;
  std::vector<std::string> order_;  // the controls in the window's order
  bool shownOnce_ = false;
};

// The outer size of a window in pixels: its size in twips, grown where a control would be cut
// off; what its controls need when it has no size.
QSize OuterPixels(const Window& window, const FrameWindow& frame);
// Whether a window has a caption bar: every window but one with neither caption nor control box.
bool HasCaptionBar(const Window& window);

}  // namespace keepora::platform
