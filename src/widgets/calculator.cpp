// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/calculator.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace widgets {

using Key = CalculatorEngine::Key;

// The start value goes through setvalue(), so it is rounded like a result, and one out of range
// starts the engine in the error state. m_fresh makes the first digit replace it rather than
// extend it.
CalculatorEngine::CalculatorEngine(double value, double memory) : m_memory(memory) {
    setvalue(value);
    m_fresh = true;
}

// The 'g' format drops trailing zeros and turns to an exponent when fifteen digits no longer reach
// the point: 1e14 shows as 100000000000000, 1e15 as 1e+15.
QString CalculatorEngine::format(double value) {
    if (value == 0) return QStringLiteral("0"); // no "-0"
    return QString::number(value, 'g', digits);
}

QString CalculatorEngine::display() const {
    return m_error ? QStringLiteral("Error") : m_entry;
}

double CalculatorEngine::entry() const {
    return m_entry.toDouble();
}

double CalculatorEngine::value() const {
    return m_error ? 0 : entry();
}

// Returns false so that a key can set the error and refuse in one statement. m_entry keeps its old
// text, hidden by display() and value() until a clearing key comes.
bool CalculatorEngine::fail() {
    m_error = true;
    return false;
}

// Storing the text drops the digits beyond fifteen: 1 ÷ 3 is kept as 0.333333333333333, and × 3
// then gives 0.999999999999999, not 1. Failure shows only in m_error, which callers have to look
// at.
void CalculatorEngine::setvalue(double value) {
    // Beyond what fifteen digits and an exponent can hold sensibly.
    if (!std::isfinite(value) || std::abs(value) >= 1e300) {
        fail();
        return;
    }
    // What is shown is what is computed with next.
    m_entry = format(value);
}

// The accumulator is the left operand, the entry the right. The accumulator then takes the rounded
// entry, not r, so a chain goes on from exactly what is shown. On failure it keeps its old value.
bool CalculatorEngine::apply() {
    const double a = m_accumulator, b = entry();
    double r = b;
    switch (m_pending) {
    case Key::Add:
        r = a + b;
        break;
    case Key::Subtract:
        r = a - b;
        break;
    case Key::Multiply:
        r = a * b;
        break;
    case Key::Divide:
        if (b == 0) return fail();
        r = a / b;
        break;
    default:
        break;
    }
    setvalue(r);
    if (m_error) return false;
    m_accumulator = entry();
    return true;
}

// Keys work on the text being entered, the accumulator and the pending operation. m_fresh marks
// the text as a finished number that the next digit or point replaces. False makes the dialog
// beep, so a legal key without effect, such as a sign change on 0, still gives true.
bool CalculatorEngine::press(Key key) {
    if (m_error && key != Key::Clear && key != Key::ClearEntry) return false;
    switch (key) {
    case Key::Point:
        if (m_fresh) {
            m_entry = QStringLiteral("0");
            m_fresh = false;
        }
        if (m_entry.contains(QLatin1Char('.')) || m_entry.contains(QLatin1Char('e'))) return false;
        m_entry += QLatin1Char('.');
        return true;
    case Key::Sign:
        // Zero takes no sign, which keeps "-0" off the display. m_fresh is left alone, so a digit
        // after the sign change of a result still starts a new number.
        if (m_entry == QLatin1String("0")) return true;
        if (m_entry.startsWith(QLatin1Char('-')))
            m_entry.remove(0, 1);
        else
            m_entry.prepend(QLatin1Char('-'));
        return true;
    case Key::Add:
    case Key::Subtract:
    case Key::Multiply:
    case Key::Divide:
        // With nothing pending the entry becomes the left operand. Otherwise a typed second
        // operand is used up first, so chains run left to right without precedence: 2 + 3 × 4 =
        // shows 5 at × and ends at 20.
        if (m_pending == Key::Equals)
            m_accumulator = entry();
        else if (!m_fresh && !apply())
            return false;
        m_pending = key; // pressed again: the new operation replaces the old
        m_fresh = true;
        return true;
    case Key::Equals:
        // A pending operation runs even when no second operand was entered, with the shown number
        // on both sides: 5 + = gives 10. A further = finds nothing pending and changes nothing.
        if (m_pending != Key::Equals && !apply()) return false;
        m_pending = Key::Equals;
        m_fresh = true;
        return true;
    case Key::Percent: {
        // 200 + 10 % is 220, 200 × 10 % is 20, 50 ÷ 200 % is 25; alone, a hundredth.
        const bool additive = m_pending == Key::Add || m_pending == Key::Subtract;
        // After + or − the entry becomes that share of the accumulator: in 200 + 10 % the 10 turns
        // into 20, and the = below adds it. If setvalue() fails here, that = is refused and the
        // error stands.
        setvalue(additive ? m_accumulator * entry() / 100 : entry() / 100);
        m_fresh = false;
        return press(Key::Equals);
    }
    case Key::Sqrt:
        if (entry() < 0) return fail();
        // Only the entry changes and the pending operation waits, so 2 + 9 √ = takes the root
        // first and gives 5.
        setvalue(std::sqrt(entry()));
        m_fresh = true;
        return !m_error;
    case Key::Reciprocal:
        if (entry() == 0) return fail();
        setvalue(1 / entry());
        m_fresh = true;
        return !m_error;
    case Key::Backspace:
        if (m_fresh) return false; // a result is not edited
        m_entry.chop(1);
        // Removing the digit of "-5" leaves a lone minus, and removing the point of "-0." leaves
        // "-0"; both fall back to 0 so that the entry stays a plain number.
        if (m_entry.isEmpty() || m_entry == QLatin1String("-") || m_entry == QLatin1String("-0"))
            m_entry = QStringLiteral("0");
        return true;
    case Key::ClearEntry:
        if (m_error) return press(Key::Clear);
        // The accumulator and the pending operation survive, so 5 + 3 CE 4 = gives 9. With m_fresh
        // off, the 0 itself counts as an entered operand.
        m_entry = QStringLiteral("0");
        m_fresh = false;
        return true;
    case Key::Clear:
        // The memory is kept. m_error has to be reset here, because setvalue() and fail() only
        // ever set it.
        m_entry = QStringLiteral("0");
        m_accumulator = 0;
        m_pending = Key::Equals;
        m_error = false;
        m_fresh = true;
        return true;
    case Key::MemoryClear:
        m_memory = 0;
        return true;
    case Key::MemoryRecall:
        setvalue(m_memory);
        m_fresh = true;
        return true;
    case Key::MemoryStore:
        m_memory = entry();
        m_fresh = true;
        return true;
    case Key::MemoryAdd:
        // The sum is tested before it is stored, so a failing M+ leaves the old memory.
        if (!std::isfinite(m_memory + entry())) return fail();
        m_memory += entry();
        m_fresh = true;
        return true;
    default: { // a digit
        // Relies on D0 to D9 being consecutive in Key: D7 − D0 is 7, which gives '7'. A new key
        // without a case of its own would land here and be taken for a digit.
        const QChar digit = QLatin1Char(char('0' + (int(key) - int(Key::D0))));
        if (m_fresh) {
            m_entry = QStringLiteral("0");
            m_fresh = false;
        }
        // The sign and the point do not count, but zeros after the point do: 0.00123 uses five of
        // the fifteen places.
        int count = 0;
        for (QChar c : m_entry)
            count += c.isDigit();
        const bool leadingzero = m_entry == QLatin1String("0") || m_entry == QLatin1String("-0");
        // A lone zero is replaced, not extended: 7 turns "0" into "7" and "-0" into "-7", and
        // another 0 leaves it as it is.
        if (leadingzero) {
            m_entry.chop(1);
            m_entry += digit;
            return true;
        }
        if (m_entry.startsWith(QLatin1String("0.")) || m_entry.startsWith(QLatin1String("-0.")))
            --count; // the zero before the point is no significant digit
        if (count >= digits) return false;
        m_entry += digit;
        return true;
    }
    }
}

// The results of press() are dropped, so a refused key does not stop the rest of the line. A '-'
// is the operation, not a sign: on a cleared engine "-5=" works out 0 − 5, while "5n" enters −5.
void CalculatorEngine::type(const QString& keys) {
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar c = keys[i];
        if (c.isDigit()) {
            press(Key(int(Key::D0) + c.digitValue()));
            continue;
        }
        // A '[' without its ']' two places on falls to the switch and is ignored alone; a complete
        // group is skipped whole, even when the character inside is unknown.
        if (c == QLatin1Char('[') && i + 2 < keys.size() && keys[i + 2] == QLatin1Char(']')) {
            const char m = keys[i + 1].toLatin1();
            i += 2;
            if (m == 'C') press(Key::MemoryClear);
            if (m == 'R') press(Key::MemoryRecall);
            if (m == 'S') press(Key::MemoryStore);
            if (m == '+') press(Key::MemoryAdd);
            continue;
        }
        switch (c.toLatin1()) {
        case '.':
        case ',':
            press(Key::Point);
            break;
        case '+':
            press(Key::Add);
            break;
        case '-':
            press(Key::Subtract);
            break;
        case '*':
            press(Key::Multiply);
            break;
        case '/':
            press(Key::Divide);
            break;
        case '=':
            press(Key::Equals);
            break;
        case '%':
            press(Key::Percent);
            break;
        case 'q':
            press(Key::Sqrt);
            break;
        case 'r':
            press(Key::Reciprocal);
            break;
        case 'n':
            press(Key::Sign);
            break;
        case '<':
            press(Key::Backspace);
            break;
        case 'e':
            press(Key::ClearEntry);
            break;
        case 'c':
            press(Key::Clear);
            break;
        default:
            break;
        }
    }
}

namespace {

struct KeyFace {
    const char* objectname;
    QString text;
    Key key;
    int row, column;
};

} // namespace

CalculatorDialog::CalculatorDialog(double value, double memory, QWidget* parent)
    : QDialog(parent), m_engine(value, memory) {
    setObjectName(QStringLiteral("Calculator"));
    setWindowTitle(QStringLiteral("Calculator"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_memorymark = new QLabel(this);
    m_memorymark->setObjectName(QStringLiteral("MemoryMark"));
    m_memorymark->setFixedWidth(18);
    m_memorymark->setAlignment(Qt::AlignCenter);
    m_memorymark->setFrameShape(QFrame::Panel);
    m_memorymark->setFrameShadow(QFrame::Sunken);
    m_display = new QLabel(this);
    m_display->setObjectName(QStringLiteral("Display"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setFrameShape(QFrame::Panel);
    m_display->setFrameShadow(QFrame::Sunken);
    // A child label normally lets its parent show through; without this the white set in the
    // palette would not be painted.
    m_display->setAutoFillBackground(true);
    QPalette pal = m_display->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_display->setPalette(pal);
    m_display->setMinimumHeight(26);
    QFont big = m_display->font();
    big.setPointSize(11);
    big.setBold(true);
    m_display->setFont(big);
    top->addWidget(m_memorymark);
    top->addWidget(m_display, 1);
    layout->addLayout(top);

    const QList<KeyFace> faces = {
        {"Backspace", QStringLiteral("←"), Key::Backspace, 0, 3},
        {"ClearEntry", QStringLiteral("CE"), Key::ClearEntry, 0, 4},
        {"Clear", QStringLiteral("C"), Key::Clear, 0, 5},
        {"MC", QStringLiteral("MC"), Key::MemoryClear, 1, 0},
        {"MR", QStringLiteral("MR"), Key::MemoryRecall, 2, 0},
        {"MS", QStringLiteral("MS"), Key::MemoryStore, 3, 0},
        {"MPlus", QStringLiteral("M+"), Key::MemoryAdd, 4, 0},
        {"D7", QStringLiteral("7"), Key::D7, 1, 1},
        {"D8", QStringLiteral("8"), Key::D8, 1, 2},
        {"D9", QStringLiteral("9"), Key::D9, 1, 3},
        {"Divide", QStringLiteral("÷"), Key::Divide, 1, 4},
        {"Sqrt", QStringLiteral("√"), Key::Sqrt, 1, 5},
        {"D4", QStringLiteral("4"), Key::D4, 2, 1},
        {"D5", QStringLiteral("5"), Key::D5, 2, 2},
        {"D6", QStringLiteral("6"), Key::D6, 2, 3},
        {"Multiply", QStringLiteral("×"), Key::Multiply, 2, 4},
        {"Percent", QStringLiteral("%"), Key::Percent, 2, 5},
        {"D1", QStringLiteral("1"), Key::D1, 3, 1},
        {"D2", QStringLiteral("2"), Key::D2, 3, 2},
        {"D3", QStringLiteral("3"), Key::D3, 3, 3},
        {"Subtract", QStringLiteral("−"), Key::Subtract, 3, 4},
        {"Reciprocal", QStringLiteral("1/x"), Key::Reciprocal, 3, 5},
        {"D0", QStringLiteral("0"), Key::D0, 4, 1},
        {"Sign", QStringLiteral("±"), Key::Sign, 4, 2},
        {"Point", QStringLiteral("."), Key::Point, 4, 3},
        {"Add", QStringLiteral("+"), Key::Add, 4, 4},
        {"Equals", QStringLiteral("="), Key::Equals, 4, 5},
    };
    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    for (const KeyFace& f : faces) {
        auto* b = new QPushButton(f.text, this);
        b->setObjectName(QLatin1String(f.objectname));
        b->setFocusPolicy(Qt::NoFocus); // the keyboard goes to the calculator
        // Buttons in a QDialog are auto-default unless told otherwise; here Enter means =, so no
        // button may claim it.
        b->setAutoDefault(false);
        b->setFixedSize(36, 28);
        if (f.column == 0 || f.row == 0) b->setStyleSheet(QStringLiteral("color: #a00000"));
        // Copied because the lambda outlives the list, which ends with the constructor.
        const Key key = f.key;
        connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
        grid->addWidget(b, f.row, f.column);
    }
    grid->setColumnMinimumWidth(0, 40);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    for (QPushButton* b : {OKButton, CancelButton}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    refresh();
}

// Reads the label, which the constructor and press() bring up to date; keys given straight to
// engine() do not show here until the next press().
QString CalculatorDialog::display() const {
    return m_display->text();
}

// The display is refreshed after a refused key too, since a failing one has just changed it to
// "Error".
void CalculatorDialog::press(Key key) {
    if (!m_engine.press(key)) QApplication::beep();
    refresh();
}

void CalculatorDialog::refresh() {
    m_display->setText(m_engine.display());
    m_memorymark->setText(m_engine.memory() != 0 ? QStringLiteral("M") : QString());
}

// Ctrl is tested first because R alone is the reciprocal while Ctrl+R recalls the memory. A Ctrl
// combination that is not in the table goes on like the plain key, so Ctrl+C clears.
void CalculatorDialog::keyPressEvent(QKeyEvent* event) {
    const int k = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl) {
        const struct {
            int qt;
            Key key;
        } memory[] = {{Qt::Key_L, Key::MemoryClear},
                      {Qt::Key_R, Key::MemoryRecall},
                      {Qt::Key_M, Key::MemoryStore},
                      {Qt::Key_P, Key::MemoryAdd}};
        for (const auto& m : memory)
            if (k == m.qt) return press(m.key);
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return press(Key(int(Key::D0) + (k - Qt::Key_0)));
    switch (k) {
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return press(Key::Point);
    case Qt::Key_Plus:
        return press(Key::Add);
    case Qt::Key_Minus:
        return press(Key::Subtract);
    case Qt::Key_Asterisk:
        return press(Key::Multiply);
    case Qt::Key_Slash:
        return press(Key::Divide);
    case Qt::Key_Equal:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return press(Key::Equals);
    case Qt::Key_Percent:
        return press(Key::Percent);
    case Qt::Key_At:
        return press(Key::Sqrt);
    case Qt::Key_R:
        return press(Key::Reciprocal);
    case Qt::Key_F9:
        return press(Key::Sign);
    case Qt::Key_Backspace:
        return press(Key::Backspace);
    case Qt::Key_Delete:
        return press(Key::ClearEntry);
    case Qt::Key_C:
        return press(Key::Clear);
    default:
        QDialog::keyPressEvent(event); // Escape cancels
    }
}

// Cancelling leaves Value and Memory untouched. Confirming while "Error" is shown sets Value to 0
// and still returns true.
bool TRxCalculator::Execute(QWidget* parent) {
    CalculatorDialog dialog(Value, Memory, parent);
    dialog.setWindowTitle(Title);
    if (dialog.exec() != QDialog::Accepted) return false;
    Value = dialog.engine().value();
    Memory = dialog.engine().memory();
    return true;
}

} // namespace widgets
