// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A status bar of panels with fixed widths and texts, addressed by number.
#include <QStringList>
#include <QWidget>
#include <vector>

// Keeps a row of labels whose text, width and alignment are looked up by panel number in three
// vectors of equal length. Adding a panel, changing a width and resizing all end in place(), which
// lays the row out again from the left.
class QLabel;

namespace widgets {

class TStatusBar : public QWidget {
    Q_OBJECT
  public:
    explicit TStatusBar(QWidget* parent = nullptr);

    int addpanel(const QString& text, int width,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    int count() const { return int(m_panels.size()); }
    QString text(int panel) const;
    void settext(int panel, const QString& text);
    // The width set, or wider when the panel's own texts (see fitpanel) need it.
    int panelwidth(int panel) const;
    void setpanelwidth(int panel, int width);
    // Makes the panel at least as wide as the widest of `texts` needs in its
    // font, whatever the fonts of the desktop, so these texts are never cut.
    void fitpanel(int panel, const QStringList& texts);
    QLabel* label(int panel) const { return m_panels[size_t(panel)]; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void place();
    void align(size_t panel);
    std::vector<QLabel*> m_panels;
    std::vector<int> m_widths;
    std::vector<Qt::Alignment> m_alignments;
    std::vector<QStringList> m_fits;
};

} // namespace widgets
