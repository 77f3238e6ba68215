/*
 * Paints the icon as vector shapes on a 48-unit grid, so one drawing serves each size; programIcon
 * gathers six sizes of it for Qt to choose from.
 */
#include "app/program_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace resonote::app {

QPixmap programPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes below use 48-unit coordinates: at size 16 the factor is 1/3, so the 46-unit frame
    // comes out about 15 pixels wide.
    painter.scale(size / 48.0, size / 48.0);

    // Light blue frame around dark blue, as the C64 shows its screen.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6c, 0x5e, 0xb5));
    painter.drawRoundedRect(QRectF(1, 1, 46, 46), 8, 8);
    painter.setBrush(QColor(0x35, 0x28, 0x79));
    painter.drawRoundedRect(QRectF(6, 6, 36, 36), 4, 4);

    // An eighth note.
    const QColor ink(0xf0, 0xf0, 0xff);
    painter.setBrush(ink);
    painter.save();
    // With the origin moved to the centre of the note's head, the rotation tilts the ellipse in
    // place.
    painter.translate(19, 33);
    painter.rotate(-22);
    painter.drawEllipse(QRectF(-6, -4.2, 12, 8.4));
    painter.restore();
    painter.drawRect(QRectF(23.2, 11, 2.6, 22));
    QPainterPath flag;
    flag.moveTo(25.8, 11);
    flag.cubicTo(27, 17, 35, 18, 32, 27);
    flag.cubicTo(33, 20, 28, 19, 25.8, 18);
    flag.closeSubpath();
    painter.drawPath(flag);
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(programPixmap(size));
    return icon;
}

}  // namespace resonote::app
