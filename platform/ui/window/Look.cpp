#include "platform/ui/window/Look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <cmath>

#include "platform/ui/window/Pictures.h"

namespace keepora::platform::look {

bool flatCaptions = false;

namespace {

// The faces of the Windows 9x system fonts that the project's set-up installs (the fonts-wine
// package): the dialog font as a bitmap face drawn for 8 points at 96 dpi, and a scalable face for
// the other sizes. They are not in the font configuration's folders, so they are added here.
constexpr const char* kFontFolder = "/usr/share/wine/fonts/";
constexpr const char* kFontFiles[] = {"ms_sans_serif.ttf", "tahoma.ttf", "tahomabd.ttf"};

bool LoadFonts() {
  if (!QGuiApplication::instance()) return false;
  static const bool loaded = [] {
    bool dialogFont = false;
    for (const char* file : kFontFiles) {
      const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFolder) +
                                                       QString::fromLatin1(file));
      if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kDialogFace))
        dialogFont = true;
    }
    return dialogFont;
  }();
  return loaded;
}

}  // namespace

bool DialogFaceInstalled() {
  return LoadFonts();
}

QFont DialogFont(double points, bool bold) {
  LoadFonts();
  const int pixels = std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
  // The dialog size comes from the bitmap face, unsmoothed as on the real screen; other sizes
  // from the scalable face, also unsmoothed.
  QFont font;
  if (pixels == 11)
    font.setFamilies({kDialogFace, QStringLiteral("Tahoma"), QStringLiteral("Sans Serif")});
  else
    font.setFamilies({QStringLiteral("Tahoma"), kDialogFace, QStringLiteral("Sans Serif")});
  font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

void DrawBoldText(QPainter& p, const QRect& r, int flags, const QString& text) {
  // The faces have no usable bold strike at these sizes: bold is the regular text drawn twice, a
  // pixel apart, as Windows makes it.
  QFont regular = p.font();
  regular.setBold(false);
  p.save();
  p.setFont(regular);
  p.drawText(r, flags, text);
  p.drawText(r.translated(1, 0), flags, text);
  p.restore();
}

int BoldAdvance(const QFont& font, const QString& text) {
  QFont regular = font;
  regular.setBold(false);
  return QFontMetrics(regular).horizontalAdvance(text) + 1;
}

QPalette Palette() {
  QPalette pal;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Window, kFace);
    pal.setColor(group, QPalette::Button, kFace);
    pal.setColor(group, QPalette::Light, kHighlight);
    pal.setColor(group, QPalette::Midlight, kLight);
    pal.setColor(group, QPalette::Mid, kShadow);
    pal.setColor(group, QPalette::Dark, kShadow);
    pal.setColor(group, QPalette::Shadow, kDarkShadow);
    pal.setColor(group, QPalette::Base, kWindowBack);
    pal.setColor(group, QPalette::AlternateBase, kWindowBack);
    pal.setColor(group, QPalette::Highlight, kSelection);
    pal.setColor(group, QPalette::HighlightedText, Qt::white);
    pal.setColor(group, QPalette::ToolTipBase, kInfoBack);
    pal.setColor(group, QPalette::ToolTipText, Qt::black);
    const QColor text = group == QPalette::Disabled ? kShadow : QColor(Qt::black);
    pal.setColor(group, QPalette::WindowText, text);
    pal.setColor(group, QPalette::ButtonText, text);
    pal.setColor(group, QPalette::Text, text);
  }
  return pal;
}

namespace {

// The Windows style with the push buttons of Windows 98: the bevel fills the whole button, and the
// default button (the one Enter presses) has a black line around it, inside its size.
class ClassicStyle : public QProxyStyle {
 public:
  explicit ClassicStyle(QStyle* base) : QProxyStyle(base) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_ButtonDefaultIndicator:
        return 0;
      case PM_ButtonShiftHorizontal:
      case PM_ButtonShiftVertical:
        return 1;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                   const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButtonBevel || !button || (button->features & QStyleOptionButton::Flat)) {
      QProxyStyle::drawControl(element, option, p, widget);
      return;
    }
    QRect r = button->rect;
    p->save();
    p->fillRect(r, button->palette.button());
    if (button->features & QStyleOptionButton::DefaultButton) {
      p->setPen(Qt::black);
      p->setBrush(Qt::NoBrush);
      p->drawRect(r.adjusted(0, 0, -1, -1));
      r.adjust(1, 1, -1, -1);
    }
    if (button->state & (State_Sunken | State_On)) {
      p->setPen(kShadow);
      p->drawRect(r.adjusted(0, 0, -1, -1));
    } else {
      DrawButtonEdge(*p, r);
    }
    p->restore();
  }
};

}  // namespace

void DrawButtonEdge(QPainter& p, const QRect& r) {
  auto edge = [&](const QRect& e, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(e.left(), e.bottom() - 1, e.left(), e.top());
    p.drawLine(e.left(), e.top(), e.right() - 1, e.top());
    p.setPen(bottomRight);
    p.drawLine(e.left(), e.bottom(), e.right(), e.bottom());
    p.drawLine(e.right(), e.bottom(), e.right(), e.top());
  };
  edge(r, kHighlight, kDarkShadow);
  edge(r.adjusted(1, 1, -1, -1), kLight, kShadow);
}

void Apply(QApplication& app) {
  LoadFonts();
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows")))
    app.setStyle(new ClassicStyle(style));
  app.setPalette(Palette());
  app.setFont(DialogFont());
}

namespace {

void Edge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p.setPen(topLeft);
  p.drawLine(r.left(), r.bottom() - 1, r.left(), r.top());
  p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
  p.setPen(bottomRight);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.bottom(), r.right(), r.top());
}

}  // namespace

void DrawRaised(QPainter& p, const QRect& r) {
  Edge(p, r, kLight, kDarkShadow);
  Edge(p, r.adjusted(1, 1, -1, -1), kHighlight, kShadow);
}

void DrawSunken(QPainter& p, const QRect& r) {
  Edge(p, r, kShadow, kHighlight);
  Edge(p, r.adjusted(1, 1, -1, -1), kDarkShadow, kLight);
}

void DrawEtchedRect(QPainter& p, const QRect& r) {
  // A grey rectangle with a white one a pixel to the right and below: the white shows inside
  // along the top and left, and outside along the right and bottom.
  const int l = r.left(), t = r.top(), ri = r.right(), b = r.bottom();
  p.setPen(kShadow);
  p.drawLine(l, t, ri - 1, t);
  p.drawLine(l, t, l, b - 1);
  p.drawLine(ri - 1, t, ri - 1, b - 1);
  p.drawLine(l, b - 1, ri - 1, b - 1);
  p.setPen(kHighlight);
  p.drawLine(l + 1, t + 1, ri - 2, t + 1);
  p.drawLine(l + 1, t + 1, l + 1, b - 2);
  p.drawLine(ri, t, ri, b);
  p.drawLine(l, b, ri, b);
}

namespace {

void CaptionButton(QPainter& p, const QRect& r, int glyph, bool enabled = true) {
  p.fillRect(r, kFace);
  DrawButtonEdge(p, r);
  if (!enabled) {
    // Greyed: the glyph in shadow grey over its white copy a pixel lower right.
    p.save();
    p.translate(1, 1);
    p.setPen(kHighlight);
    const int cx = r.left() + 4, cy = r.top() + 3;
    for (int i = 0; i < 6; ++i) {
      p.drawLine(cx + i, cy + i, cx + i + 1, cy + i);
      p.drawLine(cx + 6 - i, cy + i, cx + 7 - i, cy + i);
    }
    p.restore();
    p.setPen(kShadow);
  } else {
    p.setPen(Qt::black);
  }
  const int x = r.left() + 4, y = r.top() + 3;
  switch (glyph) {
    case 0:  // minimise: a bar at the bottom
      p.fillRect(QRect(x, r.bottom() - 4, 6, 2), Qt::black);
      break;
    case 1:  // maximise: a window
      p.drawRect(QRect(x - 1, y - 1, 8, 7));
      p.drawLine(x - 1, y, x + 7, y);
      break;
    default: {  // close: a cross two pixels wide
      const int cx = r.left() + 4, cy = r.top() + 3;
      for (int i = 0; i < 6; ++i) {
        p.drawLine(cx + i, cy + i, cx + i + 1, cy + i);
        p.drawLine(cx + 6 - i, cy + i, cx + 7 - i, cy + i);
      }
      break;
    }
  }
}

}  // namespace

QRect CloseButtonRect(const QRect& bar) {
  return QRect(bar.right() - 1 - kCaptionButtonWidth, bar.top() + 2, kCaptionButtonWidth,
               kCaptionButtonHeight);
}

void DrawCaption(QPainter& p, const QRect& bar, const QString& title, bool icon,
                 const CaptionButtons& buttons, bool active) {
  QLinearGradient gradient(bar.topLeft(), bar.topRight());
  gradient.setColorAt(0, active ? kCaptionLeft : kInactiveLeft);
  gradient.setColorAt(1, flatCaptions ? (active ? kCaptionLeft : kInactiveLeft)
                                      : (active ? kCaptionRight : kInactiveRight));
  p.fillRect(bar, gradient);
  int textLeft = bar.left() + 2;
  if (icon) {
    pictures::DrawProgramIcon(p, QRect(bar.left() + 1, bar.top() + 1, 16, 16));
    textLeft = bar.left() + 20;
  }
  int right = bar.right() - 1;
  if (buttons.close) {
    QRect close = CloseButtonRect(bar);
    CaptionButton(p, close, 2, buttons.closeEnabled);
    right = close.left() - 2;
  }
  if (buttons.maximise || buttons.minimise) {
    QRect max(right - kCaptionButtonWidth + 1, bar.top() + 2, kCaptionButtonWidth,
              kCaptionButtonHeight);
    if (buttons.maximise) CaptionButton(p, max, 1);
    QRect min = max.translated(-kCaptionButtonWidth, 0);
    if (buttons.minimise) CaptionButton(p, buttons.maximise ? min : max, 0);
    right = (buttons.maximise && buttons.minimise ? min : max).left() - 2;
  }
  p.setFont(DialogFont(8, true));
  p.setPen(active ? QColor(Qt::white) : kFace);
  QRect text(textLeft, bar.top(), std::max(0, right - textLeft - 1), bar.height());
  DrawBoldText(p, text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
}

}  // namespace keepora::platform::look
