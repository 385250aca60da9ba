// SPDX-License-Identifier: GPL-3.0-or-later
#include "extractors/extractors.h"

#include <QFile>
#include <memory>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

namespace extractors {

namespace {

// Takes the place of poppler's default handler, which writes to standard error, and drops each
// message.
void quiet(const std::string&, void*) {}

// Whether a PDF poppler could not open names a security handler: its
// trailer then holds /Encrypt.
bool saysencrypted(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The trailer stands near the end, so the last 1 MiB is enough to search. A smaller file is
    // read whole: `tail` is then its size and the seek goes to 0.
    const qint64 tail = std::min<qint64>(file.size(), 1 << 20);
    file.seek(file.size() - tail);
    return file.read(tail).contains("/Encrypt");
}

} // namespace

Result pdffile(const QString& path, const Limits& limits) {
    if (QFileInfo(path).size() > limits.inputbytes) return {Status::toolarge, {}};
    poppler::set_debug_error_function(quiet, nullptr);
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document) return {saysencrypted(path) ? Status::encrypted : Status::damaged, {}};
    // Here poppler could open the file but wants a password before it gives any page.
    if (document->is_locked()) return {Status::encrypted, {}};
    Sink sink(limits.outputbytes);
    const int pages = document->pages();
    for (int i = 0; i < pages && !sink.full(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        // A page that cannot be made is passed over, so the text of the others is still returned.
        if (!page) continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        sink.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        // Keeps a page's last word apart from the next page's first.
        sink.brk();
    }
    return {Status::ok, sink.take()};
}

} // namespace extractors
