/*
 * Draws the project's pictures with QPainter: message-box icons, the program's shield, the traffic
 * light, the hourglass frames, the bulb, and the fixed 16 × 16 pixmaps of the file-open dialog.
 * Each scalable drawing is made inside a stack-held Grid. The Grid saves the painter, maps a 32 ×
 * 32 design space onto the target rectangle and restores the painter when it goes out of scope, so
 * the helper functions work purely in grid units. DrawNamed parses a "kind:which" name and checks
 * it before any Grid is opened, so a rejected name leaves the painter untouched. SmallPicture
 * works in whole pixels on a transparent pixmap with no Grid.
 */
#include "platform/ui/window/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace keepora::platform::pictures {

namespace {

// Drawings are made on a 32 × 32 grid and scaled to their rectangle.
class Grid {
 public:
  // save() comes before the transform so the destructor's restore() undoes the translation, the
  // scale and the antialiasing together. For example, a 16 × 16 rectangle scales by 0.5, so the
  // 28-unit circle of Critical becomes 14 pixels. A non-square rectangle stretches the drawing.
  Grid(QPainter& p, const QRect& r) : p_(p) {
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.translate(r.topLeft());
    p_.scale(r.width() / 32.0, r.height() / 32.0);
  }
  // This pairs with the save in the constructor, so the Grid must be a named local that lives as
  // long as the drawing calls.
  ~Grid() { p_.restore(); }

 private:
  QPainter& p_;
};

void Critical(QPainter& p) {
  p.setPen(QPen(QColor(128, 0, 0), 1));
  p.setBrush(QColor(255, 0, 0));
  // The .5 offsets put a 1-unit outline's centre on half units, so at the 32 × 32 size the stroke
  // covers whole pixels instead of blurring across two.
  p.drawEllipse(QRectF(1.5, 1.5, 28, 28));
  // FlatCap ends each 4-unit stroke exactly at its end points instead of running half a width past
  // them.
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(9.5, 9.5), QPointF(21.5, 21.5));
  p.drawLine(QPointF(21.5, 9.5), QPointF(9.5, 21.5));
}

void Exclamation(QPainter& p) {
  QPolygonF triangle({QPointF(16, 1.5), QPointF(30.5, 28.5), QPointF(1.5, 28.5)});
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(255, 255, 0));
  p.drawPolygon(triangle);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // A bar that narrows downward, from 4 units wide at y 9 to 2 units at y 20, with the square
  // below as the dot.
  p.drawPolygon(QPolygonF({QPointF(14, 9), QPointF(18, 9), QPointF(17, 20), QPointF(15, 20)}));
  p.drawRect(QRectF(14.5, 22, 3, 3));
}

// A white speech bubble with a tail at the lower left.
void Bubble(QPainter& p) {
  QPainterPath bubble;
  bubble.addEllipse(QRectF(1.5, 1.5, 27, 22));
  QPainterPath tail;
  tail.moveTo(8, 19);
  tail.lineTo(5, 29.5);
  tail.lineTo(15, 22);
  // Uniting gives one outline, so the pen does not draw the ellipse's edge across the root of the
  // tail.
  bubble = bubble.united(tail);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(bubble);
}

void Information(QPainter& p) {
  // The letters are drawn as shapes so that they do not depend on the fonts of the machine.
  Bubble(p);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 255));
  // The dot of the "i", then its stem, a small serif at the stem's upper left and a foot 8 units
  // wide.
  p.drawEllipse(QRectF(13.5, 4.5, 4, 4));
  p.drawRect(QRectF(13.5, 10, 4, 10));
  p.drawRect(QRectF(11.5, 10, 2, 2));
  p.drawRect(QRectF(11.5, 18, 8, 2.5));
}

void Question(QPainter& p) {
  Bubble(p);
  p.setPen(QPen(QColor(0, 0, 255), 3, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath hook;
  hook.moveTo(10.5, 9.5);
  // The first curve arcs over from the left to the right, and the second bends back to the centre,
  // ending at y 16.5 above the dot at y 18.
  hook.cubicTo(10.5, 3.5, 20.5, 3.5, 20.5, 9);
  hook.cubicTo(20.5, 12.5, 15.5, 12.5, 15.5, 16.5);
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 255));
  p.drawRect(QRectF(14, 18, 3, 3));
}

// Any lit value other than 0, 1 or 2 leaves every lamp dark, since i == lit then never holds.
void Light(QPainter& p, int lit) {  // 0 red (top), 1 yellow, 2 green (bottom)
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(48, 48, 48));
  p.drawRoundedRect(QRectF(8.5, 0.5, 15, 31), 3, 3);
  const QColor on[] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0)};
  const QColor off[] = {QColor(96, 0, 0), QColor(96, 96, 0), QColor(0, 80, 0)};
  for (int i = 0; i < 3; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(i == lit ? on[i] : off[i]);
    // Lamps start every 9.6 units, at 2.5, 12.1 and 21.7. Each is 8.6 units tall, so the last ends
    // at 30.3, inside the case that ends at 31.5.
    p.drawEllipse(QRectF(11, 2.5 + i * 9.6, 10, 8.6));
  }
}

// An hourglass whose sand runs down over the three frames.
void Wait(QPainter& p, int frame) {
  p.setPen(QPen(QColor(128, 64, 0), 1));
  p.setBrush(QColor(160, 96, 32));
  p.drawRect(QRectF(6.5, 1.5, 19, 3));
  p.drawRect(QRectF(6.5, 27.5, 19, 3));
  QPolygonF glass({QPointF(8.5, 4.5), QPointF(23.5, 4.5), QPointF(17, 16), QPointF(23.5, 27.5),
                   QPointF(8.5, 27.5), QPointF(15, 16)});
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(224, 240, 255));
  p.drawPolygon(glass);
  const QColor sand(224, 176, 64);
  p.setPen(Qt::NoPen);
  p.setBrush(sand);
  // frame indexes these arrays directly, so it must be 0 to 2; DrawNamed checks this before
  // calling.
  const double top[] = {6, 10, 13.5};    // the top of the sand in the upper bulb
  const double bottom[] = {25, 21, 17};  // the top of the heap in the lower bulb
  double y = top[frame];
  // The half width shrinks linearly from 7.5 at y 4.5 to 0 at the neck (y 16). Frame 0 (y 6) gives
  // 10 × 7.5 / 11.5 ≈ 6.5; frame 2 (y 13.5) gives about 1.6.
  double half = (16 - y) * 7.5 / 11.5;
  p.drawPolygon(QPolygonF({QPointF(16 - half, y), QPointF(16 + half, y), QPointF(16, 16)}));
  // The falling stream, from the neck down to the base at y 27, is drawn in frames 0 and 1 only.
  if (frame < 2) p.drawRect(QRectF(15.5, 16, 1, 11));
  double h = bottom[frame];
  // The heap's peak rises from y 25 to 21 to 17, while its base stays at y 27.
  p.drawPolygon(QPolygonF({QPointF(16, h), QPointF(22.5, 27), QPointF(9.5, 27)}));
}

void Bulb(QPainter& p) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(255, 255, 128));
  p.drawEllipse(QRectF(7.5, 2.5, 17, 17));
  p.setBrush(QColor(160, 160, 160));
  p.drawRect(QRectF(12.5, 19.5, 7, 7));
  p.drawLine(QPointF(12.5, 22), QPointF(19.5, 22));
  p.drawLine(QPointF(12.5, 24.5), QPointF(19.5, 24.5));
  p.setBrush(Qt::black);
  p.drawRect(QRectF(14.5, 26.5, 3, 2));
}

}  // namespace

void DrawBoxIcon(QPainter& p, const QRect& r, Icon icon) {
  // The Grid is opened even for Icon::None, which just saves and restores the painter without
  // drawing.
  Grid grid(p, r);
  switch (icon) {
    case Icon::Critical:
      Critical(p);
      break;
    case Icon::Exclamation:
      Exclamation(p);
      break;
    case Icon::Information:
      Information(p);
      break;
    case Icon::Question:
      Question(p);
      break;
    case Icon::None:
      break;
  }
}

void DrawProgramIcon(QPainter& p, const QRect& r) {
  // A shield with a tick: the guard of the start-up files.
  Grid grid(p, r);
  QPainterPath shield;
  shield.moveTo(16, 1.5);
  shield.lineTo(29, 6);
  shield.cubicTo(29, 18, 24, 26, 16, 30.5);
  shield.cubicTo(8, 26, 3, 18, 3, 6);
  shield.closeSubpath();
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(QColor(0, 128, 128));
  p.drawPath(shield);
  // MiterJoin gives the tick a sharp corner at (14, 21) instead of a bevel.
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(9, 15), QPointF(14, 21), QPointF(23, 9)}));
}

bool DrawNamed(QPainter& p, const QRect& r, const QString& name) {
  // The split is at the first colon: kind is the text before it, and which is everything after,
  // further colons included. A name with no colon gives an empty which.
  const QString kind = name.section(QLatin1Char(':'), 0, 0);
  const QString which = name.section(QLatin1Char(':'), 1);
  if (kind == QLatin1String("light")) {
    // lit is worked out before the check, and any unmatched value falls to 2, so the check below
    // is what keeps green to "green" alone.
    int lit = which == QLatin1String("red") ? 0 : which == QLatin1String("yellow") ? 1 : 2;
    if (which != QLatin1String("red") && which != QLatin1String("yellow") &&
        which != QLatin1String("green"))
      return false;
    Grid grid(p, r);
    Light(p, lit);
    return true;
  }
  if (kind == QLatin1String("wait")) {
    bool ok = false;
    // toInt clears ok for empty or non-numeric text; "wait:3" and "wait:-1" fail the range test.
    int frame = which.toInt(&ok);
    if (!ok || frame < 0 || frame > 2) return false;
    Grid grid(p, r);
    Wait(p, frame);
    return true;
  }
  if (kind == QLatin1String("line")) {  // one line of an etched double line
    if (which != QLatin1String("shadow") && which != QLatin1String("highlight")) return false;
    // A flat colour fill in device pixels, with no Grid, since there is no shape to scale.
    p.fillRect(r, which == QLatin1String("shadow") ? QColor(128, 128, 128) : QColor(Qt::white));
    return true;
  }
  // Matched on the whole name, so "tip:x" returns false.
  if (name == QLatin1String("tip")) {
    Grid grid(p, r);
    Bulb(p);
    return true;
  }
  return false;
}

namespace {

// Classic folder: a yellow folder with a dark outline and its tab at the top left.
void SmallFolder(QPainter& p, int x, int y) {
  // With a 1-pixel pen, drawRect(1, 4, 13, 9) outlines pixels 1–14 by 4–13. The black lines at
  // column 15 and row 14 therefore sit just outside it as a shadow.
  p.setPen(QColor(128, 128, 0));
  p.setBrush(QColor(255, 255, 128));
  p.drawRect(x + 1, y + 4, 13, 9);
  p.drawLine(x + 2, y + 3, x + 6, y + 3);
  p.setPen(QColor(255, 255, 255));
  p.drawLine(x + 2, y + 5, x + 13, y + 5);
  p.setPen(Qt::black);
  p.drawLine(x + 2, y + 14, x + 15, y + 14);
  p.drawLine(x + 15, y + 5, x + 15, y + 14);
}

void SmallFile(QPainter& p) {
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  // A page with its top-right corner cut; the two lines after it draw the fold. The grey lines at
  // rows 6, 8, 10 and 12 stand for text.
  p.drawPolygon(
      QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 15), QPoint(3, 15)}));
  p.drawLine(10, 1, 10, 4);
  p.drawLine(10, 4, 13, 4);
  p.setPen(QColor(128, 128, 128));
  for (int y = 6; y <= 12; y += 2) p.drawLine(5, y, 11, y);
}

void SmallDrive(QPainter& p, bool floppy) {
  // Floppy: a navy square with a grey shutter and a white label. The hard drive is a grey slab
  // with a white top highlight and a green lamp.
  if (floppy) {
    p.setPen(Qt::black);
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(2, 2, 12, 12);
    p.fillRect(5, 3, 6, 4, QColor(192, 192, 192));
    p.fillRect(4, 9, 8, 5, Qt::white);
    return;
  }
  p.setPen(Qt::black);
  p.setBrush(QColor(192, 192, 192));
  p.drawRect(1, 6, 14, 6);
  p.setPen(Qt::white);
  p.drawLine(2, 7, 14, 7);
  p.fillRect(11, 10, 2, 1, QColor(0, 255, 0));
}

}  // namespace

QPixmap SmallPicture(Small which) {
  QPixmap picture(16, 16);
  // A new QPixmap's contents are undefined, so it is cleared to transparent before any drawing.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  switch (which) {
    case Small::Folder:
      SmallFolder(p, 0, 0);
      break;
    case Small::File:
      SmallFile(p);
      break;
    case Small::HardDrive:
      SmallDrive(p, false);
      break;
    case Small::Floppy:
      SmallDrive(p, true);
      break;
    case Small::UpOneLevel:
      SmallFolder(p, 0, 0);
      p.setPen(Qt::black);  // an arrow pointing up out of the folder
      p.drawLine(8, 12, 8, 7);
      p.drawLine(8, 7, 12, 7);
      p.drawLine(10, 5, 12, 7);
      p.drawLine(10, 9, 12, 7);
      break;
    case Small::NewFolder:
      // The folder is moved 2 pixels down, leaving the top rows for the spark.
      SmallFolder(p, 0, 2);
      p.setPen(QColor(255, 255, 0));  // a spark at the top right
      p.drawLine(12, 0, 12, 6);
      p.drawLine(9, 3, 15, 3);
      p.setPen(QColor(128, 128, 0));
      p.drawPoint(12, 3);
      break;
    case Small::List:
      for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 3; ++row) {
          // Two columns 7 pixels apart by three rows 4 pixels apart; each entry is a 2 × 2 navy
          // square and a 3-pixel black line.
          p.fillRect(2 + col * 7, 3 + row * 4, 2, 2, QColor(0, 0, 128));
          p.fillRect(5 + col * 7, 4 + row * 4, 3, 1, Qt::black);
        }
      break;
    case Small::Details:
      for (int row = 0; row < 4; ++row) {
        // Four rows 3 pixels apart, each a navy square and a 9-pixel line.
        p.fillRect(2, 2 + row * 3, 2, 2, QColor(0, 0, 128));
        p.fillRect(5, 3 + row * 3, 9, 1, Qt::black);
      }
      break;
  }
  return picture;
}

}  // namespace keepora::platform::pictures
