// The project's own drawings: message-box icons, the program icon, the traffic lights and the
// wait window's frames. Each is painted into a rectangle, so it scales with the control.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>

#include "platform/ui/UserInterface.h"

class QPainter;

namespace keepora::platform::pictures {

void DrawBoxIcon(QPainter& p, const QRect& r, Icon icon);  // 32 × 32 in a message box
void DrawProgramIcon(QPainter& p, const QRect& r);         // 16 × 16 in a caption bar
// A drawing named by a picture control ("light:green", "wait:1", "tip"); false for an unknown
// or empty name (the picture box then shows only its background).
bool DrawNamed(QPainter& p, const QRect& r, const QString& name);

// The small (16 × 16) pictures of the file-open dialog, pixel for pixel in the classic manner:
// folders and files in its list, drives in "Look in", and its toolbar's buttons.
enum class Small { Folder, File, HardDrive, Floppy, UpOneLevel, NewFolder, List, Details };
QPixmap SmallPicture(Small which);

}  // namespace keepora::platform::pictures
