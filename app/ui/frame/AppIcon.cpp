/*
 * Paints the icon with QPainter at a requested pixel size and collects seven such images into one
 * QIcon. Radii and pen widths are shares of the size, with lower limits on the pens so that lines
 * stay visible at 16 pixels.
 */
#include "AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

QImage DrawTrovastIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    const double r = size * 0.47;
    // The disc: silver with a coloured sheen, a clear hub and a hole.
    QRadialGradient disc(c, r, QPointF(c.x() - r * 0.3, c.y() - r * 0.3));
    disc.setColorAt(0.0, QColor(250, 250, 255));
    disc.setColorAt(0.45, QColor(190, 205, 225));
    disc.setColorAt(0.75, QColor(170, 150, 210));
    disc.setColorAt(1.0, QColor(120, 130, 160));
    p.setPen(QPen(QColor(70, 80, 100), std::max(1.0, size / 48.0)));
    p.setBrush(disc);
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(225, 230, 238));
    p.drawEllipse(c, r * 0.3, r * 0.3);
    // Clear mode erases to transparent whatever the colours of pen and brush, so what lies behind
    // the icon shows through the hole.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(c, r * 0.12, r * 0.12);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A sound wave leaving the disc.
    QPen wave(QColor(20, 110, 200), std::max(1.5, size / 14.0), Qt::SolidLine, Qt::RoundCap);
    p.setPen(wave);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        const double wr = r * (0.55 + 0.22 * i);
        // drawArc counts in sixteenths of a degree from three o'clock, so this runs from -40 to
        // +40 degrees.
        p.drawArc(QRectF(c.x() - wr, c.y() - wr, 2 * wr, 2 * wr), -40 * 16, 80 * 16);
    }
    return image;
}

QIcon TrovastIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(DrawTrovastIcon(size)));
    return icon;
}
