// SPDX-License-Identifier: GPL-3.0-or-later
// Word 97-2003 and Excel 97-2003 through catdoc's tools, run without a shell
// and within the worker's limits.
#include "extractors/extractors.h"
#include "platform/childprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace extractors {

Result legacyfile(const QString& path, const Limits& limits) {
    const QFileInfo info(path);
    if (info.size() > limits.inputbytes) return {Status::toolarge, {}};
    // An absolute path: a name starting with '-' is never taken for an option.
    const QString file = info.absoluteFilePath();
    const bool sheet = info.suffix().toLower() == u"xls";
    // The tools say nothing useful of a file that is not theirs (catdoc
    // prints it as text): a compound file is theirs, and an RTF file saved
    // under .doc, as editors often do, is ours.
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) return {Status::damaged, {}};
    const QByteArray magic = probe.read(8);
    probe.close();
    if (!sheet && magic.startsWith("{\\rtf")) return rtffile(file, limits);
    if (magic != QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return {Status::damaged, {}};
    const platform::ToolRun run =
        sheet ? platform::runtool(QStringLiteral("xls2csv"), {"-q0", "-d", "utf-8", file},
                                  limits.milliseconds, limits.outputbytes)
              : platform::runtool(QStringLiteral("catdoc"), {"-w", "-d", "utf-8", file},
                                  limits.milliseconds, limits.outputbytes);
    if (!run.started) return {Status::unsupported, {}};
    if (run.timedout) return {Status::timedout, {}};
    if (!run.cut && run.exitcode != 0) return {Status::damaged, {}};
    QStringDecoder utf8(QStringDecoder::Utf8);
    Sink sink(limits.outputbytes);
    sink.append(QString(utf8.decode(run.output)));
    return {Status::ok, sink.take()};
}

} // namespace extractors
