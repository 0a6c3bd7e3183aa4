#pragma once
// The pictures of the main window's toolbar buttons, 27 by 16 pixels.

#include <QIcon>

class QStyle;

// The picture of command `nId`'s button; the style gives the file, stop,
// storage and help pictures, the others are drawn here.
QIcon ToolBarIcon(int nId, const QStyle& style);

// The size of every button picture.
QSize ToolBarIconSize();
