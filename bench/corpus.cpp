// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus.h"

#include "platform/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <zip.h>

namespace corpus {

namespace {

// Makes repeatable Ukrainian documents in several office formats and keeps numbered sets of them
// on disk between runs. ukrainian() draws words from this table with a seeded generator; the
// writers turn such text into files, zipped formats through writezip(), plain text and RTF through
// writebytes(), PDF by painting and .xls by one Python run. documents() ties them together: it
// gives each number a format, a text and a marker word, and creates the file "complete" last,
// which lets a later run reuse the directory. Draws index this table by position, so adding or
// reordering words changes the text a seed gives.
const char* const words[] = {"договір",
                             "рахунок",
                             "накладна",
                             "акт",
                             "виконаних",
                             "робіт",
                             "поставки",
                             "товариство",
                             "обмеженою",
                             "відповідальністю",
                             "підприємство",
                             "директор",
                             "бухгалтер",
                             "головний",
                             "відділ",
                             "кадрів",
                             "наказ",
                             "розпорядження",
                             "заява",
                             "відпустку",
                             "щорічну",
                             "основну",
                             "працівника",
                             "згідно",
                             "з",
                             "положенням",
                             "про",
                             "оплату",
                             "праці",
                             "сума",
                             "гривень",
                             "без",
                             "податку",
                             "на",
                             "додану",
                             "вартість",
                             "замовник",
                             "виконавець",
                             "сторони",
                             "домовилися",
                             "що",
                             "термін",
                             "дії",
                             "продовжується",
                             "до",
                             "повного",
                             "виконання",
                             "зобов’язань",
                             "пам'ять",
                             "обов'язок",
                             "з’єднання",
                             "м’ясо",
                             "сім'я",
                             "їхній",
                             "ґанок",
                             "європейський",
                             "інформація",
                             "звіт",
                             "квартал",
                             "перший",
                             "другий",
                             "третій",
                             "четвертий",
                             "рік",
                             "місяць",
                             "січня",
                             "лютого",
                             "березня",
                             "квітня",
                             "травня",
                             "червня",
                             "липня",
                             "серпня",
                             "вересня",
                             "жовтня",
                             "листопада",
                             "грудня",
                             "протокол",
                             "засідання",
                             "комісії",
                             "рішення",
                             "затвердити",
                             "план",
                             "заходів",
                             "щодо",
                             "підготовки",
                             "документів",
                             "архів",
                             "справа",
                             "опис",
                             "зберігання",
                             "постійного",
                             "тимчасового",
                             "папка",
                             "шафа",
                             "кабінет",
                             "печатка",
                             "підпис",
                             "дата",
                             "номер",
                             "вхідний",
                             "вихідний",
                             "лист",
                             "відповідь",
                             "запит",
                             "копія",
                             "оригінал",
                             "службова",
                             "записка",
                             "доповідна",
                             "пояснювальна",
                             "характеристика",
                             "довідка",
                             "витяг",
                             "реєстр",
                             "журнал",
                             "облік",
                             "контроль",
                             "виконання",
                             "строк",
                             "тиждень",
                             "день",
                             "година",
                             "місто",
                             "Київ",
                             "Львів",
                             "Харків",
                             "Одеса",
                             "Дніпро",
                             "вулиця",
                             "будинок",
                             "офіс",
                             "телефон",
                             "електронна",
                             "пошта",
                             "адреса"};
// Taken from the array itself, so the modulo in ukrainian() stays in range when words are added or
// removed.
constexpr int wordcount = int(sizeof words / sizeof *words);

// A linear congruential generator on 32 bits, where the overflow of the unsigned product is the
// modulus. The whole state is x, so equal starting values give equal sequences on every platform;
// the texts depend on that.
struct Random {
    quint32 x;
    quint32 next() {
        x = x * 1664525u + 1013904223u;
        // The low bits of such a generator repeat with short periods, and callers take small
        // remainders of the result, so the lowest eight are dropped. What comes back is below
        // 2^24.
        return x >> 8;
    }
};

// Replaces <, >, & and the double quote with entities. Text has to pass through here before it
// goes into an XML template, or one ampersand would make the part malformed; apostrophes stay as
// they are, which element content allows.
QString xmlescaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Replaces what the file held. A short write counts as failure, and the flush brings out errors
// that Qt's own buffer would otherwise hold back until the file is closed, when no one looks at
// them.
bool writebytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// Lets a unique_ptr drop an archive on the early returns of writezip(): zip_discard() frees the
// handle without writing anything to disk.
struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// A zip of `parts` (name, content), deflated, the first one stored as the
// OpenDocument mimetype must be.
bool writezip(const QString& path, const QList<QPair<QString, QByteArray>>& parts,
              bool firststored) {
    // ZIP_EXCL below makes zip_open() fail on an existing file, so an older copy goes first;
    // without this a second write to the same path would return false.
    QFile::remove(path);
    int error = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error));
    if (!archive) return false;
    // The sources are made with a free flag of 0, so libzip neither copies nor frees the bytes.
    // This vector has to hold them until zip_close() has returned.
    std::vector<QByteArray> keep; // libzip reads the buffers at close
    keep.reserve(size_t(parts.size()));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        keep.push_back(parts[i].second);
        zip_source_t* source = zip_source_buffer(archive.get(), keep.back().constData(),
                                                 zip_uint64_t(keep.back().size()), 0);
        if (!source) return false;
        const zip_int64_t index = zip_file_add(archive.get(), parts[i].first.toUtf8().constData(),
                                               source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over a source only when zip_file_add() succeeds; after a failure
            // it still belongs to us and must be freed here. On success, freeing it would be a
            // double free.
            zip_source_free(source);
            return false;
        }
        // Only the entry at index 0 can be stored, so a caller that passes firststored must put
        // that part at the head of the list. The last argument, 0, asks for the default
        // compression level.
        zip_set_file_compression(archive.get(), zip_uint64_t(index),
                                 i == 0 && firststored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The file is written here, not by the calls above. After a failure the handle is still open
    // and the deleter discards it; after success libzip has freed it, so the pointer is released
    // to keep the deleter off it.
    if (zip_close(archive.get()) != 0) return false;
    (void)archive.release();
    return true;
}

// Empty lines vanish: "a\n\nb\n" gives two paragraphs, not four. Writers that use this number
// their rows, slides and pages by what is left, while writetext(), writertf() and writexls() work
// on the text as it stands.
QStringList paragraphs(const QString& text) {
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// One w:p with a single run for each paragraph. xml:space="preserve" keeps spaces at the ends of a
// run, which a reader may otherwise strip.
QByteArray docxbody(const QString& text) {
    QString body;
    for (const QString& p : paragraphs(text))
        body += QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>")
                    .arg(xmlescaped(p));
    // The body goes in with one arg() call, and arg() does not search what it has just inserted,
    // so a "%1" in the text comes through unchanged. A second arg() chained after it would replace
    // such a marker.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
               "main\"><w:body>%1</w:body></w:document>")
        .arg(body)
        .toUtf8();
}

// The package's list of part types: defaults by extension for .rels and .xml, and an override for
// the main part. `main` comes without a leading slash, as the template adds it:
// "word/document.xml" becomes "/word/document.xml".
QByteArray contenttypes(const QString& main, const QString& type) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" "
               "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/%1\" ContentType=\"%2\"/></Types>")
        .arg(main, type)
        .toUtf8();
}

// The package's root relationship, through which a reader finds the main part. The target is
// relative to the package root, so it must be the same string that contenttypes() was given.
QByteArray relationships(const QString& main) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "officeDocument\" Target=\"%1\"/></Relationships>")
        .arg(main)
        .toUtf8();
}

// `suffix` must be in lower case already, which writeoffice() sees to. Anything other than docx or
// xlsx takes the presentation branch.
bool writeooxml(const QString& path, const QString& text, const QString& suffix) {
    QList<QPair<QString, QByteArray>> parts;
    const QString ns = QStringLiteral("http://schemas.openxmlformats.org/");
    if (suffix == u"docx") {
        parts = {{"[Content_Types].xml",
                  contenttypes("word/document.xml", "application/vnd.openxmlformats-officedocument."
                                                    "wordprocessingml.document.main+xml")},
                 {"_rels/.rels", relationships("word/document.xml")},
                 {"word/document.xml", docxbody(text)}};
    } else if (suffix == u"xlsx") {
        // Each line a shared string in column A, and its number in column B.
        QString strings, rows;
        const QStringList lines = paragraphs(text);
        // Rows count from 1 and shared strings from 0. The first line becomes cell A1 with string
        // index 0 and B1 with the number 1000; the third becomes A3 with index 2 and B3 with 1002.
        // Both strings must grow in the same loop, or the indexes would point at other lines.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            strings += QStringLiteral("<si><t>%1</t></si>").arg(xmlescaped(lines[i]));
            rows += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c>"
                                   "<c r=\"B%1\"><v>%3</v></c></row>")
                        .arg(i + 1)
                        .arg(i)
                        .arg(1000 + i);
        }
        // Where a template takes both the namespace and the text, they go into a single arg(ns,
        // ...) call, which replaces the two markers in one pass. Chained calls would also replace
        // a "%2" that stands in the text.
        parts = {
            {"[Content_Types].xml",
             contenttypes("xl/workbook.xml",
                          "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
                          "main+xml")},
            {"_rels/.rels", relationships("xl/workbook.xml")},
            {"xl/workbook.xml",
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook "
                            "xmlns=\"%1spreadsheetml/2006/main\"><sheets><sheet name=\"Аркуш1\" "
                            "sheetId=\"1\"/></sheets></workbook>")
                 .arg(ns)
                 .toUtf8()},
            {"xl/sharedStrings.xml",
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst "
                            "xmlns=\"%1spreadsheetml/2006/main\">%2</sst>")
                 .arg(ns, strings)
                 .toUtf8()},
            {"xl/worksheets/sheet1.xml",
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                            "xmlns=\"%1spreadsheetml/2006/main\"><sheetData>%2</sheetData>"
                            "</worksheet>")
                 .arg(ns, rows)
                 .toUtf8()}};
    } else {
        // A slide a line.
        parts = {{"[Content_Types].xml",
                  contenttypes("ppt/presentation.xml",
                               "application/vnd.openxmlformats-officedocument.presentationml."
                               "presentation.main+xml")},
                 {"_rels/.rels", relationships("ppt/presentation.xml")},
                 {"ppt/presentation.xml",
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:presentation "
                                 "xmlns:p=\"%1presentationml/2006/main\"/>")
                      .arg(ns)
                      .toUtf8()}};
        const QStringList lines = paragraphs(text);
        // Slide files are numbered from 1, so three paragraphs give slide1.xml to slide3.xml.
        for (qsizetype i = 0; i < lines.size(); ++i)
            parts.append({QStringLiteral("ppt/slides/slide%1.xml").arg(i + 1),
                          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:sld "
                                         "xmlns:p=\"%1presentationml/2006/main\" "
                                         "xmlns:a=\"%1drawingml/2006/main\"><p:cSld><p:spTree>"
                                         "<p:sp><p:txBody><a:p><a:r><a:t>%2</a:t></a:r></a:p>"
                                         "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>")
                              .arg(ns, xmlescaped(lines[i]))
                              .toUtf8()});
    }
    return writezip(path, parts, false);
}

// Each of the three kinds wraps the paragraphs in its own body element, and the rest of the
// package is shared. A suffix other than odt or ods is written as a presentation, and `suffix` is
// compared as it stands, so it must be in lower case.
bool writeopendocument(const QString& path, const QString& text, const QString& suffix) {
    const QString mimetype = QStringLiteral("application/vnd.oasis.opendocument.%1")
                                 .arg(suffix == u"odt"   ? "text"
                                      : suffix == u"ods" ? "spreadsheet"
                                                         : "presentation");
    QString body;
    const QStringList lines = paragraphs(text);
    if (suffix == u"odt") {
        for (const QString& p : lines)
            body += QStringLiteral("<text:p>%1</text:p>").arg(xmlescaped(p));
        body = QStringLiteral("<office:text>%1</office:text>").arg(body);
    } else if (suffix == u"ods") {
        for (const QString& p : lines)
            body +=
                QStringLiteral("<table:table-row><table:table-cell office:value-type=\"string\">"
                               "<text:p>%1</text:p></table:table-cell></table:table-row>")
                    .arg(xmlescaped(p));
        body = QStringLiteral("<office:spreadsheet><table:table table:name=\"Аркуш1\">%1"
                              "</table:table></office:spreadsheet>")
                   .arg(body);
    } else {
        // The page number is filled in first and the text last, so a marker such as "%2" inside a
        // paragraph is not taken for one of the template's.
        for (qsizetype i = 0; i < lines.size(); ++i)
            body += QStringLiteral("<draw:page draw:name=\"page%1\"><draw:frame><draw:text-box>"
                                   "<text:p>%2</text:p></draw:text-box></draw:frame></draw:page>")
                        .arg(i + 1)
                        .arg(xmlescaped(lines[i]));
        body = QStringLiteral("<office:presentation>%1</office:presentation>").arg(body);
    }
    // The namespace prefixes used by the three branches above (office, text, table, draw) are all
    // declared on this root element; a new element with another prefix needs its declaration here.
    const QByteArray content =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
            "office:version=\"1.2\"><office:body>%1</office:body></office:document-content>")
            .arg(body)
            .toUtf8();
    const QByteArray manifest =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
            "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
            "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" "
            "manifest:media-type=\"%1\"/><manifest:file-entry manifest:full-path=\"content.xml\" "
            "manifest:media-type=\"text/xml\"/></manifest:manifest>")
            .arg(mimetype)
            .toUtf8();
    // The mimetype part has to stay first and is the one stored without compression, so that a
    // program can recognise the format from the opening bytes of the file. It must equal the media
    // type the manifest gives for "/".
    return writezip(path,
                    {{"mimetype", mimetype.toUtf8()},
                     {"content.xml", content},
                     {"META-INF/manifest.xml", manifest}},
                    true);
}

// Ends with a slash, and callers append directory names to it directly.
QString benchroot() {
    return QDir::tempPath() + QStringLiteral("/foldarium-bench/");
}

} // namespace

// Whole sentences are added until the UTF-8 size reaches `bytes`, so the result can run over by
// part of a sentence, and zero gives an empty string. The text depends on the number and order of
// the draws: one more or one fewer changes everything after it.
QString ukrainian(quint32 seed, qsizetype bytes) {
    // The multiplication wraps at 32 bits and spreads neighbouring seeds far apart, so documents 1
    // and 2 do not start from neighbouring states. Seed 0 starts at x = 1, whose first draw is
    // 3967065.
    Random random{seed * 2654435761u + 1};
    QString text;
    qsizetype size = 0;
    int sentences = 0;
    while (size < bytes) {
        // Between 6 and 14 words. With seed 0 the first draw, 3967065, is divisible by 9, so the
        // first sentence has 6.
        const int length = 6 + int(random.next() % 9);
        QString sentence;
        for (int w = 0; w < length; ++w) {
            QString word = QString::fromUtf8(words[random.next() % wordcount]);
            if (w == 0) word[0] = word[0].toUpper();
            // About one word in 23 becomes a number sign with a number below 10000. The word has
            // been drawn by then and is thrown away, even at the start of a sentence.
            if (random.next() % 23 == 0) word = QStringLiteral("№ %1").arg(random.next() % 10000);
            if (!sentence.isEmpty()) sentence += u' ';
            sentence += word;
            // The last word gets no comma because the full stop follows it. For that word the test
            // stops before the draw, so it uses up one random number fewer.
            if (w + 1 < length && random.next() % 9 == 0) sentence += u',';
        }
        sentence += QStringLiteral(". ");
        text += sentence;
        // Counted in bytes, not characters: a Cyrillic letter takes two bytes in UTF-8, so the
        // text has far fewer characters than `bytes`.
        size += sentence.toUtf8().size();
        // After every sixth sentence the trailing space gives way to a line break, which ends a
        // paragraph. Both are one byte long, so `size` stays right.
        if (++sentences % 6 == 0) {
            text.chop(1);
            text += u'\n';
        }
    }
    return text;
}

// Each decimal digit picks the letter at its position: 0 gives "шифрб" and 42 gives "шифржг". `n`
// must not be negative, since a minus sign has no digit value. Markers differ as whole words only:
// that of 4, "шифрж", is also the beginning of that of 42, so a prefix search finds both.
QString markerof(int n) {
    // Letters for digits: a word no prose above contains.
    static const QString letters = QStringLiteral("бвгджзклмн");
    QString marker = QStringLiteral("шифр");
    const QString digits = QString::number(n);
    for (const QChar d : digits)
        marker += letters[d.digitValue()];
    return marker;
}

// The text is encoded in full before the file is opened, so text that cannot be encoded leaves an
// existing file alone.
bool writetext(const QString& path, const QString& text, Encoding encoding) {
    QByteArray bytes;
    if (encoding == Encoding::utf8) {
        bytes = text.toUtf8();
    } else if (encoding == Encoding::cp1251) {
        // A failed encoding becomes an empty array here, and the check after the branches turns it
        // into false.
        bytes = platform::cp1251::encode(text).value_or(QByteArray());
    } else {
        // KOI8-U: the table inverted, letter by letter.
        static const QString high =
            QStringLiteral("─│┌┐└┘├┤┬┴┼▀▄█▌▐░▒▓⌠■∙√≈≤≥\u00A0⌡°²·÷═║╒ёє╔ії╗╘╙╚╛ґ╝╞╟╠╡ЁЄ╣ІЇ╦╧╨"
                           "╩╪Ґ╬©юабцдефгхийклмнопярстужвьызшэщчъЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ");
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                bytes += char(c.unicode());
                continue;
            }
            // The table lists the characters of bytes 0x80 to 0xFF in order, so a position plus
            // 0x80 is the byte: "ю" stands at 64 and becomes 0xC0. Its order and length must not
            // change.
            const qsizetype at = high.indexOf(c);
            // One character outside the table refuses the whole text. The number sign and the
            // curly apostrophe that ukrainian() can produce are not in it, so its prose may be
            // refused in this encoding.
            if (at < 0) return false;
            bytes += char(0x80 + at);
        }
    }
    // Empty text is valid and makes an empty file; only text that was there and gave no bytes is a
    // failure.
    if (bytes.isEmpty() && !text.isEmpty()) return false;
    return writebytes(path, bytes);
}

bool writertf(const QString& path, const QString& text) {
    // As Word writes it: Windows-1251 bytes as \'hh, the rest as \uN.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times "
                     "New Roman;}}{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator corpus;}"
                     "{\\info{\\title Документ}}\\pard\\plain\\f0\\fs24 ";
    for (const QChar c : text) {
        if (c == u'\n') {
            rtf += "\\par\r\n";
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            // These three characters are RTF syntax, and without the backslash a brace in the text
            // would open or close a group.
            rtf += '\\';
            rtf += char(c.unicode());
        } else if (c.unicode() < 0x80) {
            rtf += char(c.unicode());
        } else if (const auto b = platform::cp1251::encode(QString(c))) {
            // The two hex digits are read in the code page the header names with \ansicpg1251: "а"
            // is byte 0xE0 and is written as \'e0.
            rtf += QByteArray("\\'") + b->toHex();
        } else {
            rtf += "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
        }
    }
    rtf += "\\par}";
    return writebytes(path, rtf);
}

// The suffix alone decides: one that begins with "o" gives an OpenDocument package, the rest
// Office Open XML. It is put in lower case here, as both writers compare it exactly.
bool writeoffice(const QString& path, const QString& text) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.startsWith(u'o')) return writeopendocument(path, text, suffix);
    return writeooxml(path, text, suffix);
}

// Needs a running QGuiApplication, since Qt's fonts and text drawing depend on it. The writer is
// declared before the painter and so outlives it, as a paint device must.
bool writepdf(const QString& path, const QString& text) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots an inch one device unit is one point, so the 10-unit margins below are 10 points.
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Документ"));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int width = writer.width() - 20, height = writer.height() - 20;
    // drawText() places the baseline at y, so the first line starts an ascent below the margin;
    // otherwise the tops of its letters would lie in the margin. The same sum follows each new
    // page.
    int y = metrics.ascent() + 10;
    // Words laid out in lines by hand: the writer draws them, poppler reads
    // them back in the same order.
    for (const QString& paragraph : paragraphs(text)) {
        QString line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            // A word wider than the page on an empty line is kept and drawn on a line of its own.
            // Without the second condition an empty line would be drawn before it.
            if (metrics.horizontalAdvance(longer) > width && !line.isEmpty()) {
                painter.drawText(10, y, line);
                y += metrics.lineSpacing();
                line = word;
                if (y > height) {
                    writer.newPage();
                    y = metrics.ascent() + 10;
                }
            } else {
                line = longer;
            }
        }
        // The loop draws a line only when the next word does not fit, so the last line of the
        // paragraph is still waiting here.
        painter.drawText(10, y, line);
        y += metrics.lineSpacing();
        if (y > height) {
            writer.newPage();
            y = metrics.ascent() + 10;
        }
    }
    // Ending the painter finishes the document, so its result is part of the success of the write.
    return painter.end();
}

bool writexls(const QList<QPair<QString, QString>>& pathsandtexts) {
    // Spares a caller without workbooks the need for Python: documents(3) makes a PDF, a .docx and
    // an .odt and gets by without it.
    if (pathsandtexts.isEmpty()) return true;
    // One process for them all: pairs of lines (path, then the text with its
    // line breaks as U+2028) on its input; a row a paragraph.
    static const char script[] = R"(import sys, xlwt
lines = sys.stdin.read().split('\n')
for i in range(0, len(lines) - 1, 2):
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('Аркуш1')
    for row, text in enumerate(lines[i + 1].split('\u2028')):
        sheet.write(row, 0, text[:32000])
    book.save(lines[i])
)";
    // Two lines for each workbook, so a path must not contain a line break, or the pairs after it
    // would shift. The final line break leaves an empty last element, which the script's range
    // leaves out: two workbooks give five elements, and i takes 0 and 2.
    QByteArray input;
    for (const auto& [path, text] : pathsandtexts) {
        QString flat = text;
        flat.replace(u'\n', QChar(0x2028));
        input += path.toUtf8() + '\n' + flat.toUtf8() + '\n';
    }
    QProcess python;
    // Debian's own interpreter, where its python3-xlwt is.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!python.waitForStarted()) return false;
    python.write(input);
    // The script reads its input to the end before it makes anything, so it would wait forever if
    // the channel stayed open. Data still in the buffer is sent before the channel closes.
    python.closeWriteChannel();
    // Waits up to ten minutes for the whole batch. A Python exception ends the script with a
    // nonzero code, so one workbook that cannot be saved makes the call return false, though those
    // before it are already on disk.
    return python.waitForFinished(600000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// The set is known by its count alone. After a change to the prose, the markers or a writer, the
// kept directories must be deleted by hand, or the old files will still be used.
QList<Document> documents(int count) {
    const QString dir = benchroot() + QStringLiteral("documents%1/").arg(count);
    QList<Document> list;
    QList<QPair<QString, QString>> sheets;
    const bool made = QFile::exists(dir + QStringLiteral("complete"));
    if (!made) {
        // Without the "complete" file the directory may hold part of an interrupted run, so it is
        // made again from nothing.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    static const char* const kinds[] = {"pdf", "docx", "odt", "xls", "txt"};
    for (int n = 0; n < count; ++n) {
        QString suffix = QString::fromLatin1(kinds[n % 5]);
        // The fifth kind alternates: 4 and 14 are .txt, 9 and 19 are .rtf.
        if (suffix == u"txt" && (n / 5) % 2 == 1) suffix = QStringLiteral("rtf");
        const QString path = dir + QStringLiteral("%1.%2").arg(n, 5, 10, QChar(u'0')).arg(suffix);
        // Filled in before the check for a finished set, so a reused set gives the same paths and
        // markers without a file being opened. Numbers are padded to five digits, as in 00004.txt.
        list.append({path, markerof(n)});
        if (made) continue;
        // The number is also the seed, so a document has the same text whatever the count. The
        // marker follows on a line of its own and so becomes the last paragraph.
        const QString text = ukrainian(quint32(n), 20000) + u'\n' + markerof(n) + u'\n';
        bool ok = true;
        if (suffix == u"pdf")
            ok = writepdf(path, text);
        else if (suffix == u"docx" || suffix == u"odt")
            ok = writeoffice(path, text);
        else if (suffix == u"xls")
            sheets.append({path, text});
        else if (suffix == u"rtf")
            ok = writertf(path, text);
        else
            ok = writetext(path, text, (n / 10) % 2 ? Encoding::cp1251 : Encoding::utf8);
        if (!ok) qFatal("corpus: cannot write %s", qPrintable(path));
    }
    if (!made) {
        // Workbooks were only collected in the loop and are written here in one go, because
        // starting Python for each would be slow.
        if (!writexls(sheets)) qFatal("corpus: python3-xlwt could not write the workbooks");
        // Must stay the last write. The qFatal() calls above end the program before it, so a
        // failed run leaves no "complete" file and the next one starts over.
        writebytes(dir + QStringLiteral("complete"), {});
    }
    return list;
}

} // namespace corpus
