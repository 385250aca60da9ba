// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calculator dialog of an office calculator: digits, decimal point, sign
// change, + − × ÷, =, percent, square root, reciprocal, backspace, clear
// entry, clear and the memory keys, typed or clicked, 15 significant digits.
//
// TRxCalculator is the component a window keeps: Execute() shows the dialog
// modally, starting from Value and Memory; they take the dialog's display and
// memory only when it is confirmed.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace widgets {

// The arithmetic, without a window. An error (division by zero, the root of
// a negative number, a result out of range) shows "Error" and takes only
// clearing keys until cleared; keys that do nothing then report false.
class CalculatorEngine {
  public:
    enum class Key {
        D0,
        D1,
        D2,
        D3,
        D4,
        D5,
        D6,
        D7,
        D8,
        D9,
        Point,
        Sign,
        Add,
        Subtract,
        Multiply,
        Divide,
        Equals,
        Percent,
        Sqrt,
        Reciprocal,
        Backspace,
        ClearEntry,
        Clear,
        MemoryClear,
        MemoryRecall,
        MemoryStore,
        MemoryAdd
    };
    static constexpr int digits = 15;

    explicit CalculatorEngine(double value = 0, double memory = 0);
    // False when the key is refused (an error stands, or a sixteenth digit).
    bool press(Key key);
    // Presses the keys a keyboard line names: digits, ". , + - * / = % ",
    // 'q' √, 'r' 1/x, 'n' ±, '<' backspace, 'e' CE, 'c' C, and the memory
    // keys "[C]" "[R]" "[S]" "[+]". Unknown characters are ignored.
    void type(const QString& keys);

    QString display() const;
    double value() const; // what the display shows; 0 in the error state
    double memory() const { return m_memory; }
    bool error() const { return m_error; }

    // Fifteen significant digits, no trailing zeros, '.' as the point.
    static QString format(double value);

  private:
    void setvalue(double value);
    bool fail();
    double entry() const;
    bool apply(); // the pending operation on the accumulator and the entry

    QString m_entry = QStringLiteral("0");
    bool m_fresh = true; // the next digit starts a new entry
    double m_accumulator = 0;
    Key m_pending = Key::Equals; // Equals: no operation pending
    double m_memory = 0;
    bool m_error = false;
};

class CalculatorDialog : public QDialog {
    Q_OBJECT
  public:
    CalculatorDialog(double value, double memory, QWidget* parent = nullptr);
    CalculatorEngine& engine() { return m_engine; }
    QString display() const;
    QPushButton* OKButton;
    QPushButton* CancelButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void press(CalculatorEngine::Key key);
    void refresh();
    CalculatorEngine m_engine;
    QLabel* m_display;
    QLabel* m_memorymark;
};

class TRxCalculator {
  public:
    QString Title = QStringLiteral("Calculator");
    double Value = 0;
    double Memory = 0;
    // True when confirmed.
    bool Execute(QWidget* parent = nullptr);
};

} // namespace widgets
