// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: tool bar, catalog tree, status bar, context menu.
//
// Every change to the catalog is made on disk by a command or an operation
// window, which then calls updatetree(): the whole catalog is reread, the path
// index refilled, the snapshot rewritten, and nothing is selected.
#include "catalog/catalogcache.h"
#include "catalog/pathindex.h"
#include "dialogs/createnewdoc.h"
#include "dialogs/newnamefold.h"
#include "dialogs/nodeform.h"
#include "operations/undo.h"
#include "platform/treedata.h"
#include "platform/treefind.h"
#include "sound/mediaplayer.h"
#include "storage/filelist.h"
#include "widgets/dragsource.h"
#include "widgets/form.h"

#include <QFont>
#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class QAction;
class QFontDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace widgets {
class TStatusBar;
class TTreeView;
} // namespace widgets

namespace catalog {
struct Arrivals;
} // namespace catalog

namespace fulltext {
class BackgroundIndexer;
class Index;
} // namespace fulltext

class TForm1 : public widgets::Form {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Rereads the whole catalog into the tree and pathlist, rewrites the
    // snapshot, puts the status bar back to its resting texts.
    void updatetree();
    // Registers the files that arrived in the folder at tree index `i` by
    // other means (see operations::registerarrivals), rebuilds the tree when
    // that says so, shows the folder's document count and tells the user.
    // `joinedto` is the undo of a drop the registration completes.
    void looknew(int i, std::shared_ptr<const operations::UndoRecord> joinedto = {});
    // The message boxes about what looknew() found.
    void tellarrivals(const catalog::Arrivals& arrivals);
    // After a selection change by the keyboard or a find: panel 2 as a click
    // would fill it (nothing for a cabinet, the count for a folder, the date
    // for a document), registering nothing; empty when the folder or file
    // cannot be read, which only a click reports. A left click fills it itself.
    void followselection();

    // Event handlers, named after their controls.
    void FormResize();
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void ToolButton5Click();
    void Timer1Timer();
    void TreeView1Change();
    void TreeView1Click();
    void TreeView1DblClick();
    void TreeView1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void TreeView1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void PopupMenu1Popup();
    void N1Click();
    void N2Click();
    void N4Click();
    void N7Click();
    void N8Click();
    void N6Click();
    void N3Click();
    // Shift+Delete: the delete window, its file deleted instead of trashed.
    void deletepermanently();
    // The desktop's application chooser for the selected document, and the
    // file manager showing it in its folder directory (enduserfm_desktop.cpp).
    void N9Click();
    void N10Click();
    // Files dropped from another application onto node `i`: onto a folder,
    // copied into its directory and registered at once, as a click on the
    // folder registers new arrivals; onto anything else, nothing.
    void TreeView1DragDrop(int i, const QStringList& files);
    // Takes back the newest command of the run not taken back yet (copy,
    // move, rename, create, new folder, delete folder), or says why it cannot.
    void NUndoClick();

    // The keyboard (enduserfm_keys.cpp). A key that stands for a menu command
    // or a mouse action runs that command's handler on the selected node, and
    // nothing when no node is selected; true when `key` was such a key.
    bool TreeView1KeyDown(int key, Qt::KeyboardModifiers shift);
    // Find by description: Ctrl+F opens the field, typing finds from the
    // selected node, Enter and F3 go on, Shift+F3 back, Escape closes.
    void findopen();
    void findclose();
    void findstep(platform::FindFrom from);

    // Find by the documents' text (enduserfm_fulltext.cpp): Ctrl+Shift+F or
    // the menu opens the field, typing lists the matches, Enter or a
    // double-click selects the document of the chosen match, a second Enter
    // opens it, Escape closes. The index is brought up to date in the
    // background after every load.
    void fulltextopen();
    void fulltextclose();
    void fulltextsearch();
    void fulltextgo();
    void fulltextpause();
    // Tests: whether loads start the background indexing (on by default).
    static void setfulltextindexing(bool on);
    fulltext::BackgroundIndexer* fulltextindexer() const { return m_indexer.get(); }

    QToolBar* ToolBar1;
    QToolButton* ToolButton1;
    QToolButton* ToolButton2;
    QToolButton* ToolButton4;
    QToolButton* ToolButton5;
    QToolButton* ToolButton3;
    widgets::TTreeView* TreeView1;
    widgets::TStatusBar* StatusBar1;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;
    QAction* N4;
    QAction* N7;
    QAction* N8;
    QAction* N6;
    QAction* N3;
    QAction* N9;
    QAction* N10;
    QAction* NUndo; // at the menu's end, Ctrl+Z
    platform::TFileListBox FileListBox1;
    platform::TFileListBox FileListBox2;
    platform::TMediaPlayer MediaPlayer1;
    QTimer* Timer1;
    QFontDialog* FontDialog1; // made when first opened
    widgets::TDropFileSource DropFileSource1;
    QPoint dragorigin;
    QLineEdit* FindEdit1; // below the tree, hidden until Ctrl+F
    QAction* NFullText;   // at the menu's end, Ctrl+Shift+F
    // Below the tree, made on the first Ctrl+Shift+F.
    QWidget* FullText1 = nullptr;
    QLineEdit* FullTextEdit1 = nullptr;
    QListWidget* FullTextList1 = nullptr;
    QLabel* FullTextState1 = nullptr;
    QToolButton* FullTextPause1 = nullptr;

    // What the catalog files gave in the earlier loads of this run, so that
    // updatetree() rereads only the files that changed.
    catalog::CatalogCache catalogcache;

    static const QString cabinetrest; // "ШАФА"
    static const QString folderrest;  // "ПАПКА"
    static const QString daterest;    // "Дата створення"

  protected:
    void FormActivate() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildtoolbar();
    void buildtree();
    void buildstatusbar();
    void buildmenu();
    void buildkeys();
    void builddrop();
    void buildfulltext();
    // After every load: the index follows the new list of documents.
    void fulltextloaded();
    void fulltextprogress();
    void showcontext(QListWidgetItem* item, QLabel* label, const QString& context);
    // Loads into `data` and `paths`, emptied first, reusing their storage.
    void loadcatalog(platform::TreeData data, catalog::PathIndex paths);
    void windowcommand(dialogs::NodeForm* window);
    // Shows, later, that the document of node `i` could not be opened.
    std::function<void(const QString& reason)> cannotopen(int i) const;
    int outerwidth() const;
    // The ordinary files of a folder directory but its DOC.INI, listed afresh.
    int documentcount(const QString& folder);
    // The music: a random piece of the music list opened and played; off.
    void playrandompiece();
    void musicoff();

    // A command done: what it can take back, or nothing when it cannot be
    // taken back (which ends what can). The menu's item follows.
    void keepundo(std::shared_ptr<const operations::UndoRecord> record);
    operations::UndoHistory m_undo;

    std::unique_ptr<fulltext::BackgroundIndexer> m_indexer;
    std::unique_ptr<fulltext::Index> m_searchindex; // the window's own reader
    QHash<QString, int> m_pathnodes;                // document path -> node, after a load
    QTimer* m_fulltexttimer = nullptr;
    int m_fulltextchosen = -1; // the node the last Enter selected
    int m_loads = 0;           // loads begun: what a timer set before one must not read
    // The mounts that take no writes which the last load found, told then:
    // the rebuild after each command does not tell them again.
    std::vector<platform::UnsafeMount> m_toldmounts;
    bool m_fulltextincomplete = false;

    QFont m_treefont;
    std::mt19937 m_random;
};

extern TForm1* Form1;
