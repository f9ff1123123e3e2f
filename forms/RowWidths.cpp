// The width of the folder tree's column.
#include "forms/RowWidths.h"

#include <algorithm>

#include <QChar>
#include <QFontMetrics>
#include <QHeaderView>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

namespace forms {

int RowWidths::Depth(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

void RowWidths::Measure(QTreeWidgetItem* node)
{
    // What the view needs besides the text (the image, the margins), taken once
    // per font from what it asks for one row.
    if (rowExtra_ < 0) {
        asciiAdvances_.clear();
        rowExtra_ = view_.sizeHintForIndex(view_.indexFromItem(node)).width()
                  - view_.fontMetrics().horizontalAdvance(node->text(0));
    }
    MeasureAt(node, Depth(node));
}

void RowWidths::MeasureAt(QTreeWidgetItem* node, int depth)
{
    // Roots are indented by one step too, for their expand signs.
    const int width = view_.indentation() * (depth + 1) + rowExtra_ + TextWidth(node->text(0));
    node->setData(0, kRole, width);
    rowsWidth_ = std::max(rowsWidth_, width);
}

void RowWidths::Fit(bool remeasure)
{
    if (remeasure)
        rowExtra_ = -1;
    rowsWidth_ = 0;
    for (QTreeWidgetItemIterator it(&view_); *it; ++it) {
        if (remeasure)
            Measure(*it);
        else
            rowsWidth_ = std::max(rowsWidth_, (*it)->data(0, kRole).toInt());
    }
    SizeColumn();
}

void RowWidths::SizeColumn()
{
    const int width = std::max(rowsWidth_, view_.viewport()->width());
    if (view_.header()->sectionSize(0) != width)
        view_.header()->resizeSection(0, width);
}

int RowWidths::TextWidth(const QString& text)
{
    // The sum of the characters' advances: a little more than the laid-out text
    // where the font kerns, never less, and far quicker to get for a folder of
    // thousands of entries. ASCII advances are kept per font.
    const QFontMetrics fm = view_.fontMetrics();
    if (asciiAdvances_.empty()) {
        asciiAdvances_.resize(128);
        for (int c = 0; c < 128; ++c)
            asciiAdvances_[c] = fm.horizontalAdvance(QChar(c));
    }
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 128) {
            width += asciiAdvances_[c.unicode()];
        } else if (c.isHighSurrogate() && i + 1 < text.size()) {
            width += fm.horizontalAdvance(text.mid(i, 2));
            ++i;
        } else {
            width += fm.horizontalAdvance(c);
        }
    }
    return width;
}

} // namespace forms
