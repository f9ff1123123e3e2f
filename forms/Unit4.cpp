// TFrame4: the folder tree frame.
#include "forms/Unit4.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <QByteArray>
#include <QEvent>
#include <QHelpEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/browse.h"
#include "engine/file_system.h"
#include "engine/path_text.h"
#include "forms/ErrorBox.h"
#include "forms/NodeIcons.h"
#include "forms/OffThread.h"
#include "forms/RowWidths.h"
#include "platform/os.h"

namespace {

// A node that sorts among its siblings by its shown text, as the user reads it.
// It keeps that text beside it, so that a comparison reads no item data. The
// nodes of one listing are put in order once, as they are made, and each keeps
// its place in that order: two of them compare by place, every other pair by
// text, so the view's own sorting after an insertion costs next to nothing.
class TreeNode : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 4;
    explicit TreeNode(QString text) : QTreeWidgetItem(kType), sortText_(std::move(text)) { setText(0, sortText_); }

    void SetRank(quint64 batch, int rank)
    {
        batch_ = batch;
        rank_ = rank;
    }
    bool operator<(const QTreeWidgetItem& other) const override
    {
        if (other.type() != kType)
            return Less(sortText_, other.text(0));
        const auto& o = static_cast<const TreeNode&>(other);
        if (batch_ != 0 && batch_ == o.batch_)
            return rank_ < o.rank_;
        return Less(sortText_, o.sortText_);
    }
    static bool Less(const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; }

private:
    QString sortText_;
    quint64 batch_ = 0;  // 0: not made by a listing
    int rank_ = 0;
};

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
    // As a Windows tree view: a small step per level, names never cut, and a
    // horizontal scroll bar once a row is wider than the view. The one column
    // is as wide as the widest row (RowWidths) and never narrower than the view.
    TreeView1->setIndentation(12);
    TreeView1->setTextElideMode(Qt::ElideNone);
    TreeView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(0, QHeaderView::Fixed);

    // The selected node's text is brought into view, also once the rows have
    // been measured anew; a scroll by the user ends that until the next selection.
    showSelected_ = new QTimer(this);
    showSelected_->setSingleShot(true);
    showSelected_->setInterval(0);
    connect(showSelected_, &QTimer::timeout, this, forms::GuardedSlot([this] { ShowSelected(); }));
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, forms::GuardedSlot([this] { FollowSelected(); }));
    connect(TreeView1->horizontalScrollBar(), &QScrollBar::rangeChanged, this, forms::GuardedSlot([this] {
        if (followSelected_)
            ShowSelected();
    }));
    for (QScrollBar* bar : {TreeView1->horizontalScrollBar(), TreeView1->verticalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, forms::GuardedSlot([this] { followSelected_ = false; }));

    // Every user action ends in the error box when it raises, and the tree goes on.
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { forms::Guarded([this, item] { AutoExpand(item); }); });
    connect(TreeView1, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { forms::Guarded([this, item] { AutoExpand(item); }); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { RunDblClick(); });
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->installEventFilter(this);
    rows_ = std::make_unique<forms::RowWidths>(*TreeView1);
}

TFrame4::~TFrame4()
{
    // The view outlives this object's body for a moment; it must not call back into it.
    TreeView1->removeEventFilter(this);
    TreeView1->viewport()->removeEventFilter(this);
    disconnect(TreeView1, nullptr, this, nullptr);
    disconnect(TreeView1->horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(TreeView1->verticalScrollBar(), nullptr, this, nullptr);
}

QIcon TFrame4::Image(int imageIndex)
{
    return forms::NodeIcon(imageIndex);
}

QTreeWidgetItem* TFrame4::MakeNode(const std::string& text, int imageIndex)
{
    return MakeNode(Listed{text, QString::fromStdString(os::to_utf8(text, os::PathCodePage())), imageIndex});
}

QTreeWidgetItem* TFrame4::MakeNode(const Listed& entry)
{
    auto* node = new TreeNode(entry.shown);
    node->setData(0, kTextRole, QByteArray(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
    node->setData(0, kImageRole, entry.imageIndex);
    node->setIcon(0, Image(entry.imageIndex));
    return node;
}

QTreeWidgetItem* TFrame4::AddNode(QTreeWidgetItem* parent, const std::string& text, int imageIndex)
{
    QTreeWidgetItem* node = MakeNode(text, imageIndex);
    if (parent)
        parent->addChild(node);
    else
        TreeView1->addTopLevelItem(node);
    rows_->Measure(node);
    return node;
}

std::vector<TFrame4::Listed> TFrame4::ReadListing(const std::string& p, std::exception_ptr& failure) const
{
    std::vector<Listed> listing;
    const os::CodePage& cp = os::PathCodePage();
    try {
        dpr::ListFolderEntries(p, FDirsOnly, [&](const std::string& text, dpr::NodeImage image) {
            QString shown = QString::fromStdString(os::to_utf8(text, cp));
            listing.push_back(Listed{text, std::move(shown), image});
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // The order of the view's sorting: by text, entries of equal text in the
    // order the system gave them. A large listing is sorted in two halves side
    // by side and merged, which keeps that order (the merge takes the first
    // half's of equal entries first).
    const auto less = [](const Listed& a, const Listed& b) { return TreeNode::Less(a.shown, b.shown); };
    constexpr std::size_t kWorthAThread = 4096;
    const auto middle = listing.begin() + static_cast<std::ptrdiff_t>(listing.size() / 2);
    std::optional<std::thread> helper;
    if (listing.size() >= kWorthAThread && std::thread::hardware_concurrency() > 1) {
        try {
            helper.emplace([&] { std::stable_sort(listing.begin(), middle, less); });
        } catch (const std::system_error&) {
            // No thread to be had: one sort of the whole.
        }
    }
    if (!helper) {
        std::stable_sort(listing.begin(), listing.end(), less);
        return listing;
    }
    std::stable_sort(middle, listing.end(), less);
    helper->join();
    std::inplace_merge(listing.begin(), middle, listing.end(), less);
    return listing;
}

void TFrame4::AddListed(QTreeWidgetItem* parent, const std::vector<Listed>& listing)
{
    const quint64 batch = ++listings_;
    const int depth = forms::RowWidths::Depth(parent) + 1;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        auto* node = static_cast<TreeNode*>(MakeNode(listing[i]));
        node->SetRank(batch, static_cast<int>(i));
        if (!rows_->Calibrated()) {
            parent->addChild(node);
            rows_->Measure(node);
            continue;
        }
        // Measured before it is in the tree, where a change of its data is no
        // news to the view.
        rows_->MeasureAt(node, depth);
        parent->addChild(node);
    }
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

void TFrame4::FollowSelected()
{
    followSelected_ = true;
    ShowSelected();
    showSelected_->start();
}

void TFrame4::ShowSelected()
{
    QTreeWidgetItem* node = Selected();
    if (!node)
        return;
    TreeView1->scrollToItem(node);
    // Sideways: the node's image and text, its left end first when it is wider than the view.
    const QRect cell = TreeView1->visualItemRect(node);
    const int textWidth = std::min(cell.width(), TreeView1->sizeHintForIndex(TreeView1->indexFromItem(node)).width());
    QScrollBar* bar = TreeView1->horizontalScrollBar();
    const int view = TreeView1->viewport()->width();
    int value = bar->value();
    if (cell.left() + textWidth > view)
        value += cell.left() + textWidth - view;
    if (cell.left() - (value - bar->value()) < 0)
        value = bar->value() + cell.left();
    bar->setValue(value);
}

std::string TFrame4::PathOf(const QTreeWidgetItem* node)
{
    std::string path = NodeText(node);
    while (node && node->parent()) {
        node = node->parent();
        path.insert(0, NodeText(node));
    }
    return path;
}

std::string TFrame4::NodePath() const
{
    return PathOf(Selected());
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
    // The folder is read and its names put in order on a thread of their own,
    // while this one goes on painting (a slow disk, a large folder), taking no
    // input meanwhile; the nodes
    // are then made here and put in the tree in order, all at once. A failing
    // working directory stops the listing: what was found is added, in order,
    // and the node is not expanded.
    Image(dpr::kFolderImage); // the images are drawn on this thread, once
    std::vector<Listed> listing;
    std::exception_ptr failure;
    // A tree not on the screen yet (the windows' start-up) has nothing to paint: read here.
    if (isVisible())
        forms::RunOffThread([&] { listing = ReadListing(p, failure); }, nullptr, this);
    else
        listing = ReadListing(p, failure);
    AddListed(node, listing);
    rows_->SizeColumn();
    if (failure)
        std::rethrow_exception(failure);
    AutoExpand(node);
    FollowSelected();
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
    rows_->Fit(false);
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
    rows_->SizeColumn();
    if (parent)
        parent->sortChildren(0, Qt::AscendingOrder);
    else
        TreeView1->sortItems(0, Qt::AscendingOrder);
}

void TFrame4::Clear()
{
    TreeView1->clear();
    rows_->Fit(false);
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
    if (watched == TreeView1 && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        rows_->Fit(true);
    if (watched == TreeView1->viewport() && event->type() == QEvent::Resize) {
        // Rows are never narrower than the view, so that a click anywhere on a row selects it.
        rows_->SizeColumn();
        // A tree built while hidden gets its size only when it is shown.
        if (followSelected_)
            showSelected_->start();
    }
    if (watched == TreeView1->viewport() && event->type() == QEvent::ToolTip) {
        // The full path of the node under the pointer.
        auto* help = static_cast<QHelpEvent*>(event);
        if (QTreeWidgetItem* node = TreeView1->itemAt(help->pos())) {
            const QString path = QString::fromStdString(os::to_utf8(PathOf(node), os::PathCodePage()));
            QToolTip::showText(help->globalPos(), path, TreeView1->viewport(), TreeView1->visualItemRect(node));
        } else {
            QToolTip::hideText();
        }
        return true;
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
