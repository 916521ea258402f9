#pragma once

#include <QFont>

// The window's type faces. It was drawn for three faces that a Linux desktop seldom has; each
// comes with a free face after it that Debian ships (fonts-liberation2, fonts-dejavu-core) and
// that keeps every caption whole where the window's layout gives it room: Liberation Sans has
// Arial's widths, which are no wider than the window's own text face.
enum class TWindowFace {
    Text,       // the window's own text: captions, labels, buttons
    Arial,      // the port list, Connect and the status line
    Monospace,  // the list grids' entries
};

// The face at a character height in pixels (the em size, as the window gives its heights).
QFont WindowFont(TWindowFace face, int pixelHeight);
