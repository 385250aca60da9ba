// SPDX-License-Identifier: GPL-3.0-or-later
// The calculator: key sequences as a table, then the dialog typed into from
// the keyboard, and the component's value and memory across openings.
#include "support/modal.h"
#include "widgets/calculator.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testing_support::onmodalwidget;
using widgets::CalculatorEngine;

TEST(CalculatorEngine, KeySequences) {
    const struct {
        const char* keys;
        const char* display;
        double memory = 0;
    } cases[] = {
        {"", "0"},
        {"2+3=", "5"},
        {"12+30*2=", "84"}, // each operation completes the one before
        {"7-10=", "-3"},
        {"6/4=", "1.5"},
        {"2+3*", "5"},  // the running result shows after the next operation
        {"2+*3=", "6"}, // a second operation replaces the first
        {"5=", "5"},
        {"0.1+0.2=", "0.3"},
        {"2/3=", "0.666666666666667"},                 // fifteen significant digits, rounded
        {"1/3*3=", "0.999999999999999"},               // what is shown is what is computed with
        {"123456789012345678", "123456789012345"},     // a sixteenth digit is refused
        {"0.000000000000001234", "0.000000000000001"}, // fifteen digits typed
        {"999999999999999+1=", "1e+15"},
        {"1.5.2", "1.52"}, // one decimal point
        {",5+1=", "1.5"},  // a comma is the point too
        {"007", "7"},
        {"5n", "-5"},
        {"5nn", "5"},
        {"0n", "0"},
        {"2+3=n", "-5"},
        {"16q", "4"},
        {"2q", "1.4142135623731"},
        {"4r", "0.25"},
        {"200+10%", "220"},
        {"200*10%", "20"},
        {"50/200%", "25"},
        {"50%", "0.5"},
        {"123<", "12"},
        {"1<<<", "0"},
        {"5n<", "0"},
        {"2+3=<", "5"},   // a result is not edited
        {"12e3", "3"},    // clear entry
        {"2+12e3=", "5"}, // ... keeps the pending operation
        {"2+3c", "0"},
        {"2+3c4=", "4"},
        {"1/0=", "Error"},
        {"1/0=5+", "Error"}, // the error stands until cleared
        {"1/0=c7", "7"},
        {"1/0=e7", "7"},
        {"4nq", "Error"},
        {"0r", "Error"},
        {"5[S]c[R]", "5", 5},
        {"5[S]3[+][R]", "8", 8},
        {"5[S][C][R]", "0", 0},
        {"4[S]2+[R]=", "6", 4},
    };
    for (const auto& c : cases) {
        CalculatorEngine calc;
        calc.type(QString::fromUtf8(c.keys));
        EXPECT_EQ(calc.display(), QString::fromUtf8(c.display)) << c.keys;
        EXPECT_EQ(calc.memory(), c.memory) << c.keys;
    }
    // An overflow is an error, never "inf".
    CalculatorEngine calc;
    calc.type(QStringLiteral("1000000000000000*").repeated(21) + "=");
    EXPECT_EQ(calc.display(), QStringLiteral("Error"));
}

TEST(CalculatorEngine, RefusedKeysSayFalse) {
    CalculatorEngine calc;
    calc.type("123456789012345");
    EXPECT_FALSE(calc.press(CalculatorEngine::Key::D6));
    calc.type("c1/0");
    EXPECT_FALSE(calc.press(CalculatorEngine::Key::Equals));
    EXPECT_TRUE(calc.error());
    EXPECT_EQ(calc.value(), 0);
    EXPECT_FALSE(calc.press(CalculatorEngine::Key::D1));
    EXPECT_TRUE(calc.press(CalculatorEngine::Key::Clear));
    EXPECT_FALSE(calc.error());
}

TEST(CalculatorEngine, StartsFromAValueAndMemory) {
    CalculatorEngine calc(5, 7);
    EXPECT_EQ(calc.display(), QStringLiteral("5"));
    calc.type("3"); // typing replaces the value shown
    EXPECT_EQ(calc.display(), QStringLiteral("3"));
    CalculatorEngine added(5, 7);
    added.type("+1=[R]");
    EXPECT_EQ(added.display(), QStringLiteral("7"));
}

// Runs `act` on the calculator dialog once it is shown modally.
void whendialog(QObject* context, std::function<void(widgets::CalculatorDialog*)> act) {
    onmodalwidget(context, [act](QWidget* w) {
        auto* dialog = qobject_cast<widgets::CalculatorDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
}

class CalculatorDialogTest : public ::testing::Test {
  public:
    QWidget context;
    widgets::TRxCalculator calculator;
};

TEST_F(CalculatorDialogTest, TypedKeysAndConfirmCarryTheValueToTheNextOpening) {
    QString shown, title;
    whendialog(&context, [&](widgets::CalculatorDialog* d) {
        title = d->windowTitle();
        shown = d->display();
        QTest::keyClicks(d, "2+3");
        QTest::keyClick(d, Qt::Key_Return); // = on the calculator, not OK
        EXPECT_TRUE(d->isVisible());
        d->OKButton->click();
    });
    EXPECT_TRUE(calculator.Execute(&context));
    EXPECT_EQ(title, QStringLiteral("Calculator"));
    EXPECT_EQ(shown, QStringLiteral("0")); // the first opening starts from 0
    EXPECT_EQ(calculator.Value, 5);

    whendialog(&context, [&](widgets::CalculatorDialog* d) {
        shown = d->display();
        QTest::keyClicks(d, "*4=");
        d->CancelButton->click();
    });
    EXPECT_FALSE(calculator.Execute(&context));
    EXPECT_EQ(shown, QStringLiteral("5"));
    EXPECT_EQ(calculator.Value, 5); // cancelled: the value of the opening before

    whendialog(&context, [&](widgets::CalculatorDialog* d) {
        shown = d->display();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(calculator.Execute(&context));
    EXPECT_EQ(shown, QStringLiteral("5"));
}

TEST_F(CalculatorDialogTest, MemoryKeysClickedAndTyped) {
    QString mark;
    whendialog(&context, [&](widgets::CalculatorDialog* d) {
        d->findChild<QPushButton*>("D9")->click();
        d->findChild<QPushButton*>("MS")->click();
        mark = d->findChild<QLabel*>("MemoryMark")->text();
        QTest::keyClick(d, Qt::Key_Delete); // clear entry
        QTest::keyClick(d, Qt::Key_1);
        QTest::keyClick(d, Qt::Key_P, Qt::ControlModifier); // M+
        QTest::keyClick(d, Qt::Key_R, Qt::ControlModifier); // MR
        d->OKButton->click();
    });
    EXPECT_TRUE(calculator.Execute(&context));
    EXPECT_EQ(mark, QStringLiteral("M"));
    EXPECT_EQ(calculator.Memory, 10);
    EXPECT_EQ(calculator.Value, 10);

    // Cancelling keeps the memory as it was too.
    whendialog(&context, [&](widgets::CalculatorDialog* d) {
        d->findChild<QPushButton*>("MC")->click();
        d->CancelButton->click();
    });
    calculator.Execute(&context);
    EXPECT_EQ(calculator.Memory, 10);
}

TEST_F(CalculatorDialogTest, DivisionByZeroShowsAnErrorState) {
    QString shown;
    whendialog(&context, [&](widgets::CalculatorDialog* d) {
        for (const char* key : {"D1", "Divide", "D0", "Equals"})
            d->findChild<QPushButton*>(key)->click();
        shown = d->display();
        d->OKButton->click();
    });
    EXPECT_TRUE(calculator.Execute(&context));
    EXPECT_EQ(shown, QStringLiteral("Error"));
    EXPECT_EQ(calculator.Value, 0);
}

} // namespace
