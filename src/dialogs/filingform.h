// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The copy and move windows, one design: the user picks the destination folder
// of the main tree's selected document in a picker tree, with one click.
//
// The picker's node k always stands for node k of the main tree, and so for
// pathlist entry k: it shows the snapshot when that holds the main tree node
// for node, and the main tree itself otherwise (another instance or an edit
// outside the program may have rewritten the snapshot since the last load).
#include "dialogs/nodeform.h"
#include "operations/operations.h"

#include <QPoint>
#include <QString>

class QFrame;
class QLabel;

namespace widgets {
class TAnimate;
class TCopyProgress;
class TTreeView;
} // namespace widgets

namespace dialogs {

// Where the copy and move windows differ.
struct FilingDesign {
    QString objectname;
    QString caption;
    int panelheight;
    QPoint labelat;
    Qt::Alignment labelalignment;
    QPoint animateat;
    bool editablepicker; // node texts editable in place (this window's tree only)
    QString pickertooltip;
    QString verb;    // the middle line of the question
    QString failure; // the operation's failure text, also for a document whose file is missing
    // The operation, with its refusal texts.
    operations::Outcome (*operation)(const operations::DocumentRef& doc, const QString& description,
                                     const QString& destfolderdir);
};

class FilingForm : public NodeForm {
    Q_OBJECT
  public:
    FilingForm(const FilingDesign& design, QWidget* parent);

    // Every left click in the picker: files the document into the clicked
    // folder after the question, or refuses another kind of node; then closes.
    // A long copy shows its progress and can be stopped, leaving everything
    // as it was; the window then closes without a message.
    void TreeView1Click();

    QFrame* Panel1;
    QLabel* Label1;
    widgets::TAnimate* Animate1;
    widgets::TCopyProgress* Progress1; // under the panel, shown only during a long copy
    widgets::TTreeView* TreeView1;

  protected:
    // Fills the picker and shows the document's description.
    void FormActivate() override;
    // Lets go of the picker's nodes: nothing is kept between openings.
    void FormClose() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const FilingDesign m_design;
};

// Fills `picker` for the main tree `main`: from the snapshot file `snapshotpath`
// when it holds `main` node for node, from `main` itself otherwise; cabinets
// expanded, folders with picture 1, documents with 3 (4 when selected),
// cabinets with 0. When the snapshot cannot be read (missing, unreadable, a
// level the reader refuses), the picker is filled from `main` and the reader's
// error is raised afterwards.
void fillpicker(widgets::TTreeView& picker, const widgets::TTreeView& main,
                const QString& snapshotpath);

} // namespace dialogs
