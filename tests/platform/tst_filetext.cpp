/*
 * Writes small files into one temporary directory, has them read as resume text, and compares the
 * text or the failure that comes back. The helpers build valid, oversized, encrypted or endless
 * input, and each returns the path to hand to the reader. Most reads run through runTask, which
 * gives back the finished text. The tests that stop a read midway start it as a coroutine and
 * watch a shared record while they move a fake clock or cancel. Files stay until the directory
 * object goes, and writing an existing name replaces its content.
 */
#include "FakeClock.h"
#include "PdfBomb.h"
#include "RunTask.h"
#include "TestEnv.h"

#include "platform/Cancellation.h"
#include "platform/FileText.h"
#include "platform/FileTextError.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

// The text of a resume file: PDFs through poppler off the main thread, other files as strict
// UTF-8, and a clear error for what cannot be read.
class TestFileText : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A short write aborts the whole run, since later results would rest on a partial file. The
    // QFile closes as it leaves scope, so the bytes are flushed by the time the caller has the
    // path.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A PDF of one page per entry; an empty entry is a page with a drawing and no text.
    QString pdf(const QString& name, const QStringList& pages) {
        const QString path = dir.filePath(name);
        QPdfWriter writer(path);
        QPainter painter(&writer);
        // The writer begins with a page already open, so a new one is asked for only from the
        // second entry on: two entries make one newPage call.
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            if (pages.at(i).isEmpty())
                painter.fillRect(QRect(200, 200, 2000, 1000), Qt::darkBlue);
            else
                painter.drawText(QRect(200, 200, 8000, 3000), Qt::TextWordWrap, pages.at(i));
        }
        // Ending the painter completes the document, so the file is whole when its path is
        // returned.
        painter.end();
        return path;
    }

    // A PDF of one page per entry, on pages five metres square, so much text fits on one.
    QString pdfSmallText(const QString& name, const QStringList& pages) {
        const QString path = dir.filePath(name);
        QPdfWriter writer(path);
        // Page size and resolution are set before the painter begins, so they hold from the first
        // page. At 72 dots per inch one unit is one point, and 5000 mm comes to about 14173 units
        // a side before margins, ample for long lines of 8 point text.
        writer.setPageSize(QPageSize(QSizeF(5000, 5000), QPageSize::Millimeter));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSizeF(8);
        painter.setFont(font);
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignLeft | Qt::AlignTop,
                             pages.at(i));
        }
        painter.end();
        return path;
    }

    // A PDF that names a standard security handler whose keys match no password, as a
    // document locked with a password does.
    QString lockedPdf(const QString& name) {
        QByteArray body = "%PDF-1.4\n";
        QList<int> offsets;
        // Appends one object and notes the offset where it starts. Numbers follow the order of the
        // calls, from 1, and the references in the texts (2 0 R, 3 0 R, 4 0 R) rely on that order.
        // The first object starts at 9, the length of the header line.
        auto object = [&](const QByteArray& text) {
            offsets.append(int(body.size()));
            body += QByteArray::number(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
        };
        object("<< /Type /Catalog /Pages 2 0 R >>");
        object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        object("<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, 'a') + "> /U <" + QByteArray(64, 'b') +
               "> /P -4 >>");
        // The table's position is taken before the table is added, because startxref must point at
        // its first byte. Its 5 entries are the free entry 0 and the four objects. Each is exactly
        // 20 bytes, so offset 9 becomes 0000000009, padded with zeros.
        const int xref = int(body.size());
        body += "xref\n0 5\n0000000000 65535 f \n";
        for (int offset : offsets)
            body += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        body += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<" + QByteArray(32, 'c') + "> <" +
                QByteArray(32, 'c') + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return write(name, body);
    }

    // Outcome of a read, shared by the coroutine and the test, so it outlives a test function that
    // returns early on a failed check. The kind stays empty unless the failure was a
    // FileTextError.
    struct Reading {
        bool done = false;
        QString error;
        std::optional<int> kind;
    };
    // Parameters are taken by value because the coroutine keeps its own copies while suspended; a
    // reference to a caller's temporary path would dangle.
    static QCoro::Task<void> readInto(QString path, std::shared_ptr<Cancellation> cancellation,
                                      std::shared_ptr<Reading> reading) {
        try {
            co_await FileText::read(path, cancellation);
        } catch (const FileTextError& e) {
            reading->kind = int(e.kind());
            reading->error = e.description();
        } catch (const Error& e) {
            reading->error = e.description();
        }
        // Set last, so whoever sees it true finds error and kind already filled in. After a
        // successful read both are empty.
        reading->done = true;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // A PDF that would take minutes is read in a process of its own, which the time limit
    // (on the injectable clock) stops: the read fails saying why, and nothing of it is left.
    void aPdfBombIsStoppedAtTheTimeLimit() {
        FakeClock clock;
        const QString path = write("bomb.pdf", PdfBomb::bytes());
        auto reading = std::make_shared<Reading>();
        QCoro::Task<void> task = readInto(path, nullptr, reading);
        // The child must be running before the clock moves, so that the limit is tested against a
        // read in progress.
        QTRY_COMPARE(PdfBomb::childProcesses().size(), 1);
        // Stops one millisecond short of the limit, then gives the event loop 50 ms of real time
        // in which a premature stop would show. The last millisecond must end the read.
        clock.advance(FileText::timeLimitMs - 1);
        QTest::qWait(50);
        QVERIFY(!reading->done);
        clock.advance(1);
        QTRY_VERIFY(reading->done);
        QCOMPARE(reading->kind, std::optional<int>(int(FileTextError::Kind::tooSlow)));
        QCOMPARE(reading->error, QString("Reading that file took longer than 20 seconds, far longer than a "
                                         "resume takes, so Kestrova stopped. Paste the text instead."));
        // Polled, as the process may disappear slightly after the read has reported its failure.
        QTRY_VERIFY(PdfBomb::childProcesses().isEmpty());
    }

    // Called off, a read ends at once, and its process with it.
    void aReadCalledOffEndsAtOnce() {
        FakeClock clock;
        auto cancellation = std::make_shared<Cancellation>();
        auto reading = std::make_shared<Reading>();
        QCoro::Task<void> task = readInto(write("bomb2.pdf", PdfBomb::bytes()), cancellation, reading);
        QTRY_COMPARE(PdfBomb::childProcesses().size(), 1);
        // The fake clock never advances here, so the time limit cannot be what ends the read. The
        // empty kind and the cancellation's own message confirm the cause, and the clock must have
        // nothing pending afterwards.
        cancellation->cancel();
        QTRY_VERIFY(reading->done);
        QVERIFY(!reading->kind);
        QCOMPARE(reading->error, Cancellation::error().description());
        QTRY_VERIFY(PdfBomb::childProcesses().isEmpty());
        QCOMPARE(clock.pending(), 0);
    }

    void pdfText() {
        // The upper-case suffix must still lead to the PDF reader. Checks look for fragments,
        // leaving the spacing between lines and pages open, but the ends must be trimmed.
        const QString path = pdf("resume.PDF", {"Ada Lovelace\nAnalyst at the Engine", "Second page"});
        const QString text = runTask(FileText::read(path));
        QVERIFY2(text.startsWith("Ada Lovelace"), qPrintable(text));
        QVERIFY2(text.contains("Analyst at the Engine"), qPrintable(text));
        QVERIFY2(text.contains("Second page"), qPrintable(text));
        QCOMPARE(text, text.trimmed());
    }

    void texts_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8, trimmed")
            << QByteArray("\n  Zoë Ångström\nR&D lead  \n\n") << "Zoë Ångström\nR&D lead";
        // The three mark bytes must vanish from the result. A hex escape swallows every hex digit
        // after it, so the letter following one matters: P is safe, while A to F would be
        // absorbed.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFPlain") << "Plain";
        // The bytes CC 88 are a combining diaeresis, so e plus the mark must come back as the
        // single letter ë, four code points becoming three.
        QTest::newRow("decomposed comes back composed") << QByteArray("Zoe\xCC\x88") << "Zoë";
    }
    void texts() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(runTask(FileText::read(write("resume.v2.txt", bytes))), text);
    }

    // The first column picks the file that failures() builds, the second is the expected kind as
    // an int.
    void failures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("latin-1 text") << "latin1" << int(FileTextError::Kind::notUtf8);
        QTest::newRow("cut off utf-8") << "cut" << int(FileTextError::Kind::notUtf8);
        QTest::newRow("only white space") << "blank" << int(FileTextError::Kind::noText);
        QTest::newRow("missing file") << "missing" << int(FileTextError::Kind::unreadable);
        QTest::newRow("broken pdf") << "broken" << int(FileTextError::Kind::damaged);
        QTest::newRow("truncated pdf") << "truncated" << int(FileTextError::Kind::damaged);
        QTest::newRow("pdf without text") << "scanned" << int(FileTextError::Kind::noText);
        QTest::newRow("locked pdf") << "locked" << int(FileTextError::Kind::locked);
        QTest::newRow("text past the size limit") << "large" << int(FileTextError::Kind::tooLarge);
        QTest::newRow("one endless line") << "line" << int(FileTextError::Kind::lineTooLong);
        QTest::newRow("pdf past the page limit") << "pages" << int(FileTextError::Kind::tooManyPages);
        QTest::newRow("pdf whose text passes the size limit")
            << "pdftext" << int(FileTextError::Kind::tooLarge);
        // A file whose length is not what was read (the kernel's files say 0 bytes).
        QTest::newRow("file not as long as it said") << "changed" << int(FileTextError::Kind::changed);
    }
    void failures() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QString path;
        // A row name without a branch falls through to the locked PDF, so a new row needs its own
        // branch. In the Latin-1 text EB opens a three-byte sequence but a space follows; in the
        // cut one C3 lacks its second byte. The large file repeats a 14-byte line once more than
        // the limit divided by 14, which always exceeds it: a limit of 100 would give 8 lines, 112
        // bytes. Its lines are short, so the line limit stays out of play.
        if (kind == "latin1")
            path = write("cv.txt", "Zo\xEB at R\xE9union");
        else if (kind == "cut")
            path = write("cut.txt", "Zo\xC3");
        else if (kind == "blank")
            path = write("cv.md", " \n\t\r\n ");
        else if (kind == "missing")
            path = dir.filePath("gone.pdf");
        else if (kind == "broken")
            path = write("broken.pdf", "this is not a PDF at all");
        else if (kind == "truncated") {
            // The first third of a valid PDF keeps the header but loses the cross-reference table,
            // which stands at the end.
            QFile whole(pdf("whole.pdf", {"Text"}));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            path = write("truncated.pdf", whole.read(whole.size() / 3));
        } else if (kind == "large")
            path = write("large.txt",
                         QByteArray("A short line.\n").repeated(int(FileText::maximumBytes / 14) + 1));
        else if (kind == "line")
            path = write("line.txt", QByteArray(FileText::maximumLineLength + 1, 'x'));
        else if (kind == "pages")
            path = pdf("pages.pdf", QStringList(FileText::maximumPages + 1, "Page"));
        else if (kind == "pdftext") {
            // Long lines of small text, so a few pages pass the limit.
            const QString page = QString("word ").repeated(200).append('\n').repeated(60);
            // Each line is 200 times five characters plus a newline, 1001 in all; 60 lines make
            // 60060 a page and ten pages 600600.
            path = pdfSmallText("long.pdf", QStringList(10, page));
        } else if (kind == "changed")
            path = QStringLiteral("/proc/self/status");
        else if (kind == "scanned")
            path = pdf("scan.pdf", {QString(), QString()});
        else
            path = lockedPdf("locked.pdf");
        try {
            // A read that succeeds fails the row and prints the text it got.
            const QString text = runTask(FileText::read(path));
            QFAIL(qPrintable("read: " + text));
        } catch (const FileTextError& e) {
            QCOMPARE(int(e.kind()), error);
            QVERIFY(!e.description().isEmpty());
        }
    }

    void ligaturesAreLetters() {
        // U+FB03 is the single character for ffi and U+FB01 the one for fi, so both must be spread
        // into plain letters. readNow returns the text directly, with no task to run.
        const QString path = write("lig.txt", QString("O\uFB03ce \uFB01le").toUtf8());
        QCOMPARE(FileText::readNow(path), QString("Office file"));
    }
};

KESTROVA_TEST_MAIN(TestFileText)
#include "tst_filetext.moc"
