// SPDX-License-Identifier: GPL-3.0-or-later
// Office Open XML and OpenDocument: a zip of XML parts, read entry by entry in
// small pieces, so neither a huge part nor a zip bomb is ever held whole.
#include "extractors/extractors.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>
#include <zip.h>

namespace extractors {

namespace {

// No part of a real document is this large unpacked, nor packed this tightly.
constexpr qint64 partbytes = 256LL << 20;
constexpr qint64 ratiofrom = 1LL << 20; // smaller parts may pack as they like
constexpr qint64 maxratio = 100;
// Nor do all its text parts together unpack to more, however many there are.
constexpr qint64 documentbytes = 1LL << 30;

class XmlText {
  public:
    explicit XmlText(Sink& sink) : sink_(sink) {}

    void feed(QByteArrayView piece) {
        xml_.addData(piece.toByteArray());
        drain();
    }
    // False when the XML was broken or ended early. Fed piece by piece, the
    // reader cannot tell the end of the data from a pause in it, so the root
    // element's end is what counts.
    bool finish() {
        drain();
        return !broken() && closed_;
    }
    bool broken() const {
        return xml_.hasError() && xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError;
    }

  private:
    void drain() {
        while (!sink_.full()) {
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
                return;
            const QStringView name = xml_.name();
            if (token == QXmlStreamReader::StartElement) {
                ++depth_;
                start(name);
            } else if (token == QXmlStreamReader::EndElement) {
                closed_ = --depth_ == 0;
                end(name);
            } else if (token == QXmlStreamReader::Characters && hidden_ == 0) {
                if (xml_.isWhitespace())
                    sink_.brk(u' ');
                else
                    sink_.append(xml_.text());
            }
        }
    }

    void start(QStringView name) {
        // Field codes, deleted text, formulas, a sheet's printed headers and
        // footers (layout codes around a word or two), and a cell's index
        // into the shared strings are not the document's words.
        // A drawing's fallback for older readers repeats its text box.
        if (hidden_ > 0 || name == u"instrText" || name == u"delText" || name == u"f" ||
            name == u"headerFooter" || name == u"Fallback" || (name == u"v" && sharedcell_)) {
            ++hidden_;
            return;
        }
        if (name == u"c") sharedcell_ = xml_.attributes().value(QStringLiteral("t")) == u"s";
        if (name == u"tab") sink_.brk(u'\t');
        if (name == u"br" || name == u"cr" || name == u"line-break") sink_.brk();
        if (name == u"s") sink_.brk(u' ');
    }

    void end(QStringView name) {
        if (hidden_ > 0) {
            --hidden_;
            return;
        }
        if (name == u"p" || name == u"h" || name == u"tr" || name == u"row" || name == u"si" ||
            name == u"table-row")
            sink_.brk();
        else if (name == u"c" || name == u"tc" || name == u"table-cell")
            sink_.brk(u'\t');
    }

    QXmlStreamReader xml_;
    Sink& sink_;
    int hidden_ = 0; // depth inside elements whose text is not the document's
    bool sharedcell_ = false;
    int depth_ = 0;
    bool closed_ = false;
};

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The parts holding a document's text, in reading order.
QStringList partsof(const QString& suffix, zip_t* archive) {
    QStringList parts;
    if (suffix.startsWith(u'o')) return {QStringLiteral("content.xml")};
    QRegularExpression pattern;
    if (suffix == u"docx")
        pattern.setPattern(QStringLiteral(
            R"(^word/(document|footnotes|endnotes|comments|header\d*|footer\d*)\.xml$)"));
    else if (suffix == u"xlsx")
        pattern.setPattern(QStringLiteral(R"(^xl/(sharedStrings|worksheets/sheet\d+)\.xml$)"));
    else
        pattern.setPattern(
            QStringLiteral(R"(^ppt/(slides/slide|notesSlides/notesSlide)\d+\.xml$)"));
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && i < 100000; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (name && pattern.match(QString::fromUtf8(name)).hasMatch())
            parts << QString::fromUtf8(name);
    }
    // slide2 before slide10, and the body before headers.
    std::sort(parts.begin(), parts.end(), [](const QString& a, const QString& b) {
        const bool abody = a.contains(u"document") || a.contains(u"sharedStrings");
        const bool bbody = b.contains(u"document") || b.contains(u"sharedStrings");
        if (abody != bbody) return abody;
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    return parts;
}

// Reads one part through `text`; a status other than ok stops the document.
Status readpart(zip_t* archive, const QString& part, XmlText& text, Sink& sink, qint64& unpacked) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, part.toUtf8().constData(), 0, &stat) != 0) return Status::damaged;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return Status::encrypted;
    const qint64 size = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : -1;
    const qint64 packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : -1;
    if (size < 0 || size > partbytes || unpacked + size > documentbytes) return Status::toolarge;
    unpacked += size;
    if (size > ratiofrom && (packed <= 0 || size / packed > maxratio)) return Status::toolarge;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, stat.index, 0));
    if (!file) return Status::damaged;
    char buffer[65536];
    qint64 read = 0;
    while (!sink.full()) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) return Status::damaged;
        if (n == 0) break;
        read += n;
        // The directory may lie about the size; the bytes are what counts.
        if (read > size) return Status::toolarge;
        text.feed(QByteArrayView(buffer, qsizetype(n)));
        if (text.broken()) return Status::damaged;
    }
    if (!sink.full() && !text.finish()) return Status::damaged;
    sink.brk();
    return Status::ok;
}

bool encryptedopendocument(zip_t* archive) {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen(archive, "META-INF/manifest.xml", 0));
    if (!file) return false;
    QByteArray manifest;
    char buffer[65536];
    zip_int64_t n;
    while (manifest.size() < (4 << 20) && (n = zip_fread(file.get(), buffer, sizeof buffer)) > 0)
        manifest.append(buffer, qsizetype(n));
    return manifest.contains("encryption-data");
}

} // namespace

bool xmltext(QByteArrayView xml, Sink& sink) {
    XmlText text(sink);
    text.feed(xml);
    return text.finish() || sink.full();
}

Result officefile(const QString& path, const Limits& limits) {
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) return {Status::damaged, {}};
    if (probe.size() > limits.inputbytes) return {Status::toolarge, {}};
    // A password-protected Office Open XML file is not a zip but a compound
    // file holding the encrypted package.
    if (probe.read(4) == QByteArrayView("\xD0\xCF\x11\xE0")) return {Status::encrypted, {}};
    probe.close();
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive) return {Status::damaged, {}};
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.startsWith(u'o') && encryptedopendocument(archive.get()))
        return {Status::encrypted, {}};
    const QStringList parts = partsof(suffix, archive.get());
    if (parts.isEmpty()) return {Status::damaged, {}};
    Sink sink(limits.outputbytes);
    qint64 unpacked = 0;
    for (const QString& part : parts) {
        if (sink.full()) break;
        XmlText text(sink);
        const Status status = readpart(archive.get(), part, text, sink, unpacked);
        if (status != Status::ok) return {status, {}};
    }
    return {Status::ok, sink.take()};
}

} // namespace extractors
