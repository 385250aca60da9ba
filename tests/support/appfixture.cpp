// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/appfixture.h"

#include "app/enduserfm.h"
#include "app/windows.h"
#include "platform/datetime.h"
#include "storage/paths.h"
#include "widgets/treeview.h"

namespace testing_support {

// Sections are numbered from 1 in list order. Description and path go into one arg() call, so a
// "%3" inside a description is not replaced by the path.
void CatalogBuilder::bookcase(const QList<QPair<QString, QString>>& cabinets) const {
    QString text;
    int n = 1;
    for (const auto& [description, path] : cabinets)
        text += QStringLiteral("[%1]\nDescription=%2\nPath=%3\n").arg(n++).arg(description, path);
    m_dir.writetext(QStringLiteral("bookcase.ini"), text);
}

// Writes only the INI text; the folders or files named by the sections must be created separately.
void CatalogBuilder::descriptions(const QString& relative,
                                  const QList<QPair<QString, QString>>& sections) const {
    QString text;
    for (const auto& [section, description] : sections)
        text += QStringLiteral("[%1]\nDescription=%2\n").arg(section, description);
    m_dir.writetext(relative, text);
}

// The order fixes the row numbers that tests use: cab1, F1, a.txt, b.txt, F2, cab2, G1, c.txt as 0
// to 7. Adding an entry shifts those after it.
void CatalogBuilder::standard() const {
    const QString root = m_dir.path();
    bookcase({{QStringLiteral("Бухгалтерія"), root + "cab1/"},
              {QStringLiteral("Кадри"), root + "cab2/"}});
    descriptions("cab1/FOLDER.INI",
                 {{"F1", QStringLiteral("Звіти")}, {"F2", QStringLiteral("Накази")}});
    descriptions("cab1/F1/DOC.INI",
                 {{"a.txt", QStringLiteral("Річний звіт")}, {"b.txt", QStringLiteral("Баланс")}});
    file("cab1/F1/a.txt");
    file("cab1/F1/b.txt");
    // F2 has no files, so nothing else would create its directory.
    m_dir.mkdir("cab1/F2");
    descriptions("cab2/FOLDER.INI", {{"G1", QStringLiteral("Заяви")}});
    descriptions("cab2/G1/DOC.INI", {{"c.txt", QStringLiteral("Заява на відпустку")}});
    file("cab2/G1/c.txt");
}

void AppFixture::SetUp() {
    platform::setprogramdir(dir.path());
    platform::setdateformats(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));
    boxes = std::make_unique<BoxScript>();
}

// The windows go first, while the box script and settings they may use still exist.
void AppFixture::TearDown() {
    if (started) app::destroywindows();
    boxes.reset();
    platform::setnow(QDateTime());
    platform::setdateformats(QString(), QString());
}

void AppFixture::start() {
    app::createwindows();
    // Set before show(), so the windows are destroyed even if loading fails there.
    started = true;
    Form1->show();
}

// Needs start() first, as it reads the tree of Form1.
QStringList AppFixture::treelines() const {
    QStringList lines;
    const widgets::TTreeView* tree = Form1->TreeView1;
    for (int i = 0; i < tree->count(); ++i)
        lines << QStringLiteral("%1|%2").arg(tree->level(i)).arg(tree->text(i));
    return lines;
}

} // namespace testing_support
