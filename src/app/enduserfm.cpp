// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/enduserfm.h"

#include "accessories/about.h"
#include "accessories/servis.h"
#include "app/images.h"
#include "catalog/catalogpaths.h"
#include "dialogs/infodoc.h"
#include "fulltext/indexer.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "storage/drivemap.h"
#include "storage/smbclient.h"
#include "storage/snapshot.h"
#include "widgets/busycursor.h"
#include "widgets/dispatch.h"
#include "widgets/msgbox.h"
#include "widgets/statusbar.h"
#include "widgets/treeview.h"

#include <QFontDialog>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

// Builds the main window and keeps its tree, path index and status bar in step with the catalog on
// disk. The constructor makes the controls and connects their signals but loads nothing;
// FormActivate does the first load and updatetree the later ones, both through loadcatalog. A
// node's number in the tree is also its index in pathlist, so the two must always be replaced
// together. The tool bar handlers at the end open other windows, or change the tree's font.
TForm1* Form1 = nullptr;

// Serve both as the panels' first texts and as what updatetree puts back.
const QString TForm1::cabinetrest = QStringLiteral("ШАФА");
const QString TForm1::folderrest = QStringLiteral("ПАПКА");
const QString TForm1::daterest = QStringLiteral("Дата створення");

using widgets::guarded;

namespace {

// Once for each drive or share that catalog paths named and nothing here
// maps: its cabinets show empty, and the user is told which mapping is missing.
// What a load found that the user should know, in one box: the mounts that
// take no writes (`mounts`), the drives and shares nothing maps, the shares
// the built-in client could not reach.
void reportload(const std::vector<platform::UnsafeMount>& mounts) {
    const QStringList roots = platform::takeunmappedroots();
    QStringList texts;
    for (const platform::UnsafeMount& mount : mounts)
        texts << platform::unsafemountwarning(mount);
    // Shares the built-in client could not reach, each with its reason.
    texts << platform::takesmbfailures();
    if (roots.isEmpty() && texts.isEmpty()) return;
    const QString file = platform::drivemapfile();
    for (const QString& root : roots) {
        if (root.startsWith(QLatin1String("\\\\")))
            texts << QStringLiteral("Мережевий ресурс %1 не підключено, і для нього не вказано "
                                    "каталог на цьому комп'ютері, тому шафи на ньому показано "
                                    "порожніми. Підключіть його або вкажіть каталог у файлі %2, у "
                                    "розділі [Shares], рядком %1=/шлях/до/каталогу")
                         .arg(root, file);
        else
            texts << QStringLiteral(
                         "Для диска %1 не вказано каталог на цьому комп'ютері, тому шафи "
                         "на ньому показано порожніми. Вкажіть його у файлі %2, у "
                         "розділі [Drives], рядком %3=/шлях/до/каталогу")
                         .arg(root, file, root.left(1));
    }
    widgets::warning(texts.join(QStringLiteral("\n\n")));
}

} // namespace

TForm1::TForm1(QWidget* parent) : widgets::Form(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    // The caption is the date; a screen reader says what the window is.
    setAccessibleName(QStringLiteral("Картотека документів Foldarium"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildtoolbar();
    buildtree();
    buildstatusbar();
    buildmenu();
    layout->addWidget(ToolBar1);
    layout->addWidget(TreeView1, 1);
    layout->addWidget(StatusBar1);
    buildkeys();
    builddrop();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));

    FontDialog1 = nullptr; // made at its first use: the first frame does not need it
    m_treefont = font();

    setoutersize(531, 374);
    centreonscreen();
}

TForm1::~TForm1() {
    // The key watch reads this window's members: it must go before they do,
    // as the base class still sends the tree events while it closes.
    delete findChild<QObject*>(QStringLiteral("KeyWatch"), Qt::FindDirectChildrenOnly);
}

void TForm1::buildtoolbar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAccessibleName(QStringLiteral("Панель інструментів"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    const QList<QIcon> pictures = app::toolbarimages();
    // Picture buttons: the spoken name says what the tooltip only hints at.
    auto button = [&](const char* name, int picture, const QString& tip, const QString& spoken,
                      void (TForm1::*handler)()) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setFixedSize(49, 23);
        b->setIcon(pictures.value(picture));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(tip);
        b->setAccessibleName(spoken);
        b->setAutoRaise(true);
        ToolBar1->addWidget(b);
        connect(b, &QToolButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
        return b;
    };
    ToolButton1 = button("ToolButton1", 0, QStringLiteral("Зміна розміру шрифта"),
                         QStringLiteral("Розмір шрифту дерева"), &TForm1::ToolButton1Click);
    ToolButton2 = button("ToolButton2", 1, QStringLiteral("Інформація про властивості"),
                         QStringLiteral("Властивості документа"), &TForm1::ToolButton2Click);
    ToolButton4 = button("ToolButton4", 2, QStringLiteral("Старт"),
                         QStringLiteral("Музика: старт або стоп"), &TForm1::ToolButton4Click);
    // The first letter of the tooltip is the Latin C; the spoken name is all Cyrillic.
    ToolButton5 = button("ToolButton5", 3, QStringLiteral("Cервіс"), QStringLiteral("Сервіс"),
                         &TForm1::ToolButton5Click);
    ToolButton3 = button("ToolButton3", 4, QStringLiteral("Автора,Автора"),
                         QStringLiteral("Про програму та її авторів"), &TForm1::ToolButton3Click);
    ToolBar1->setFixedHeight(33);
}

void TForm1::buildtree() {
    TreeView1 = new widgets::TTreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setToolTip(QStringLiteral("Вибери документ з папки"));
    TreeView1->setAccessibleName(QStringLiteral("Шафи, папки і документи"));
    TreeView1->setimages(app::treeimages());
    connect(TreeView1, &widgets::TTreeView::Change, this, guarded([this] { TreeView1Change(); }));
    connect(TreeView1, &widgets::TTreeView::Change, this, guarded([this] { followselection(); }));
    connect(TreeView1, &widgets::TTreeView::Click, this, guarded([this] { TreeView1Click(); }));
    connect(TreeView1, &widgets::TTreeView::DblClick, this,
            guarded([this] { TreeView1DblClick(); }));
    connect(TreeView1, &widgets::TTreeView::MouseDown, this,
            guarded<Qt::MouseButton, Qt::KeyboardModifiers, int, int>(
                [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
                    TreeView1MouseDown(b, s, x, y);
                }));
    connect(TreeView1, &widgets::TTreeView::MouseMove, this,
            guarded<Qt::MouseButtons, Qt::KeyboardModifiers, int, int>(
                [this](Qt::MouseButtons b, Qt::KeyboardModifiers s, int x, int y) {
                    TreeView1MouseMove(b, s, x, y);
                }));
}

void TForm1::buildstatusbar() {
    StatusBar1 = new widgets::TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(28);
    StatusBar1->setToolTip(QStringLiteral("Інформація про біжучу шафу,папку"));
    StatusBar1->addpanel(cabinetrest, (531 - 100) / 2);
    StatusBar1->addpanel(folderrest, (531 - 100) / 2);
    StatusBar1->addpanel(daterest, 100, Qt::AlignCenter);
    // The date panel's 100 pixels were made for a smaller font than a desktop's.
    QStringList texts{daterest};
    for (int month = 1; month <= 12; ++month)
        texts << platform::datetimetext(QDateTime(QDate(2000, month, 28), QTime(20, 58, 58)));
    StatusBar1->fitpanel(2, texts);
}

// The frame counts only once the window is visible; before that the plain width stands in for it.
int TForm1::outerwidth() const {
    return isVisible() ? frameGeometry().width() : width();
}

void TForm1::FormActivate() {
    // A missing music directory only means no music; the catalog still loads.
    try {
        FileListBox2.SetDirectory(catalog::musicdir(platform::programdir()));
    } catch (const platform::IOError&) {
    }
    setWindowTitle(platform::captiondate(platform::now().date()));
    FormResize();
    pathlist.clear();
    templatelist.clear();
    // Outside the try above: a failing load is not swallowed like a missing music directory, but
    // leaves FormActivate as an exception.
    loadcatalog({}, {});
}

void TForm1::resizeEvent(QResizeEvent* event) {
    widgets::Form::resizeEvent(event);
    widgets::dispatch([this] { FormResize(); });
}

void TForm1::FormResize() {
    const int half = (outerwidth() - StatusBar1->panelwidth(2)) / 2;
    StatusBar1->setpanelwidth(0, half);
    StatusBar1->setpanelwidth(1, half);
}

void TForm1::loadcatalog(platform::TreeData data, catalog::PathIndex paths) {
    ++m_loads;
    m_pathnodes.clear(); // its node numbers go with the tree
    data.reset();
    paths.reset();
    const QString dir = platform::programdir();
    {
        // Through a file server a load takes seconds; any message comes after.
        const widgets::BusyCursor busy;
        try {
            // The snapshot file is written aside while the tree takes the nodes.
            catalogcache.load(dir, data, paths, catalog::snapshotpath(dir));
        } catch (...) {
            // What was read so far stays, as the path index stays parallel to it.
            pathlist = std::move(paths);
            TreeView1->assign(std::move(data));
            throw;
        }
        pathlist = std::move(paths);
        TreeView1->assign(std::move(data));
        catalogcache.waitsnapshot();
        // The file holds these bytes now: the copy and move windows know it again.
        TreeView1->setsnapshottext(catalogcache.snapshot(), catalogcache.snapshotplain());
    }
    fulltextloaded();
    std::vector<platform::UnsafeMount> untold;
    for (const platform::UnsafeMount& mount : catalogcache.unsafemounts())
        if (std::find(m_toldmounts.begin(), m_toldmounts.end(), mount) == m_toldmounts.end())
            untold.push_back(mount);
    m_toldmounts = catalogcache.unsafemounts();
    reportload(untold);
}

void TForm1::updatetree() {
    TreeView1->hide();
    // Shows the tree again on every way out, also when loadcatalog throws; otherwise a failed
    // reload would leave it hidden. The hide and show also let KeyWatch give the tree its focus
    // back.
    struct Reshow {
        widgets::TTreeView* tree;
        ~Reshow() { tree->show(); }
    } reshow{TreeView1};
    TreeView1->collapseall();
    // Emptied, and their storage reused by the load.
    catalog::PathIndex paths = std::exchange(pathlist, {});
    platform::TreeData nodes = TreeView1->assign({});
    // Reset before the load, so that the texts of a node no longer there do not remain if the load
    // fails.
    StatusBar1->settext(0, cabinetrest);
    StatusBar1->settext(1, folderrest);
    StatusBar1->settext(2, daterest);
    loadcatalog(std::move(nodes), std::move(paths));
}

void TForm1::ToolButton1Click() {
    if (!FontDialog1) {
        FontDialog1 = new QFontDialog(this);
        FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
        FontDialog1->setModal(true);
    }
    FontDialog1->setCurrentFont(m_treefont);
    if (FontDialog1->exec() != QDialog::Accepted) return;
    m_treefont = FontDialog1->selectedFont();
    TreeView1->setFont(m_treefont);
}

void TForm1::ToolButton2Click() {
    // Negative when no node is selected; the button then does nothing.
    const int i = TreeView1->selected();
    if (i >= 0) Form7->ShowModalFor(*TreeView1, i);
}

void TForm1::ToolButton3Click() {
    AboutBox->ShowModal();
}

void TForm1::ToolButton5Click() {
    // Form9 starts out null, so the window must have been constructed before this button can be
    // clicked.
    Form9->ShowModal();
}
