#include "platform/ui/window/Look.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <cmath>

#include "platform/ui/window/Pictures.h"

namespace keepora::platform::look {

QFont DialogFont(double points, bool bold) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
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

void Apply(QApplication& app) {
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) app.setStyle(style);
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
  p.setPen(kShadow);
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setPen(kHighlight);
  p.drawRect(r.adjusted(1, 1, 0, 0));
}

namespace {

void CaptionButton(QPainter& p, const QRect& r, int glyph) {
  p.fillRect(r, kFace);
  DrawRaised(p, r);
  p.setPen(Qt::black);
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
  gradient.setColorAt(1, active ? kCaptionRight : kInactiveRight);
  p.fillRect(bar, gradient);
  int textLeft = bar.left() + 2;
  if (icon) {
    pictures::DrawProgramIcon(p, QRect(bar.left() + 1, bar.top() + 1, 16, 16));
    textLeft = bar.left() + 20;
  }
  int right = bar.right() - 1;
  if (buttons.close) {
    QRect close = CloseButtonRect(bar);
    CaptionButton(p, close, 2);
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
  QRect text(textLeft, bar.top(), std::max(0, right - textLeft), bar.height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             p.fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
}

}  // namespace keepora::platform::look
