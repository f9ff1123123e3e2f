// The images of the folder tree's nodes.
#include "forms/NodeIcons.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "engine/browse.h"

namespace forms {

namespace {

QPixmap DrawOpenFolder()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor outline(128, 96, 0);
    // The back of the folder with its tab.
    p.setPen(outline);
    p.setBrush(QColor(230, 190, 60));
    p.drawPolygon(QPolygon({{1, 3}, {5, 3}, {6, 4}, {12, 4}, {12, 13}, {1, 13}}));
    // The open front, tilted towards the viewer.
    p.setBrush(QColor(255, 220, 80));
    p.drawPolygon(QPolygon({{3, 7}, {15, 7}, {12, 13}, {1, 13}}));
    return pm;
}

QPixmap DrawPage()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A white sheet with a folded corner and lines of text.
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}}));
    p.drawPolyline(QPolygon({{10, 1}, {10, 4}, {13, 4}}));
    p.setPen(QColor(90, 90, 160));
    for (int y = 6; y <= 12; y += 2)
        p.drawLine(5, y, 11, y);
    return pm;
}

} // namespace

QIcon NodeIcon(int imageIndex)
{
    static const QIcon folder(DrawOpenFolder());
    static const QIcon page(DrawPage());
    return imageIndex == dpr::kFolderImage ? folder : page;
}

} // namespace forms
