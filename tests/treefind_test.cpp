// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a node by a piece of its text.
#include "platform/treefind.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// 0 Бухгалтерія
//   1 Звіти
//     2 Річний звіт
//     3 Баланс
//   4 Накази
// 5 Відділ кадрів
//   6 ЇЖАК і Ґанок
//     7 Заява на відпустку
TreeData sample() {
    // add() takes the parent's index first, and a node's own index is its place in the order of
    // adding. The calls must therefore stay in pre-order: the sixth call makes node 5, under which
    // the seventh then hangs node 6.
    TreeData t;
    t.add(-1, u"Бухгалтерія");
    t.add(0, u"Звіти");
    t.add(1, u"Річний звіт");
    t.add(1, u"Баланс");
    t.add(0, u"Накази");
    t.add(-1, u"Відділ кадрів");
    t.add(5, u"ЇЖАК і Ґанок");
    t.add(6, u"Заява на відпустку");
    return t;
}

// Each case gives a start node, a direction and the index expected, or -1. Going back for "заява"
// from node 1 passes node 0, wraps to the end and stops at node 7. A start of -1 stands for no
// selection: Here then begins at node 0, Previous at node 7.
TEST(TreeFind, FindsInTreeOrderFromTheStartRoundThePastEnd) {
    const TreeData tree = sample();
    struct Case {
        const char* what;
        const char16_t* needle;
        int start;
        FindFrom from;
        int found;
    };
    const Case cases[] = {
        {"here includes the start", u"звіт", 1, FindFrom::Here, 1},
        {"next skips the start", u"звіт", 1, FindFrom::Next, 2},
        {"next wraps round to the start itself", u"звіт", 2, FindFrom::Next, 1},
        {"the only match is found again", u"баланс", 3, FindFrom::Next, 3},
        {"previous goes back", u"звіт", 2, FindFrom::Previous, 1},
        {"previous wraps round past the first node", u"заява", 1, FindFrom::Previous, 7},
        {"collapsed or not, every node counts", u"відпустку", 0, FindFrom::Here, 7},
        {"upper case finds lower case", u"РІЧНИЙ", 0, FindFrom::Here, 2},
        {"Ukrainian letters fold: Ї Ґ і", u"їжак І ґАНОК", 0, FindFrom::Here, 6},
        {"a letter no text holds", u"Є", 0, FindFrom::Here, -1},
        {"the end of a text", u"ок", 0, FindFrom::Here, 6},
        {"no match across two texts", u"звітбаланс", 0, FindFrom::Here, -1},
        {"no match", u"наказ №", 0, FindFrom::Here, -1},
        {"nothing selected starts at the first node", u"і", -1, FindFrom::Here, 0},
        {"nothing selected, going back, starts at the last", u"і", -1, FindFrom::Previous, 7},
        {"a needle longer than any text", u"Бухгалтерія і ще багато", 0, FindFrom::Here, -1},
        {"an empty needle finds nothing", u"", 0, FindFrom::Here, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findtext(tree, QStringView(c.needle), c.start, c.from), c.found) << c.what;
}

TEST(TreeFind, AnEmptyTreeHasNoMatch) {
    // With no nodes there is neither a first nor a last one to begin at, so a start of -1 must
    // still end in -1.
    EXPECT_EQ(findtext(TreeData(), u"a", -1, FindFrom::Here), -1);
}

TEST(TreeFind, FoldingKeepsEveryPosition) {
    EXPECT_EQ(casefolded(u"ЇжАк Ґ ABC"), QStringLiteral("їжак ґ abc"));
    // Full case folding would turn ß into "ss" and İ into two units, and the emoji is a surrogate
    // pair. The size must stay 4 units, so that a position in the folded text is the same position
    // in the original.
    const QString odd = QStringLiteral("ß\U0001F600İ"); // no unit grows, none is lost
    EXPECT_EQ(casefolded(odd).size(), odd.size());
}

} // namespace
