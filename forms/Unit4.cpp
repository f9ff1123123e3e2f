// TFrame4: the folder tree frame.
#include "forms/Unit4.h"

#include <QByteArray>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/browse.h"
#include "engine/path_text.h"
#include "forms/ErrorBox.h"
#include "platform/os.h"

namespace {

// A node that sorts among its siblings by its shown text, as the user reads it.
class TreeNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return text(0).localeAwareCompare(other.text(0)) < 0;
    }
};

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

TFrame4::TFrame4(QWidget* parent) : QFrame(parent)
{
    resize(320, 240);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeView1);
    setFocusProxy(TreeView1);

    TreeView1->setColumnCount(1);
    TreeView1->setHeaderHidden(true);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Read-only node texts.
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Double-click navigates; it must not also open or close the node.
    TreeView1->setExpandsOnDoubleClick(false);
    // Siblings stay in order of their text (the header's default order is descending).
    TreeView1->header()->setSortIndicator(0, Qt::AscendingOrder);
    TreeView1->setSortingEnabled(true);

    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { AutoExpand(item); });
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { AutoExpand(item); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { RunDblClick(); });
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->installEventFilter(this);
}

TFrame4::~TFrame4()
{
    // The view outlives this object's body for a moment; it must not call back into it.
    TreeView1->removeEventFilter(this);
    TreeView1->viewport()->removeEventFilter(this);
    disconnect(TreeView1, nullptr, this, nullptr);
}

QIcon TFrame4::Image(int imageIndex)
{
    static const QIcon folder(DrawOpenFolder());
    static const QIcon page(DrawPage());
    return imageIndex == dpr::kFolderImage ? folder : page;
}

QTreeWidgetItem* TFrame4::AddNode(QTreeWidgetItem* parent, const std::string& text, int imageIndex)
{
    auto* node = parent ? new TreeNode(parent) : new TreeNode(TreeView1);
    node->setData(0, kTextRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    node->setData(0, kImageRole, imageIndex);
    node->setText(0, QString::fromStdString(os::to_utf8(text, os::SystemCodePage())));
    node->setIcon(0, Image(imageIndex));
    return node;
}

void TFrame4::AutoExpand(QTreeWidgetItem* node)
{
    if (!node || autoExpanding_)
        return;
    autoExpanding_ = true;
    QTreeWidgetItem* top = node;
    while (top->parent())
        top = top->parent();
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = TreeView1->topLevelItem(i);
        if (other != top)
            other->setExpanded(false);
    }
    // The node and the branch that leads to it are shown open.
    for (QTreeWidgetItem* n = node; n; n = n->parent())
        n->setExpanded(true);
    autoExpanding_ = false;
}

QTreeWidgetItem* TFrame4::Selected() const
{
    const QList<QTreeWidgetItem*> items = TreeView1->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

int TFrame4::ImageIndex(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kImageRole).toInt() : -1;
}

std::string TFrame4::NodeText(const QTreeWidgetItem* node)
{
    if (!node)
        return {};
    const QByteArray bytes = node->data(0, kTextRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string TFrame4::NodePath() const
{
    const QTreeWidgetItem* node = Selected();
    std::string path = NodeText(node);
    while (node && node->parent()) {
        node = node->parent();
        path.insert(0, NodeText(node));
    }
    return path;
}

void TFrame4::ShowCurrentDir()
{
    const std::vector<std::string> chain = dpr::ChainOf(dpr::WorkDir());
    Clear();
    QTreeWidgetItem* last = nullptr;
    for (const std::string& run : chain)
        last = AddNode(last, run, dpr::kFolderImage);
    if (!last)
        return;
    TreeView1->setCurrentItem(last);
    ListFolder();
}

void TFrame4::ListFolder()
{
    QTreeWidgetItem* node = Selected();
    if (!node)
        return;
    const std::string p = NodePath();
    // A failing working directory stops the listing: what was added stays, in order,
    // and the node is not expanded.
    struct SortOnExit {
        QTreeWidgetItem* node;
        ~SortOnExit() { node->sortChildren(0, Qt::AscendingOrder); }
    } sort{node};
    dpr::ListFolderEntries(p, FDirsOnly, [&](const std::string& text, dpr::NodeImage image) {
        AddNode(node, text, image);
    });
    AutoExpand(node);
}

void TFrame4::TreeView1DblClick()
{
    QTreeWidgetItem* node = Selected();
    if (ImageIndex(node) != dpr::kFolderImage)
        return;
    qDeleteAll(node->takeChildren());
    QTreeWidgetItem* parent = node->parent();
    auto count = [&] { return parent ? parent->childCount() : TreeView1->topLevelItemCount(); };
    auto indexOf = [&] { return parent ? parent->indexOfChild(node) : TreeView1->indexOfTopLevelItem(node); };
    auto at = [&](int i) { return parent ? parent->child(i) : TreeView1->topLevelItem(i); };
    while (indexOf() + 1 < count())
        delete at(indexOf() + 1);
    while (indexOf() > 0)
        delete at(indexOf() - 1);
    ListFolder();
}

void TFrame4::TreeView1KeyDown(QKeyEvent* event)
{
    // The main Return key only (whatever modifiers are held); keypad Enter is Qt::Key_Enter.
    if (event && event->key() == Qt::Key_Return)
        TreeView1DblClick();
}

void TFrame4::AddFolderBesideSelected(const std::string& text)
{
    QTreeWidgetItem* selected = Selected();
    QTreeWidgetItem* parent = selected ? selected->parent() : nullptr;
    AddNode(parent, text, dpr::kFolderImage);
    if (parent)
        parent->sortChildren(0, Qt::AscendingOrder);
    else
        TreeView1->sortItems(0, Qt::AscendingOrder);
}

void TFrame4::Clear()
{
    TreeView1->clear();
}

void TFrame4::RunDblClick()
{
    forms::Guarded([this] {
        if (OnDblClick)
            OnDblClick();
        else
            TreeView1DblClick();
    });
}

void TFrame4::RunKeyDown(QKeyEvent* event)
{
    forms::Guarded([this, event] {
        if (OnKeyDown)
            OnKeyDown(event);
        else
            TreeView1KeyDown(event);
    });
}

bool TFrame4::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeView1 && event->type() == QEvent::KeyPress) {
        // The key goes on to the view's own handling afterwards.
        RunKeyDown(static_cast<QKeyEvent*>(event));
        return false;
    }
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A double-click on a node's text reaches RunDblClick through the view's
        // signal. One elsewhere (empty space, a node's expand sign) means the
        // selected node all the same; the view would ignore it.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = TreeView1->indexAt(pos);
        if (!index.isValid() || pos.x() < TreeView1->visualRect(index).left()) {
            RunDblClick();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
