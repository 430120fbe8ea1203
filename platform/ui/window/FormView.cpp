/*
 * Builds a form's Qt widgets from a Window model and keeps them matching it. Sync walks the
 * model's controls, creating any missing widget through Make, placing it under its container frame
 * or the frame window's client area, and copying its geometry, text, colors, value and visibility;
 * it then sizes the frame, sets the Tab order and the default and cancel buttons, and shows or
 * hides the window. Widgets do not change the model; each reports a user action as a text event
 * ("click name", "select name", "listclick name row", "type name text", "close") to the sink.
 * widgets_ maps control names to widgets, and order_ keeps their creation order, which sets the
 * Tab order, the order inside option groups and the first focus.
 */
#include "platform/ui/window/FormView.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "platform/ui/window/Look.h"
#include "platform/ui/window/Pictures.h"

namespace keepora::platform {

namespace {

// Model strings are taken in the local 8-bit encoding; TextBox edits go back through toLocal8Bit,
// so text makes the round trip in the same encoding.
QString Q(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), text.size());
}

// Unpacks 0xRRGGBB: 0x336699 gives red 0x33, green 0x66, blue 0x99. Callers pass only values of
// zero or more; a negative color means "none".
QColor Rgb(int rgb) {
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A font size of zero or less falls back to 8 points.
QFont FontOf(const Control& c) {
  return look::DialogFont(c.fontSize > 0 ? c.fontSize : 8, c.bold);
}

// A control with a zero or negative width or height is left out of the window's size and kept
// hidden by Sync.
bool HasPlace(const Control& c) {
  return c.width > 0 && c.height > 0;
}

QRect PixelsOf(const Control& c) {
  return QRect(look::Px(c.left), look::Px(c.top), look::Px(c.width), look::Px(c.height));
}

// A label: its own background (or the window's), an optional one-pixel black border, and its
// text word-wrapped within it.
class LabelWidget : public QWidget {
 public:
  explicit LabelWidget(QWidget* parent) : QWidget(parent) {}
  // Stores all that paintEvent needs, then asks for a repaint. A negative backColor leaves back_
  // invalid, so nothing is filled and the parent shows through; a negative foreColor gives black.
  void Set(const Control& c) {
    text_ = Q(c.text);
    fore_ = c.foreColor >= 0 ? Rgb(c.foreColor) : QColor(Qt::black);
    back_ = c.backColor >= 0 ? Rgb(c.backColor) : QColor();
    align_ = c.align == Control::Align::Center  ? Qt::AlignHCenter
             : c.align == Control::Align::Right ? Qt::AlignRight
                                                : Qt::AlignLeft;
    bordered_ = c.bordered;
    enabled_ = c.enabled;
    setFont(FontOf(c));
    update();
  }
  // CRLF is replaced before lone CR; in the other order "a\r\nb" would become "a\n\nb" and show a
  // blank line.
  QString Shown() const {
    QString shown = text_;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
  }
  bool bordered() const { return bordered_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (back_.isValid()) p.fillRect(rect(), back_);
    QRect inner = rect();
    // The border is one pixel wide; the text is inset two pixels at the sides and one at the top
    // and bottom to clear it.
    if (bordered_) {
      p.setPen(Qt::black);
      p.setBrush(Qt::NoBrush);
      p.drawRect(rect().adjusted(0, 0, -1, -1));
      inner = rect().adjusted(2, 1, -2, -1);
    }
    p.setFont(font());
    // A disabled label is drawn in look::kShadow whatever its own color.
    p.setPen(enabled_ ? fore_ : look::kShadow);
    // "&&" shows one ampersand; a single "&" marks an access key and is not shown.
    const int flags = align_ | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (font().bold())
      look::DrawBoldText(p, inner, flags, Shown());
    else
      p.drawText(inner, flags, Shown());
  }

 private:
  QString text_;
  QColor fore_, back_;
  Qt::Alignment align_ = Qt::AlignLeft;
  bool bordered_ = false, enabled_ = true;
};

// A picture box or image: its background and one of the project's drawings.
class PictureWidget : public QWidget {
 public:
  explicit PictureWidget(QWidget* parent) : QWidget(parent) {}
  // An empty picture name draws only the background and border.
  void Set(const Control& c) {
    name_ = Q(c.picture);
    back_ = c.backColor >= 0 ? Rgb(c.backColor) : QColor();
    bordered_ = c.bordered;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (back_.isValid()) p.fillRect(rect(), back_);
    QRect inner = rect();
    if (bordered_) {
      look::DrawSunken(p, rect());
      inner = rect().adjusted(2, 2, -2, -2);
    }
    if (name_.isEmpty()) return;
    // A small picture fills its place; a large box shows its drawing at the top left.
    QRect at = inner;
    // A "line:" drawing always fills its place. Any other drawing fills places of at most 48
    // pixels each way; a 100x60 inner area instead gets a 32x32 drawing 8 pixels in from its top
    // left.
    if (!name_.startsWith(QLatin1String("line:")) && (inner.width() > 48 || inner.height() > 48))
      at = QRect(inner.topLeft() + QPoint(8, 8), QSize(32, 32));
    pictures::DrawNamed(p, at, name_);
  }

 private:
  QString name_;
  QColor back_;
  bool bordered_ = false;
};

// A frame: an etched rectangle with its caption at the top left; it holds other controls.
class FrameWidget : public QWidget {
 public:
  explicit FrameWidget(QWidget* parent) : QWidget(parent) {}
  void Set(const Control& c) {
    text_ = Q(c.text);
    back_ = c.backColor >= 0 ? Rgb(c.backColor) : QColor();
    setFont(FontOf(c));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (back_.isValid()) p.fillRect(rect(), back_);
    // The etched rectangle starts half a text line down, so its top edge runs through the middle
    // of the caption.
    const int half = fontMetrics().height() / 2;
    look::DrawEtchedRect(p, rect().adjusted(0, half, 0, 0));
    if (!text_.isEmpty()) {
      // The caption box starts 7 pixels in and is 4 pixels wider than the text; filling it hides
      // the etched line behind the caption.
      QRect label(7, 0, fontMetrics().horizontalAdvance(text_) + 4, fontMetrics().height());
      p.fillRect(label, back_.isValid() ? back_ : look::kFace);
      p.setPen(Qt::black);
      p.drawText(label, Qt::AlignCenter | Qt::TextShowMnemonic, text_);
    }
  }

 private:
  QString text_;
  QColor back_;
};

// An option button: the arrow keys move to the next or previous option of its group and select
// it, as one group of options is one stop of the Tab key.
class OptionWidget : public QRadioButton {
 public:
  using Move = std::function<void(OptionWidget*, int step)>;
  OptionWidget(QWidget* parent, Move move) : QRadioButton(parent), move_(std::move(move)) {}

 protected:
  // The arrow keys are consumed here and never reach QRadioButton, so only the move callback
  // (FormView::MoveInGroup) handles them.
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Left:
        move_(this, -1);
        return;
      case Qt::Key_Down:
      case Qt::Key_Right:
        move_(this, 1);
        return;
      default:
        QRadioButton::keyPressEvent(event);
    }
  }
  // A click selects; only another option takes the selection away.
  void nextCheckState() override { setChecked(true); }

 private:
  Move move_;
};

// Three text roles and three background roles are set, so one color applies whether the widget
// paints as a window, a button or an edit field. A background fill is turned on only when a back
// color is given; a negative color leaves the palette's current role untouched.
void ApplyColors(QWidget* w, const Control& c) {
  QPalette pal = w->palette();
  if (c.foreColor >= 0) {
    pal.setColor(QPalette::WindowText, Rgb(c.foreColor));
    pal.setColor(QPalette::ButtonText, Rgb(c.foreColor));
    pal.setColor(QPalette::Text, Rgb(c.foreColor));
  }
  if (c.backColor >= 0) {
    pal.setColor(QPalette::Window, Rgb(c.backColor));
    pal.setColor(QPalette::Button, Rgb(c.backColor));
    pal.setColor(QPalette::Base, Rgb(c.backColor));
    w->setAutoFillBackground(true);
  }
  w->setPalette(pal);
}

}  // namespace

// A window has a caption bar when it has a control box or a non-empty caption.
bool HasCaptionBar(const Window& window) {
  return window.controlBox || !window.caption.empty();
}

// The needed client size starts at a 120x40 minimum and grows to cover each top-level placed
// control; controls inside a frame are covered by their frame. QRect::right() is left + width - 1,
// so the minimum alone gives 119 + 8 by 39 + 8, a client of 127x47.
QSize OuterPixels(const Window& window, const FrameWindow& frame) {
  // What the controls need: each one whole, with a small margin at the right and the bottom.
  QRect used(0, 0, 120, 40);
  for (const auto& c : window.controls)
    if (c.container.empty() && HasPlace(c)) used |= PixelsOf(c);
  const QSize needed = frame.OuterFor(QSize(used.right() + 8, used.bottom() + 8));
  if (window.width <= 0 || window.height <= 0) return needed;
  // The window's own size, grown where a control would otherwise be cut off by the caption bar
  // and frame that the size includes.
  return QSize(look::Px(window.width), look::Px(window.height)).expandedTo(needed);
}

// The minimise and maximise buttons exist only with a control box. Sync then creates the initial
// widgets.
FormView::FormView(const Window& window, EventSink sink) : sink_(std::move(sink)) {
  look::CaptionButtons buttons;
  buttons.close = window.controlBox;
  buttons.minimise = window.controlBox && window.minButton;
  buttons.maximise = window.controlBox && window.maxButton;
  frame_ = std::make_unique<FrameWindow>(Q(window.caption), HasCaptionBar(window),
                                         window.controlBox, buttons);
  frame_->setObjectName(Q(window.name));
  frame_->onClose = [this] { sink_("close"); };
  Sync(window);
}

FormView::~FormView() = default;

QWidget* FormView::Widget(const std::string& controlName) const {
  auto it = widgets_.find(controlName);
  return it == widgets_.end() ? nullptr : it->second;
}

// The widget's origin is mapped through any frames holding it into client coordinates; an unknown
// name gives an empty rectangle.
QRect FormView::PlaceInClient(const std::string& controlName) const {
  QWidget* w = Widget(controlName);
  if (!w) return {};
  return QRect(w->mapTo(frame_->client(), QPoint(0, 0)), w->size());
}

// A container name that does not name an existing widget falls back to the client area; Sync
// reparents the control once that container exists.
QWidget* FormView::ParentFor(const Control& control) const {
  if (!control.container.empty())
    if (QWidget* holder = Widget(control.container)) return holder;
  return frame_->client();
}

// Make is called only when no widget has this name, so order_ never holds a name twice. The name
// is captured by value in each handler, so events keep naming the control they came from.
QWidget* FormView::Make(const Control& c) {
  QWidget* parent = ParentFor(c);
  const std::string name = c.name;
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::Label:
      w = new LabelWidget(parent);
      break;
    case ControlKind::Picture:
      w = new PictureWidget(parent);
      break;
    case ControlKind::Frame:
      w = new FrameWidget(parent);
      break;
    case ControlKind::Button: {
      auto* b = new QPushButton(parent);
      // clicked also fires for programmatic click(), so Escape on a cancel button reports "click"
      // as well.
      QObject::connect(b, &QPushButton::clicked, [this, name] { sink_("click " + name); });
      w = b;
      break;
    }
    case ControlKind::CheckBox: {
      auto* b = new QCheckBox(parent);
      QObject::connect(b, &QCheckBox::clicked,
                       [this, name](bool on) { sink_((on ? "check " : "uncheck ") + name); });
      w = b;
      break;
    }
    case ControlKind::OptionButton: {
      auto* b = new OptionWidget(parent,
                                 [this](OptionWidget* from, int step) { MoveInGroup(from, step); });
      b->setAutoExclusive(false);  // the model says which one is selected
      QObject::connect(b, &QRadioButton::clicked, [this, name] { sink_("select " + name); });
      w = b;
      break;
    }
    case ControlKind::ListBox:
    case ControlKind::FileList: {
      auto* l = new QListWidget(parent);
      l->setFrameShape(QFrame::WinPanel);
      l->setFrameShadow(QFrame::Sunken);
      // The row is counted from 0.
      QObject::connect(l, &QListWidget::itemClicked, [this, name, l](QListWidgetItem* item) {
        sink_("listclick " + name + " " + std::to_string(l->row(item)));
      });
      w = l;
      break;
    }
    case ControlKind::TextBox: {
      auto* e = new QLineEdit(parent);
      // textEdited fires only on user edits, not on setText, so Sync's own updates are not
      // reported back as "type".
      QObject::connect(e, &QLineEdit::textEdited, [this, name](const QString& text) {
        sink_("type " + name + " " + text.toLocal8Bit().toStdString());
      });
      w = e;
      break;
    }
  }
  w->setObjectName(Q(name));
  widgets_[name] = w;
  order_.push_back(name);
  return w;
}

// A group is the enabled, not-hidden option buttons that share a parent, in order_ order; options
// in one frame form one group, and options directly in the client area form another.
std::vector<QRadioButton*> FormView::GroupOf(QWidget* option) const {
  std::vector<QRadioButton*> group;
  for (const auto& name : order_)
    if (auto* b = qobject_cast<QRadioButton*>(Widget(name));
        b && b->parentWidget() == option->parentWidget() && !b->isHidden() && b->isEnabled())
      group.push_back(b);
  return group;
}

// The step wraps: with three options, +1 from index 2 gives (2 + 1 + 3) % 3 = 0, and -1 from index
// 0 gives 2. A hidden or disabled option is not in its group and moves nothing.
void FormView::MoveInGroup(QWidget* from, int step) {
  const auto group = GroupOf(from);
  auto at = std::find(group.begin(), group.end(), from);
  if (at == group.end()) return;
  const int n = static_cast<int>(group.size());
  QRadioButton* next = group[static_cast<size_t>(((at - group.begin()) + step + n) % n)];
  // Selected as it takes the focus; the group shows it at once, before the program has heard.
  for (QRadioButton* option : group) option->setChecked(option == next);
  next->setFocus(Qt::TabFocusReason);
  // The object name is the control name set in Make.
  sink_("select " + next->objectName().toStdString());
}

void FormView::ArrangeKeyboard(const Window& window) {
  // The Tab key goes through the controls in the window's order; an option group is one stop,
  // at its selected option (or its first when none is selected).
  QWidget* previous = nullptr;
  for (const auto& name : order_) {
    QWidget* w = Widget(name);
    // Option buttons are chained even without Tab focus, because the group pass below may have set
    // ClickFocus on them in an earlier call.
    if (!(w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QRadioButton*>(w)) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  for (const auto& name : order_) {
    auto* b = qobject_cast<QRadioButton*>(Widget(name));
    if (!b) continue;
    const auto group = GroupOf(b);
    QRadioButton* stop = group.empty() ? nullptr : group.front();
    for (QRadioButton* option : group)
      if (option->isChecked()) {
        stop = option;
        break;
      }
    // Only one option per group keeps StrongFocus, so Tab stops once per group.
    b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  // Enter presses the default button, Escape the cancel button.
  QPushButton* cancel = nullptr;
  // The default flag is changed only where it differs. With more than one cancel button, the last
  // one listed wins.
  for (const auto& c : window.controls) {
    auto* b = qobject_cast<QPushButton*>(Widget(c.name));
    if (!b) continue;
    if (b->isDefault() != c.defaultButton) b->setDefault(c.defaultButton);
    if (c.cancelButton) cancel = b;
  }
  if (cancel)
    frame_->onEscape = [cancel] {
      // The captured button is clicked only while it is visible and enabled.
      if (cancel->isVisible() && cancel->isEnabled()) cancel->click();
    };
  else
    frame_->onEscape = [] {};  // a form without a cancel button ignores Escape
}

void FormView::FocusFirst() {
  // Where the focus still is, it stays; else the first control that takes the Tab key.
  if (QWidget* focus = frame_->focusWidget();
      focus && focus->isVisibleTo(frame_.get()) && focus->isEnabled())
    return;
  for (const auto& name : order_) {
    QWidget* w = Widget(name);
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(frame_.get()) && w->isEnabled() &&
        !w->isHidden()) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

// Sync can be called repeatedly; each step changes the widgets only where they differ from the
// model.
void FormView::Sync(const Window& window) {
  // Frames first, so that the controls they hold find them.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : window.controls) {
      // Pass 0 handles only frames and pass 1 everything else, so a contained control's parent
      // exists before ParentFor looks it up.
      if ((c.kind == ControlKind::Frame) != (pass == 0)) continue;
      QWidget* w = Widget(c.name);
      if (!w) w = Make(c);
      // setParent hides a widget; the setVisible at the end of this loop shows it again.
      if (w->parentWidget() != ParentFor(c)) w->setParent(ParentFor(c));
      w->setGeometry(PixelsOf(c));
      w->setEnabled(c.enabled);
      // Labels, frames and pictures take their font and colors in their own Set.
      if (c.kind != ControlKind::Label && c.kind != ControlKind::Frame &&
          c.kind != ControlKind::Picture) {
        w->setFont(FontOf(c));
        ApplyColors(w, c);
      }
      switch (c.kind) {
        case ControlKind::Label:
          static_cast<LabelWidget*>(w)->Set(c);
          break;
        case ControlKind::Picture:
          static_cast<PictureWidget*>(w)->Set(c);
          break;
        case ControlKind::Frame:
          static_cast<FrameWidget*>(w)->Set(c);
          break;
        case ControlKind::Button:
          static_cast<QPushButton*>(w)->setText(Q(c.text));
          break;
        case ControlKind::CheckBox:
          static_cast<QCheckBox*>(w)->setText(Q(c.text));
          static_cast<QCheckBox*>(w)->setChecked(c.value != 0);
          break;
        case ControlKind::OptionButton:
          static_cast<QRadioButton*>(w)->setText(Q(c.text));
          static_cast<QRadioButton*>(w)->setChecked(c.value != 0);
          break;
        case ControlKind::ListBox:
        case ControlKind::FileList: {
          auto* l = static_cast<QListWidget*>(w);
          QStringList items;
          for (const auto& item : c.items) items << Q(item);
          // The list is rebuilt only when its items differ, so an unchanged list keeps its scroll
          // position.
          bool same = l->count() == items.size();
          for (int i = 0; same && i < items.size(); ++i) same = l->item(i)->text() == items[i];
          if (!same) {
            l->clear();
            l->addItems(items);
          }
          // The current row is set only when it differs from the model's listIndex.
          if (l->currentRow() != c.listIndex) l->setCurrentRow(c.listIndex);
          break;
        }
        case ControlKind::TextBox: {
          auto* e = static_cast<QLineEdit*>(w);
          // setText only on a difference, so the caret is not moved while the user types.
          if (e->text() != Q(c.text)) e->setText(Q(c.text));
          break;
        }
      }
      // A control is shown only when it is marked visible and has a place.
      w->setVisible(c.visible && HasPlace(c));
    }
  }
  frame_->SetTitle(Q(window.caption));
  QSize outer = OuterPixels(window, *frame_);
  // The frame is resized only when its size differs.
  if (frame_->size() != outer) frame_->SetOuterSize(outer.width(), outer.height());
  ArrangeKeyboard(window);
  if (window.topmost != frame_->stayOnTop()) frame_->SetStayOnTop(window.topmost);
  if (window.visible && !frame_->isVisible()) {
    // Only the first showing is centered; later showings keep the window's position.
    if (!shownOnce_) frame_->CenterOnScreen();
    shownOnce_ = true;
    // A window that appears takes the keyboard, as a box does.
    frame_->show();
    // The focus is set after show, so visibility checks in FocusFirst see the shown frame.
    FocusFirst();
    frame_->raise();
    frame_->activateWindow();
  } else if (!window.visible && frame_->isVisible()) {
    frame_->hide();
  }
}

}  // namespace keepora::platform
