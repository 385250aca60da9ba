// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's find by the documents' text: the field and its list of
// matches below the tree, and the index kept up to date in the background.
#include "app/enduserfm.h"

#include "fulltext/indexer.h"
#include "platform/parallel.h"
#include "storage/paths.h"
#include "widgets/dispatch.h"
#include "widgets/treeview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using widgets::guarded;

namespace {

// Read by fulltextloaded() alone. While it is false a load neither makes an indexer nor hands a
// new document list to one that exists.
bool indexingon = true;

// The limit on hits that both searches in fulltextsearch() ask for. They must share it, as the
// second one supplies contexts for hits the first one listed.
constexpr int shownmatches = 50;
// The matches that come with their line of context at once: more than the
// list shows; the others get theirs right after, as it costs a read of the
// document's whole text each.
constexpr int firstcontexts = 10;

// A match's line of context as rich text, its found words marked.
QString contexthtml(const QString& context) {
    // Ordinary characters collect in `plain` and are escaped a run at a time, while the tags for
    // the two mark characters go straight into the result. So a "<" in the document shows as text,
    // yet the highlighting still works.
    QString html;
    html.reserve(context.size() + 64);
    QString plain;
    auto flush = [&] {
        html += plain.toHtmlEscaped();
        plain.clear();
    };
    for (const QChar c : context) {
        if (c == fulltext::markopen) {
            flush();
            html += QLatin1String("<b style=\"background-color:#fff3a0\">");
        } else if (c == fulltext::markclose) {
            flush();
            html += QLatin1String("</b>");
        } else {
            // A line break in the document becomes a space, one for one, so the context reads as a
            // single line.
            plain += c == QLatin1Char('\n') || c == QLatin1Char('\r') ? QLatin1Char(' ') : c;
        }
    }
    // The text after the last mark is still waiting in `plain`. Without this call it would be
    // lost, and a context with no marks would come out empty.
    flush();
    return html;
}

// The three texts are filled in by one arg() call, so a "%2" that happens to stand in a
// description is not taken for a placeholder, as it could be with chained calls.
QString matchhtml(const QString& description, const QString& place, const QString& context) {
    return QStringLiteral("<b>%1</b> — %2<br>%3")
        .arg(description.toHtmlEscaped(), place.toHtmlEscaped(), contexthtml(context));
}

// The same context for places that take no markup: the marks are dropped and runs of white space,
// line breaks included, shrink to one space.
QString plaintext(QString context) {
    context.remove(fulltext::markopen);
    context.remove(fulltext::markclose);
    return context.simplified();
}

// Keys of the field: Escape closes, Down goes to the list.
class FullTextKeys : public QObject {
  public:
    // The form is also the QObject parent, so the filter is destroyed along with it and needs no
    // other owner.
    explicit FullTextKeys(TForm1* form) : QObject(form), m_form(form) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Enter key of the number pad arrives with KeypadModifier, so that one is let through.
        // With Shift, Ctrl or Alt held, the key goes on to the widget as usual.
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            return false;
        if (key->key() == Qt::Key_Escape) {
            widgets::dispatch([this] { m_form->fulltextclose(); });
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            widgets::dispatch([this] { m_form->fulltextgo(); });
            return true;
        }
        // Down is taken from the field alone. In the list it must reach the list itself, or the
        // user could not move through the matches.
        if (watched == m_form->FullTextEdit1 && key->key() == Qt::Key_Down &&
            m_form->FullTextList1->count() > 0) {
            m_form->FullTextList1->setFocus();
            if (m_form->FullTextList1->currentRow() < 0) m_form->FullTextList1->setCurrentRow(0);
            return true;
        }
        return false;
    }

  private:
    TForm1* m_form;
};

} // namespace

// Takes effect at the next load. An indexer already made is neither stopped nor removed.
void TForm1::setfulltextindexing(bool on) {
    indexingon = on;
}

// Builds the panel once, hidden. A non-null FullText1 tells the other methods that the field,
// list, label, button and timer exist too, so they must all be made here.
void TForm1::buildfulltext() {
    if (FullText1) return;
    FullText1 = new QWidget(this);
    FullText1->setObjectName(QStringLiteral("FullText1"));
    FullText1->setAccessibleName(QStringLiteral("Пошук у тексті документів"));
    auto* column = new QVBoxLayout(FullText1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    FullTextEdit1 = new QLineEdit(FullText1);
    FullTextEdit1->setObjectName(QStringLiteral("FullTextEdit1"));
    FullTextEdit1->setAccessibleName(QStringLiteral("Слова для пошуку в тексті документів"));
    FullTextEdit1->setPlaceholderText(
        QStringLiteral("Пошук у тексті документів (Enter - вибрати, ще раз - відкрити)"));
    FullTextEdit1->setClearButtonEnabled(true);
    FullTextState1 = new QLabel(FullText1);
    FullTextState1->setObjectName(QStringLiteral("FullTextState1"));
    FullTextState1->setAccessibleName(QStringLiteral("Стан індексування"));
    FullTextPause1 = new QToolButton(FullText1);
    FullTextPause1->setObjectName(QStringLiteral("FullTextPause1"));
    FullTextPause1->setText(QStringLiteral("Пауза"));
    FullTextPause1->setAccessibleName(QStringLiteral("Призупинити індексування"));
    FullTextPause1->setToolTip(QStringLiteral("Призупинити або продовжити індексування"));
    // A click on the button leaves the keyboard in the field or the list.
    FullTextPause1->setFocusPolicy(Qt::NoFocus);
    row->addWidget(FullTextEdit1, 1);
    row->addWidget(FullTextState1);
    row->addWidget(FullTextPause1);
    column->addLayout(row);
    FullTextList1 = new QListWidget(FullText1);
    FullTextList1->setObjectName(QStringLiteral("FullTextList1"));
    FullTextList1->setAccessibleName(QStringLiteral("Знайдені документи"));
    FullTextList1->setFixedHeight(140);
    FullTextList1->setWordWrap(false);
    column->addWidget(FullTextList1);
    FullText1->hide();
    // Relies on the form's layout being a QVBoxLayout that already holds FindEdit1. For a missing
    // widget indexOf() gives -1, and the panel would land at position 0, the top of the window.
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(box->indexOf(FindEdit1) + 1, FullText1);

    connect(FullTextEdit1, &QLineEdit::textChanged, this, guarded([this] { fulltextsearch(); }));
    connect(FullTextList1, &QListWidget::itemDoubleClicked, this,
            guarded([this] { fulltextgo(); }));
    connect(FullTextPause1, &QToolButton::clicked, this, guarded([this] { fulltextpause(); }));
    auto* keys = new FullTextKeys(this);
    FullTextEdit1->installEventFilter(keys);
    FullTextList1->installEventFilter(keys);

    // Not started here: fulltextopen() starts it and fulltextclose() stops it, so the state is
    // polled twice a second only while the panel is open.
    m_fulltexttimer = new QTimer(this);
    m_fulltexttimer->setObjectName(QStringLiteral("FullTextTimer1"));
    m_fulltexttimer->setInterval(500);
    connect(m_fulltexttimer, &QTimer::timeout, this, guarded([this] { fulltextprogress(); }));
}

// The earlier words are kept but selected, so typing replaces them. The direct call to
// fulltextprogress() shows the state without waiting for the first tick.
void TForm1::fulltextopen() {
    buildfulltext();
    FullText1->show();
    FullTextEdit1->selectAll();
    FullTextEdit1->setFocus();
    m_fulltexttimer->start();
    fulltextprogress();
}

// Hides the panel without clearing its words or matches, and leaves the background indexing alone.
void TForm1::fulltextclose() {
    if (!FullText1) return;
    FullText1->hide();
    m_fulltexttimer->stop();
    TreeView1->setFocus();
}

void TForm1::fulltextloaded() {
    // Node numbers hold for one load only. The map is filled again by the next search that needs
    // it, and the forgotten choice keeps the next Enter from counting as a second one.
    m_pathnodes.clear();
    m_fulltextchosen = -1;
    if (!indexingon) return;
    // Later, so that neither the first frame nor a rebuild waits for the copy
    // of the document list; not at all when another load has begun meanwhile
    // (a load on a file server lets timers through with the tree half made).
    QTimer::singleShot(0, this, guarded([this, load = m_loads] {
                           if (load != m_loads) return;
                           if (!m_indexer)
                               m_indexer = std::make_unique<fulltext::BackgroundIndexer>(
                                   fulltext::indexfile(platform::programdir()),
                                   platform::parallelthreads());
                           m_indexer->update(fulltext::documentsof(TreeView1->data(), pathlist));
                       }));
}

void TForm1::fulltextpause() {
    if (!m_indexer) return;
    m_indexer->setpaused(!m_indexer->paused());
    fulltextprogress();
}

// Runs on each tick, and directly after opening and pausing. The order of the tests matters: an
// error hides any count, and a pause is mentioned only while work remains. With 30 of 200 done,
// the label gives both numbers; once finished, just the total.
void TForm1::fulltextprogress() {
    if (!FullText1) return;
    QString state;
    bool running = false;
    if (m_indexer) {
        const fulltext::BackgroundIndexer::Progress p = m_indexer->progress();
        running = p.running;
        if (!p.error.isEmpty())
            state = QStringLiteral("Індекс недоступний");
        else if (p.running && m_indexer->paused())
            state = QStringLiteral("Індексування призупинено: %1 з %2").arg(p.done).arg(p.total);
        else if (p.running)
            state = QStringLiteral("Індексування: %1 з %2").arg(p.done).arg(p.total);
        else
            state = QStringLiteral("Проіндексовано: %1").arg(p.total);
        // Set even when the error is empty, which clears the tool tip left by an earlier failure.
        FullTextState1->setToolTip(p.error);
        FullTextPause1->setText(m_indexer->paused() ? QStringLiteral("Продовжити")
                                                    : QStringLiteral("Пауза"));
        FullTextPause1->setAccessibleName(m_indexer->paused()
                                              ? QStringLiteral("Продовжити індексування")
                                              : QStringLiteral("Призупинити індексування"));
    }
    // With no indexer there is nothing to pause: the button is disabled and the label empty.
    FullTextPause1->setEnabled(running);
    FullTextState1->setText(state);
    // What was listed while the index was still filling is asked again once.
    if (m_fulltextincomplete && !running) fulltextsearch();
}

void TForm1::fulltextsearch() {
    buildfulltext();
    FullTextList1->clear();
    m_fulltextchosen = -1;
    const QString words = FullTextEdit1->text();
    // Noted before the search is made. If indexing ends while the search runs, the flag is still
    // set, and fulltextprogress() asks once more. Noted afterwards, such a search could miss
    // documents and never be repeated.
    m_fulltextincomplete = m_indexer && m_indexer->progress().running;
    if (fulltext::matchquery(words).isEmpty()) return;
    std::vector<fulltext::Hit> hits;
    try {
        if (!m_searchindex)
            m_searchindex =
                std::make_unique<fulltext::Index>(fulltext::indexfile(platform::programdir()));
        hits = m_searchindex->search(words, shownmatches, firstcontexts);
    } catch (const fulltext::IndexError& error) {
        // A cache being made anew by the indexer: the next keystroke asks again.
        m_searchindex.reset();
        // The list stays empty, and the reason shows here until fulltextprogress() next sets the
        // tool tip from the indexer.
        FullTextState1->setToolTip(QString::fromUtf8(error.what()));
        return;
    }
    // Filled by the first search after a load. The tree and pathlist share their indexes, so `i`
    // is bounded by both. If two documents had the same path, the later node would win.
    if (m_pathnodes.isEmpty()) {
        const platform::TreeData& tree = TreeView1->data();
        for (int i = 0; i < tree.size() && i < pathlist.size(); ++i)
            if (tree[i].level == 2) m_pathnodes.insert(pathlist.at(i), i);
    }
    for (const fulltext::Hit& hit : hits) {
        const int node = m_pathnodes.value(hit.path, -1);
        if (node < 0) continue; // gone from the catalog since it was indexed
        const QString place = hit.cabinet + QStringLiteral(" / ") + hit.folder;
        auto* item = new QListWidgetItem(FullTextList1);
        // showcontext() reads the node and the place back from the item, so they must be stored
        // before it is called. The id lets the later search find its row.
        item->setData(Qt::UserRole, node);
        item->setData(Qt::UserRole + 1, hit.id);
        item->setData(Qt::UserRole + 2, place);
        auto* label = new QLabel(FullTextList1);
        label->setTextFormat(Qt::RichText);
        label->setContentsMargins(3, 1, 3, 1);
        showcontext(item, label, hit.context);
        item->setSizeHint(label->sizeHint());
        FullTextList1->setItemWidget(item, label);
    }
    if (FullTextList1->count() > 0) FullTextList1->setCurrentRow(0);
    if (int(hits.size()) > firstcontexts) {
        // The rest of the lines of context, unless the words change first.
        QTimer::singleShot(
            0, FullTextList1, guarded([this, words, load = m_loads] {
                // Typing another letter makes this search pointless, a failed search may have
                // dropped the index, and a new load changes what the node numbers mean.
                if (FullTextEdit1->text() != words || !m_searchindex || load != m_loads) return;
                std::vector<fulltext::Hit> all;
                try {
                    all = m_searchindex->search(words, shownmatches);
                } catch (const fulltext::IndexError&) {
                    m_searchindex.reset();
                    return;
                }
                // Keyed by id, not by position: hits gone from the catalog got no row, and the
                // index may have changed between the two searches.
                QHash<qint64, QString> contexts;
                for (const fulltext::Hit& hit : all)
                    contexts.insert(hit.id, hit.context);
                for (int row = firstcontexts; row < FullTextList1->count(); ++row) {
                    QListWidgetItem* item = FullTextList1->item(row);
                    auto* label = qobject_cast<QLabel*>(FullTextList1->itemWidget(item));
                    const qint64 id = item->data(Qt::UserRole + 1).toLongLong();
                    // The note about unfinished indexing is a row without a label, so it is passed
                    // over here.
                    if (label && contexts.contains(id))
                        showcontext(item, label, contexts.value(id));
                }
            }));
    }
    if (m_fulltextincomplete) {
        auto* note = new QListWidgetItem(
            QStringLiteral("Індексування ще триває: знайдено, можливо, не все"), FullTextList1);
        note->setFlags(Qt::NoItemFlags);
        // The -1 makes fulltextgo() ignore this row, even when it is the only one.
        note->setData(Qt::UserRole, -1);
    }
}

// Called when a row is made and again when its context arrives later. The item itself has no text,
// as the label draws it, so the plain wording is stored for screen readers.
void TForm1::showcontext(QListWidgetItem* item, QLabel* label, const QString& context) {
    const int node = item->data(Qt::UserRole).toInt();
    const QString place = item->data(Qt::UserRole + 2).toString();
    const QString plain = TreeView1->text(node) + QStringLiteral(" — ") + place +
                          QStringLiteral(": ") + plaintext(context);
    item->setData(Qt::AccessibleTextRole, plain);
    item->setToolTip(plain);
    label->setText(matchhtml(TreeView1->text(node), place, context));
    // The row takes its height from the item, not from the label, so it is measured again after
    // the text changes.
    item->setSizeHint(label->sizeHint());
}

void TForm1::fulltextgo() {
    if (!FullTextList1) return;
    QListWidgetItem* item = FullTextList1->currentItem();
    if (!item && FullTextList1->count() > 0) item = FullTextList1->item(0);
    const int node = item ? item->data(Qt::UserRole).toInt() : -1;
    // Covers an empty list and the note, which both give -1, and a number beyond the present tree.
    if (node < 0 || node >= TreeView1->data().size()) return;
    // The first Enter on node 12 selects it and remembers 12; the second finds both still 12 and
    // opens it. If the user has selected another node in between, Enter only selects 12 again.
    if (node == m_fulltextchosen && TreeView1->selected() == node) {
        TreeView1DblClick(); // the second Enter opens it
        return;
    }
    // As Ctrl+F's find: a keyboard move, so nothing registers.
    TreeView1->select(node);
    m_fulltextchosen = node;
}
