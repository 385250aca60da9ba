// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/createnewdoc.h"

#include "catalog/catalogpaths.h"
#include "operations/operations.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "storage/fileops.h"
#include "storage/inifile.h"
#include "storage/paths.h"
#include "widgets/dispatch.h"
#include "widgets/msgbox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// Runs the window that creates a document from one of a cabinet's templates. Each activation
// clears the combo box and, when templates are found, fills it and templatelist side by side from
// the template directory. The button then uses the box's current index to take the path from the
// list, so both must be filled in the same order, one entry each per template.
QStringList templatelist;
widgets::FirstUse<TForm11> Form11;

namespace {

bool fileexists(const QString& path) {
    const auto info = platform::fileops().stat(platform::diskpath(path));
    return info && !info->isdir;
}

} // namespace

TForm11::TForm11(QWidget* parent) : dialogs::NodeForm(parent) {
    setupwindow(QStringLiteral("Form11"), QStringLiteral("Створення нового документа"), 588, 264);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setAccessibleName(QStringLiteral("Шаблон нового документа"));
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // What is typed is the description, not a new entry, and no entry's text
    // is put in its place; the entry chosen last stays current while typing.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setDuplicatesEnabled(true);
    ComboBox1->setGeometry(8, 48, 561, ComboBox1->sizeHint().height());

    // The first letter is the Latin C, as it always was.
    Button1 = new QPushButton(QStringLiteral("Cтворити новий документ"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(80, 144, 417, 25);
    connect(Button1, &QPushButton::clicked, this, widgets::guarded([this] { Button1Click(); }));
}

void TForm11::FormActivate() {
    const QString cabinet = pathlist.at(nodeparent());
    ComboBox1->clear();
    ComboBox1->clearEditText();
    ComboBox1->hide();
    // Without this file the box stays hidden and empty, which Button1Click answers with a warning.
    // templatelist keeps its earlier paths on this early return, but the box's count is checked
    // before the list is read.
    if (!fileexists(catalog::exampleinipath(cabinet))) return;
    ComboBox1->show();
    FileListBox1.SetDirectory(catalog::templatepath(cabinet, QString()));
    if (FileListBox1.Count() == 0) return;
    const platform::IniText ini = platform::TIniFile(catalog::exampleinipath(cabinet)).read();
    templatelist.clear();
    for (const QString& name : FileListBox1.Items()) {
        // A template without a description still gets an entry, shown as -?-, so that index k
        // means the same template in the box and in templatelist.
        ComboBox1->addItem(ini.value(name, catalog::key::description, QStringLiteral("-?-")));
        templatelist << catalog::templatepath(cabinet, name);
    }
    ComboBox1->setCurrentIndex(0);
}

void TForm11::Button1Click() {
    if (ComboBox1->count() == 0) {
        widgets::warning(QStringLiteral("Папка не передбачає створення нових документів "));
        Close();
        return;
    }
    // The index picks the template while the field's text becomes the description: with entry 2
    // chosen and other text typed over it, templatelist[2] is still the source. An index of -1, or
    // one past the list, throws before anything is created.
    const int k = ComboBox1->currentIndex();
    if (k < 0 || k >= templatelist.size())
        throw platform::Error(QStringLiteral("List index out of bounds (%1)").arg(k));
    const operations::Outcome outcome = operations::createdocument(
        pathlist.at(node()), templatelist.at(k), ComboBox1->currentText(), platform::now());
    keepundo(outcome);
    if (!outcome.done()) widgets::warning(outcome.refusal);
    Close();
}
