// TFrame4: the folder tree frame. It shows the chain of folders down to one
// folder, with that folder's subfolders and (unless FDirsOnly) its project
// sources, and navigates by double-click and Return on a folder node.
#pragma once

#include <QFrame>
#include <QIcon>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/RowWidths.h"

class QTreeWidget;
class QTreeWidgetItem;
class QKeyEvent;
class QTimer;

class TFrame4 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame4(QWidget* parent = nullptr);
    ~TFrame4() override;

    QTreeWidget* TreeView1 = nullptr;
    // When true, ListFolder adds folders only.
    bool FDirsOnly = false;

    // Throws away all nodes, rebuilds the chain of the working directory,
    // selects its last node and lists it.
    void ShowCurrentDir();
    // Adds the entries of the selected folder node's folder as its children, then expands it.
    void ListFolder();
    // The full path of the selected node (bytes of the code page); "" without a selection.
    std::string NodePath() const;
    // The navigation gesture on the selected node.
    void TreeView1DblClick();
    // Return (the main key, not keypad Enter) runs TreeView1DblClick; the key is not consumed.
    void TreeView1KeyDown(QKeyEvent* event);

    // Tree operations other windows use.
    QTreeWidgetItem* Selected() const;
    // ImageIndex of a node (dpr::kFolderImage 0, dpr::kProjectImage 1), -1 for none.
    static int ImageIndex(const QTreeWidgetItem* node);
    // The path text a node stands for (bytes of the code page).
    static std::string NodeText(const QTreeWidgetItem* node);
    // The full path of a node: the texts from its root down to it.
    static std::string PathOf(const QTreeWidgetItem* node);
    // Adds a folder node with this text (bytes) under the parent of the selected node;
    // neither selected nor expanded.
    void AddFolderBesideSelected(const std::string& text);
    // Removes every node.
    void Clear();

    // The handlers the tree's events run; an owner may put its own in their place
    // (the main window does, and calls the frame's own from them).
    std::function<void()> OnDblClick;
    std::function<void(QKeyEvent*)> OnKeyDown;

    // The images of the nodes: index 0 an open folder, index 1 a document page (16 x 16).
    static QIcon Image(int imageIndex);
    // Item data roles: the node's path text as bytes, and its ImageIndex.
    static constexpr int kTextRole = Qt::UserRole;
    static constexpr int kImageRole = Qt::UserRole + 1;
    // The width a node's row needs: its indentation, image and text.
    static constexpr int kRowWidthRole = forms::RowWidths::kRole;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One entry of a listing: its path text, the text shown, its image.
    struct Listed {
        std::string text;
        QString shown;
        int imageIndex;
    };
    // A node with its text, path text and image, not yet in the tree.
    static QTreeWidgetItem* MakeNode(const std::string& text, int imageIndex);
    static QTreeWidgetItem* MakeNode(const Listed& entry);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const std::string& text, int imageIndex);
    // The entries of folder p in the order of the view's sorting, read off the
    // window thread; what the reading threw goes in failure.
    std::vector<Listed> ReadListing(const std::string& p, std::exception_ptr& failure) const;
    // Puts the nodes of one listing, in order, under parent, and measures their rows.
    void AddListed(QTreeWidgetItem* parent, const std::vector<Listed>& listing);
    // Auto-expand: collapse every other top-level branch and expand node.
    void AutoExpand(QTreeWidgetItem* node);
    void RunDblClick();
    void RunKeyDown(QKeyEvent* event);
    // Scrolls the view so that the selected node's image and text show, now and
    // whenever the rows' width or the view's size changes, until the user scrolls.
    void FollowSelected();
    void ShowSelected();
    // The column's width, from each row's as its node is added.
    std::unique_ptr<forms::RowWidths> rows_;
    quint64 listings_ = 0;
    bool autoExpanding_ = false;
    bool followSelected_ = false;
    QTimer* showSelected_ = nullptr;
};
