// The Windows 9x look: the standard colour scheme, the dialog font, 3D edges and the caption bar,
// in pixels at 96 dpi (15 twips to a pixel).
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>

class QPainter;
class QApplication;

namespace keepora::platform::look {

inline constexpr int kTwipsPerPixel = 15;
inline int Px(int twips) {
  return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

inline const QColor kFace{192, 192, 192};
inline const QColor kHighlight{255, 255, 255};
inline const QColor kLight{223, 223, 223};
inline const QColor kShadow{128, 128, 128};
inline const QColor kDarkShadow{0, 0, 0};
inline const QColor kCaptionLeft{0, 0, 128};
inline const QColor kCaptionRight{16, 132, 208};
inline const QColor kInactiveLeft{128, 128, 128};
inline const QColor kInactiveRight{181, 181, 181};
inline const QColor kWindowBack{255, 255, 255};
inline const QColor kSelection{0, 0, 128};
inline const QColor kInfoBack{255, 255, 225};

inline constexpr int kBorder = 3;          // fixed-dialog frame, each side
inline constexpr int kCaptionHeight = 18;  // caption bar
inline constexpr int kCaptionButtonWidth = 16, kCaptionButtonHeight = 14;
inline constexpr int kBoxButtonWidth = 75, kBoxButtonHeight = 23, kBoxButtonGap = 6;

// The dialog font (8 points, about 11 pixels) or another size in points; pixel sizes are used
// so that a picture does not depend on the screen's dots per inch.
inline const QString kDialogFace = QStringLiteral("MS Sans Serif");
QFont DialogFont(double points = 8, bool bold = false);
// Whether the dialog font's face is installed (else a plain sans-serif stands in).
bool DialogFaceInstalled();
// Bold text in the dialog font, and its width.
void DrawBoldText(QPainter& p, const QRect& r, int flags, const QString& text);
int BoldAdvance(const QFont& font, const QString& text);
QPalette Palette();
// Sets the classic style, the palette and the dialog font on the application.
void Apply(QApplication& app);

// 3D edges: raised (a button, a window frame) and sunken (a text box, a list), two pixels each.
void DrawRaised(QPainter& p, const QRect& r);
void DrawSunken(QPainter& p, const QRect& r);
// An etched line or frame (a frame control, the wait window's double line).
void DrawEtchedRect(QPainter& p, const QRect& r);

// The caption bar: gradient (flat on Windows 95 when gradient is false), small icon, bold title,
// and the caption buttons at the right.
struct CaptionButtons {
  bool minimise = false, maximise = false, close = true;
  bool closeEnabled = true;  // a box without a way out shows its close button greyed
};
// Windows 95 draws captions flat, in the left colour; 98 and ME with the gradient.
extern bool flatCaptions;
// A push button's raised edge (also the caption buttons').
void DrawButtonEdge(QPainter& p, const QRect& r);
void DrawCaption(QPainter& p, const QRect& bar, const QString& title, bool icon,
                 const CaptionButtons& buttons, bool active = true);
// Where the close button lies in a caption bar.
QRect CloseButtonRect(const QRect& bar);

}  // namespace keepora::platform::look
