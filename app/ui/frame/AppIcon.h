#pragma once
// The program's icon, drawn rather than stored, so that every size is sharp:
// the window icon and the hicolor PNGs that the install puts in place.
#include <QIcon>
#include <QImage>

QImage DrawTrovastIcon(int size);
QIcon TrovastIcon();
