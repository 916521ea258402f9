/*
 * Builds one of three faces by naming a preferred family, then a fallback family, plus a style
 * hint for when neither is installed, and sizes it in pixels, not points.
 */
#include "app/WindowFonts.h"

#include <QStringList>

QFont WindowFont(TWindowFace face, int pixelHeight) {
    QFont font;
    switch (face) {
        case TWindowFace::Text:
            font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
            font.setStyleHint(QFont::SansSerif);
            break;
        case TWindowFace::Arial:
            font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
            font.setStyleHint(QFont::SansSerif);
            break;
        case TWindowFace::Monospace:
            font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
            font.setStyleHint(QFont::TypeWriter);
            break;
    }
    font.setPixelSize(pixelHeight);
    return font;
}
