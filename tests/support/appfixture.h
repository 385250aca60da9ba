// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary program directory with a small catalog, and the program's
// eleven windows made over it exactly as at start-up.
#include "support/boxes.h"
#include "support/tempdir.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

// Lays out catalog files in a program directory.
class CatalogBuilder {
  public:
    explicit CatalogBuilder(const TempDir& dir) : m_dir(dir) {}
    // bookcase.ini with one section per cabinet: {description, path}.
    void bookcase(const QList<QPair<QString, QString>>& cabinets) const;
    // An INI file of Description keys: {section, description}, at `relative`.
    void descriptions(const QString& relative,
                      const QList<QPair<QString, QString>>& sections) const;
    void file(const QString& relative, const QByteArray& bytes = "x") const {
        m_dir.write(relative, bytes);
    }

    // Two cabinets:
    //   Бухгалтерія (cab1/): Звіти (F1: a.txt "Річний звіт", b.txt "Баланс"),
    //                        Накази (F2: no DOC.INI, empty directory)
    //   Кадри (cab2/):       Заяви (G1: c.txt "Заява на відпустку")
    void standard() const;

  private:
    const TempDir& m_dir;
};

// Absolute indexes of the standard catalog.
namespace standard {
inline constexpr int cabinet1 = 0, folderF1 = 1, docA = 2, docB = 3, folderF2 = 4;
inline constexpr int cabinet2 = 5, folderG1 = 6, docC = 7;
} // namespace standard

class AppFixture : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;
    // Makes the windows and shows the main window (its activation loads).
    void start();
    // What the tree shows, one "level|text" per node in pre-order.
    QStringList treelines() const;

    TempDir dir;
    CatalogBuilder catalog{dir};
    std::unique_ptr<BoxScript> boxes;
    bool started = false;
};

} // namespace testing_support
