// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/treemodel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using platform::TreeData;
using widgets::TreeModel;

namespace {

// 0 A
// 1   A1
// 2     d1
// 3   A2
// 4 B
TreeData sample() {
    // The last two arguments are the picture and the picture when selected, so d1 shows 3 and,
    // selected, 4. The returned indexes serve as parents for the nodes that follow.
    TreeData t;
    const int a = t.add(-1, QStringLiteral("A"), 0, 9);
    const int a1 = t.add(a, QStringLiteral("A1"), 1, 1);
    t.add(a1, QStringLiteral("d1"), 3, 4);
    t.add(a, QStringLiteral("A2"), 1, 1);
    t.add(-1, QStringLiteral("B"), 0, 9);
    return t;
}

TEST(TreeModel, RowsAndParentsFollowThePreOrderNodes) {
    TreeModel model(nullptr);
    // Attached before the first load, so that it also watches the model being filled and replaced;
    // in Fatal mode a broken model rule ends the run at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.assign(sample());
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex a = model.index(0, 0);
    const QModelIndex b = model.index(1, 0);
    EXPECT_EQ(a.data().toString(), QStringLiteral("A"));
    EXPECT_EQ(b.data().toString(), QStringLiteral("B"));
    ASSERT_EQ(model.rowCount(a), 2);
    const QModelIndex a2 = model.index(1, 0, a);
    EXPECT_EQ(a2.data().toString(), QStringLiteral("A2"));
    EXPECT_EQ(int(a2.internalId()), 3) << "a row's id is its absolute index";
    EXPECT_EQ(model.parent(a2), a);
    // Node 2 is d1, whose parent A1 is row 0 under A.
    EXPECT_EQ(model.indexat(2).parent(), model.index(0, 0, a));
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
    // A2 is the last child of A, while A1 is followed by A2.
    EXPECT_FALSE(model.hasnextsibling(3));
    EXPECT_TRUE(model.hasnextsibling(1));

    // A second load replaces every row and hands back the old nodes.
    TreeData one;
    one.add(-1, QStringLiteral("C"));
    // The new nodes are moved in and the previous five come back to the caller.
    const TreeData old = model.assign(std::move(one));
    EXPECT_EQ(old.size(), 5);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

TEST(TreeModel, AnEditOfSharedNodesStaysInTheModelThatMadeIt) {
    TreeModel main(nullptr), picker(nullptr);
    main.assign(sample());
    // Both models now show the same nodes. The edit below must give picker nodes of its own, or
    // main would show the new text too.
    picker.share(main);
    QAbstractItemModelTester tester(&picker, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(picker.setData(picker.indexat(1), QStringLiteral("X"), Qt::EditRole))
        << "read-only unless made editable";
    picker.seteditable(true);
    EXPECT_TRUE(picker.flags(picker.indexat(1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(picker.setData(picker.indexat(1), QStringLiteral("Нова"), Qt::EditRole));
    EXPECT_EQ(picker.indexat(1).data().toString(), QStringLiteral("Нова"));
    EXPECT_EQ(main.indexat(1).data().toString(), QStringLiteral("A1"));
}

TEST(TreeModel, PicturesComeFromTheNodeOrItsLevel) {
    TreeModel model(nullptr);
    model.assign(sample());
    EXPECT_EQ(model.imageof(2, false), 3);
    EXPECT_EQ(model.imageof(2, true), 4);
    // The function replaces the nodes' own numbers: node 2 is on level 2 and gives the pair (4,
    // 5), node 0 on level 0 gives (0, 1), whose second number is the selected picture.
    model.setimagesbylevel([](int level) { return std::pair(level * 2, level * 2 + 1); });
    EXPECT_EQ(model.imageof(2, false), 4);
    EXPECT_EQ(model.imageof(0, true), 1);
    EXPECT_FALSE(model.indexat(0).data(Qt::DecorationRole).isValid()) << "no image list set";
}

} // namespace
