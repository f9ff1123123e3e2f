// The width of the folder tree's one column: as wide as the widest row, each
// row measured once as its node is added (the view's own measuring would go
// over every row at each change), and never narrower than the view.
#pragma once

#include <Qt>
#include <vector>

class QString;
class QTreeWidget;
class QTreeWidgetItem;

namespace forms {

class RowWidths {
public:
    // The item data role that holds the width a node's row needs: its
    // indentation, image and text.
    static constexpr int kRole = Qt::UserRole + 2;

    explicit RowWidths(QTreeWidget& view) : view_(view) {}

    // How many nodes lie above node on its way from its root: 0 for a root.
    static int Depth(const QTreeWidgetItem* node);

    // Whether the view's own size of a row has been taken for the current font.
    bool Calibrated() const { return rowExtra_ >= 0; }
    // Measures the row of node, which is in the tree; the first one after a
    // change of font takes the view's own size of it.
    void Measure(QTreeWidgetItem* node);
    // Measures the row of node, not yet in the tree, at depth; only once Calibrated.
    void MeasureAt(QTreeWidgetItem* node, int depth);
    // Sizes the column to the widest row, measuring each row anew for a new
    // font or style when remeasure says so.
    void Fit(bool remeasure);
    // Sizes the column to the widest row measured, or to the view when it is wider.
    void SizeColumn();

private:
    // The sum of the characters' advances in the view's font.
    int TextWidth(const QString& text);

    QTreeWidget& view_;
    std::vector<int> asciiAdvances_;
    int rowExtra_ = -1; // what a row needs besides its text and indentation; -1 until taken
    int rowsWidth_ = 0;
};

} // namespace forms
