// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The effect label: a line of text drawn raised, sunken or with a shadow.
//
// The look is made of three layers painted in order: the shadow, the
// highlight, then the text itself. Raised puts the highlight toward the upper
// left and the shadow toward the lower right, as if lit from the upper left;
// sunken swaps the two; shadow draws the shadow once, `depth` pixels toward
// the lower right, and the highlight (when shown) one pixel toward the upper
// left. A colour scheme sets the highlight colour, the shadow colour and the
// depth together; any of them set afterwards overrides the scheme's value.
// The background is transparent unless asked otherwise, so the label sits on
// whatever its parent paints.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace widgets {

// The window colours the labels are given by name.
namespace colours {
inline const QColor olive{128, 128, 0};
inline const QColor teal{0, 128, 128};
inline const QColor navy{0, 0, 128};
inline const QColor aqua{0, 255, 255};
inline const QColor yellow{255, 255, 0};
} // namespace colours

// Times New Roman at `points` (96 dots per inch), or the nearest serif face
// this system has (Liberation Serif keeps its widths).
QFont timesnewroman(int points);

class TLabelEffect : public QWidget {
    Q_OBJECT
  public:
    enum class Effect { Raised, Sunken, Shadow };
    // Steel: a pale blue-grey highlight and a slate shadow, one pixel deep.
    // Gold: a pale gold highlight and a bronze shadow, two pixels deep.
    // Custom: whatever colours and depth were set.
    enum class Scheme { Steel, Gold, Custom };

    explicit TLabelEffect(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    Effect effect() const { return m_effect; }
    void setEffect(Effect effect);

    Scheme scheme() const { return m_scheme; }
    // Takes the scheme's colours and depth (Custom keeps the current ones).
    void setScheme(Scheme scheme);
    static QColor schemehighlight(Scheme scheme);
    static QColor schemeshadow(Scheme scheme);
    static int schemedepth(Scheme scheme);

    QColor highlightColour() const { return m_highlight; }
    void setHighlightColour(const QColor& colour);
    QColor shadowColour() const { return m_shadow; }
    void setShadowColour(const QColor& colour);
    // Pixels between the text and its shadow or highlight; at least 1.
    int depth() const { return m_depth; }
    void setDepth(int pixels);
    bool showHighlight() const { return m_showhighlight; }
    void setShowHighlight(bool show);
    bool showShadow() const { return m_showshadow; }
    void setShowShadow(bool show);

    QColor textColour() const { return m_textcolour; }
    void setTextColour(const QColor& colour);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool transparent() const { return m_transparent; }
    // When not transparent the label fills itself with its window colour.
    void setTransparent(bool transparent);

    // Where each layer lands relative to the text, for the current effect and
    // depth; an empty list when the layer is not drawn.
    QList<QPoint> highlightoffsets() const;
    QList<QPoint> shadowoffsets() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    Effect m_effect = Effect::Raised;
    Scheme m_scheme = Scheme::Steel;
    QColor m_highlight;
    QColor m_shadow;
    int m_depth = 1;
    bool m_showhighlight = true;
    bool m_showshadow = true;
    QColor m_textcolour = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_transparent = true;
};

} // namespace widgets
