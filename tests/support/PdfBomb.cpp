/*
 * Builds the PDF as text, object by object, noting the byte offset at which each begins for the
 * cross-reference table at the end. Separately, lists this process's children from /proc.
 */
#include "PdfBomb.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace PdfBomb {

QByteArray bytes(int depth) {
    QByteArray body = "%PDF-1.4\n";
    QList<int> offsets;
    // Objects are numbered by the order of these calls, from 1, while the references in their
    // texts are written out. Moving or adding a call before the forms breaks those references.
    auto object = [&](const QByteArray& text) {
        offsets.append(int(body.size()));
        body += QByteArray::number(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    auto stream = [](const QByteArray& dictionary, const QByteArray& data) {
        return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /X 6 0 R >> >> "
           "/Contents 5 0 R >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    object(stream("", "/X Do"));
    for (int level = 0; level < depth; ++level) {
        const bool last = level == depth - 1;
        // The form of a level is object 6 + level, so its /X names object 7 + level. With depth
        // 12, level 0 is object 6 and draws 7, and level 11 is object 17, which has the font
        // instead of a next form.
        const QByteArray resources =
            last ? QByteArray("/Resources << /Font << /F1 4 0 R >> >>")
                 : "/Resources << /XObject << /X " + QByteArray::number(7 + level) + " 0 R >> >>";
        const QByteArray data =
            last ? QByteArray("BT /F1 8 Tf 10 10 Td (Resume) Tj ET") : QByteArray("/X Do ").repeated(10);
        object(stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] " + resources, data));
    }
    const int xref = int(body.size());
    body += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the padding and the space before the newline.
    // Object 1 follows the 9-byte header: "0000000009 00000 n ".
    for (int offset : offsets)
        body += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    body += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            QByteArray::number(xref) + "\n%%EOF\n";
    return body;
}

QStringList childProcesses() {
    QStringList found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Linux lists children under the thread that started them, so every thread is asked. One that
    // has ended meanwhile fails to open and is skipped.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            found += QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return found;
}

} // namespace PdfBomb
