// The resume step and its editor: importing a PDF or a text file into the text, what cannot
// be imported, saving against the fake service, and one request at a time.
#include "Gate.h"
#include "MainThread.h"
#include "PdfBomb.h"
#include "RunTask.h"
#include "ViewFixture.h"
#include "ViewTest.h"
#include "model/ValueText.h"
#include "platform/Cancellation.h"
#include "platform/FileText.h"
#include "platform/FileTextError.h"
#include "service/LibraryStore.h"
#include "ui/PlainButton.h"
#include "ui/SheetFrame.h"
#include "wizard/BigTextEditor.h"
#include "wizard/EditorButtons.h"
#include "wizard/LibraryEditor.h"
#include "wizard/LibraryList.h"
#include "wizard/LibraryRow.h"
#include "wizard/LibraryStep.h"
#include "wizard/ResumeFields.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardSetup.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {
// Compared as a whole entry of the visible texts, so it has to match the shown message character
// for character.
const QString kUnreadable =
    QStringLiteral("Couldn't read any text from that file. If it's a scanned PDF, paste the text instead.");
}

// Each test gets a fresh fixture and setup. Most of them show a LibraryEditor, start an import
// through its ResumeFields and wait for the Import button to be enabled again, which marks the end
// of the read whether it worked or failed. The last two go through LibraryStep instead, with
// replies queued on the fake service before Save is clicked.
class TestResumeStep : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    // Steps write the chosen resume's id here. It outlives them, so a test can still read the
    // choice after its step is destroyed.
    std::unique_ptr<WizardSetup> setup;
    // One folder for the whole class, not renewed by init(). Tests share its file names:
    // broken.pdf is written by two of them, each time replacing the contents.
    QTemporaryDir dir;

    // Stops the run with qFatal because QVERIFY does a bare return, which a function with a return
    // value can't use. The editor works on the fixture's library, so the caller has to drop it
    // before cleanup(); a local in the test does.
    std::unique_ptr<LibraryEditor> makeEditor(const Resume& resume, bool isNew) {
        auto editor = std::make_unique<LibraryEditor>(fx->library(), LibraryKind::resumes(), resume, isNew);
        editor->resize(600, 420);
        if (!ViewTest::showAndWait(editor.get()))
            qFatal("the editor was never shown");
        return editor;
    }
    // Empty text gives a page with ink but no letters, as a scan would. At the writer's default of
    // 1200 dots per inch the text box is about 6.7 by 1.7 inches. The painter is declared after
    // the writer, so it is destroyed first and the PDF is finished before the caller reads the
    // path.
    QString pdf(const QString& name, const QString& text) {
        const QString path = dir.filePath(name);
        QPdfWriter writer(path);
        QPainter painter(&writer);
        if (text.isEmpty())
            painter.fillRect(QRect(100, 100, 1000, 1000), Qt::black);
        else
            painter.drawText(QRect(200, 200, 8000, 2000), Qt::TextWordWrap, text);
        return path;
    }
    // Writes the bytes as they are, without text mode, so line ends and invalid UTF-8 reach the
    // importer unchanged. The file is closed on return, ready to be read.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write");
        out.write(bytes);
        return path;
    }
    // Reads the text on screen, not the editor's item.
    static QString content(LibraryEditor& editor) { return editor.findChild<BigTextEditor*>()->text(); }
    static QString name(LibraryEditor& editor) { return ViewTest::find<QLineEdit>(&editor, "Name")->text(); }
    // Null if the editor's fields are of another kind. The tests use the result unchecked, so pass
    // only editors of resumes.
    static ResumeFields* fields(LibraryEditor& editor) {
        return qobject_cast<ResumeFields*>(editor.fields());
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test function.
    void init() {
        QVERIFY(dir.isValid());
        fx = std::make_unique<ViewFixture>();
        setup = std::make_unique<WizardSetup>();
    }
    void cleanup() {
        setup.reset();
        fx.reset();
    }

    // The first two columns are the resume before the import, the path is the imported file's, and
    // the last two are the resume expected after it.
    void importRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newContent");
        // Only the last suffix is dropped from the file name: resume.v2.txt gives resume.v2, not
        // resume.
        QTest::newRow("new resume") << ""
                                    << ""
                                    << "/home/ada/resume.v2.txt"
                                    << "resume.v2"
                                    << "Imported";
        QTest::newRow("named keeps its name") << "UX 2026"
                                              << ""
                                              << "/a/cv.pdf"
                                              << "UX 2026"
                                              << "Imported";
        // The old text is not trimmed: its own line end stays and two more are added, which makes
        // three before the imported text.
        QTest::newRow("appended after a blank line") << ""
                                                     << "Mine  \n"
                                                     << "/a/cv.pdf"
                                                     << "cv"
                                                     << "Mine  \n\n\nImported";
        // An import fills only a truly empty name. One space counts as a name here, although
        // canSave() treats it as blank.
        QTest::newRow("a name of spaces stays") << " "
                                                << ""
                                                << "/a/cv.pdf"
                                                << " "
                                                << "Imported";
    }
    // withImport() returns the changed resume and needs only the path's text; the files named in
    // the rows are never created.
    void importRules() {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(QString, path);
        QFETCH(QString, newName);
        QFETCH(QString, newContent);
        const Resume after =
            ResumeFields::withImport(Resume{QUuid::createUuid(), name, content}, "Imported", path);
        QCOMPARE(after.name, newName);
        QCOMPARE(after.content, newContent);
    }

    void canSave_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("can");
        QTest::newRow("both") << "CV"
                              << "Text" << true;
        // Blank means nothing but white space, so a tab or a line end doesn't count as content
        // either.
        QTest::newRow("blank name") << " \t"
                                    << "Text" << false;
        QTest::newRow("blank text") << "CV"
                                    << " \n\t" << false;
    }
    void canSave() {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(bool, can);
        // The id is null in every row, so a resume without one can still be saved.
        QCOMPARE(LibraryKind::resumes().canSave(Resume{QUuid(), name, content}), can);
    }

    // A PDF fills an unnamed resume; a file without text says so and changes nothing; a
    // text file is appended after the text.
    void importIntoTheEditor() {
        auto editor = makeEditor(Resume{QUuid::createUuid(), QString(), QString()}, true);
        fields(*editor)->importFile(pdf("Ada Lovelace.pdf", "Analytical Engine programmer"));
        // importFile() returns before the read is over. Both buttons are checked before the event
        // loop turns again, while the import must still be running.
        QVERIFY(!fields(*editor)->importButton()->isEnabled());
        QVERIFY(!editor->buttons()->saveButton()->isEnabled());
        QTRY_VERIFY(fields(*editor)->importButton()->isEnabled());
        QCOMPARE(name(*editor), QString("Ada Lovelace"));
        QCOMPARE(content(*editor), QString("Analytical Engine programmer"));
        // Save comes back because the import supplied both the name and the text, each of which it
        // needs.
        QVERIFY(editor->buttons()->saveButton()->isEnabled());

        // Three ways to fail: a page without text, a damaged PDF, and a text file that isn't valid
        // UTF-8, since the byte EB opens a three-byte sequence that never continues.
        for (const QString& bad : {pdf("scan.pdf", QString()), file("broken.pdf", "%PDF-1.4 broken"),
                                   file("latin.txt", "Zo\xEB")}) {
            fields(*editor)->importFile(bad);
            QTRY_VERIFY(fields(*editor)->importButton()->isEnabled());
            QCOMPARE(content(*editor), QString("Analytical Engine programmer"));
            QCOMPARE(name(*editor), QString("Ada Lovelace"));
            QVERIFY(!ViewTest::visibleTexts(editor.get()).filter("t").isEmpty());
        }
        // The message left standing is that of the last file in the loop, latin.txt.
        QVERIFY(ViewTest::visibleTexts(editor.get()).contains(kUnreadable));

        // The white space around the imported text is trimmed before it is appended after a blank
        // line. The tags and the ampersand must come through literally, as plain text rather than
        // markup.
        fields(*editor)->importFile(file("stories.txt", "\n The <b>billing</b> move & more \n"));
        QTRY_COMPARE(content(*editor),
                     QString("Analytical Engine programmer\n\nThe <b>billing</b> move & more"));
        // The next import that works takes the old error away.
        QVERIFY(!ViewTest::visibleTexts(editor.get()).contains(kUnreadable));
        // What would be saved is the same as what is shown.
        QCOMPARE(std::get<Resume>(editor->item()).content, content(*editor));
    }

    // The file dialog is a sheet of the wizard's, not a window with a title bar of its own: it
    // says what it is for in a strip along its top, above its controls. It opens in the home
    // folder the first time, and in the folder of the last file chosen after that.
    void theFileDialogIsASheet() {
        const QString folder = QDir::home().filePath(QStringLiteral("Resumes"));
        // Succeeds as well when the folder is already there, so the test can run again in the same
        // home.
        QVERIFY(QDir().mkpath(folder));
        QFile chosen(folder + QStringLiteral("/cv.txt"));
        QVERIFY(chosen.open(QIODevice::WriteOnly));
        chosen.write("Analytical Engine programmer");
        // Closed now so that the bytes are on disk before the import reads them.
        chosen.close();
        auto editor = makeEditor(Resume{QUuid::createUuid(), QString(), QString()}, true);
        // Relies on the click returning while the dialog stays open. An earlier dialog may still
        // be a child of the editor after it closes, so only a visible one counts.
        auto openDialog = [&]() -> QFileDialog* {
            ViewTest::click(fields(*editor)->importButton());
            for (QFileDialog* dialog : editor->findChildren<QFileDialog*>())
                if (dialog->isVisible())
                    return dialog;
            return nullptr;
        };
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(SheetFrame::of(dialog));
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("sheetTitle"));
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Import a resume"));
        QCOMPARE(title->geometry().top(), 1);
        // Looks at direct children only, because geometry() is relative to the parent and deeper
        // widgets would be measured from elsewhere. The title and the outline are left out of the
        // comparison.
        auto underTheTitle = [&] {
            for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->isVisible() && child != title &&
                    child->objectName() != QStringLiteral("sheetOutline") &&
                    child->geometry().top() < title->geometry().bottom())
                    return false;
            return true;
        };
        // Retried because the layout may settle only after the dialog is shown.
        QTRY_VERIFY(underTheTitle());
        // Canonical paths resolve symbolic links, so the same folder reached by two routes
        // compares equal.
        QCOMPARE(dialog->directory().canonicalPath(), QDir::home().canonicalPath());

        dialog->selectFile(chosen.fileName());
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
        QTRY_COMPARE(content(*editor), QStringLiteral("Analytical Engine programmer"));
        // The button has to be enabled again, or the second click would open nothing.
        QTRY_VERIFY(fields(*editor)->importButton()->isEnabled());
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->directory().canonicalPath(), QDir(folder).canonicalPath());
        dialog->close();
    }

    // Files no resume comes near are refused, saying why, before the window lays their text
    // out; a file at the limits comes in without freezing the window.
    void bigFilesDoNotFreezeTheWindow_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QString tooLarge = FileTextError(FileTextError::Kind::tooLarge).description();
        QTest::newRow("a megabyte on one line") << QByteArray(1024 * 1024, 'x') << tooLarge;
        // 20 bytes times 200000 is 4,000,000 bytes in short lines, so only the size can be the
        // reason to refuse it.
        QTest::newRow("many lines past the size")
            << QByteArray("A line of a resume.\n").repeated(200000) << tooLarge;
        QTest::newRow("one line past its length")
            << QByteArray(FileText::maximumLineLength + 1, 'x')
            << FileTextError(FileTextError::Kind::lineTooLong).description();
        // Stays just inside both limits. With a line limit of 1000, for example, it would be 199
        // words of 5 bytes and a line end, 996 bytes in all. The division below rounds down, so
        // the file can't exceed the maximum size. An empty error means the import should work.
        const QByteArray line = QByteArray("word ").repeated(FileText::maximumLineLength / 5 - 1) + "\n";
        QTest::newRow("at the limits")
            << line.repeated(int(FileText::maximumBytes / line.size())) << QString();
    }
    void bigFilesDoNotFreezeTheWindow() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        auto editor = makeEditor(Resume{QUuid::createUuid(), "Kept", "Kept text"}, false);
        const QString path = file("big.txt", bytes);
        // The file is read on a worker thread while the window goes on: with every worker
        // of the pool held, the import waits, and the window answers all the same.
        const auto gate = std::make_shared<Gate>(60000);
        QThreadPool* pool = QThreadPool::globalInstance();
        const int workers = pool->maxThreadCount();
        for (int i = 0; i < workers; ++i)
            pool->start([gate] { gate->wait(); });
        // Until every worker has arrived, a free one could pick up the import and finish it before
        // the checks below.
        QTRY_COMPARE(gate->arrivals(), workers);
        fields(*editor)->importFile(path);
        QVERIFY(!fields(*editor)->importButton()->isEnabled());
        // All workers are still held during this, so the file can't have been read yet.
        QVERIFY(MainThread::answersWhile([&] { return gate->waiting() == workers; }));
        QCOMPARE(content(*editor), QString("Kept text"));
        gate->open();
        // Reading and laying out a file at the limits may outlast the default five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(fields(*editor)->importButton()->isEnabled(), 30000);
        if (error.isEmpty()) {
            // 9 for "Kept text", 2 for the blank line, then the trimmed file. Its last line ends
            // in a space and a line end, so a file of N bytes adds N - 2 characters and the total
            // is N + 9.
            QCOMPARE(content(*editor).size(), qsizetype(9) + 2 + QString::fromUtf8(bytes).trimmed().size());
        } else {
            QVERIFY(ViewTest::visibleTexts(editor.get()).contains(error));
            QCOMPARE(content(*editor), QString("Kept text"));
        }
    }

    // A read that lasts says so after a moment, naming the file, and can be stopped: the editor
    // is as it was, with nothing said against the file. One that passes the time limit says
    // why. Neither leaves its reader behind.
    void aLongReadSaysSoAndCanBeStopped() {
        auto editor = makeEditor(Resume{QUuid::createUuid(), "Kept", "Kept text"}, false);
        const QString bomb = file("bomb.pdf", PdfBomb::bytes());
        const QString note = QStringLiteral("Reading “bomb.pdf”…");
        fields(*editor)->importFile(bomb);
        // Nothing is said at once, so that short reads don't flash a note.
        QVERIFY(!ViewTest::visibleTexts(editor.get()).contains(note));
        // The fixture's clock is moved by hand, so the test doesn't wait out the real delay.
        fx->clock().advance(ResumeFields::readingNoteDelayMs);
        QVERIFY(ViewTest::visibleTexts(editor.get()).contains(note));
        QVERIFY(fields(*editor)->stopReadingButton()->isVisible());
        // The reader is a child process. Waiting until it runs makes sure that Stop has something
        // to end.
        QTRY_COMPARE(PdfBomb::childProcesses().size(), 1);
        ViewTest::click(fields(*editor)->stopReadingButton());
        QTRY_VERIFY(fields(*editor)->importButton()->isEnabled());
        QVERIFY(!fields(*editor)->stopReadingButton()->isVisible());
        QVERIFY(!ViewTest::visibleTexts(editor.get()).contains(note));
        // A stop the user asked for is not reported as an error.
        QVERIFY(!ViewTest::visibleTexts(editor.get()).contains(Cancellation::error().description()));
        QCOMPARE(content(*editor), QString("Kept text"));
        // Retried because the process may end a little after the button is enabled again.
        QTRY_VERIFY(PdfBomb::childProcesses().isEmpty());

        fields(*editor)->importFile(bomb);
        // Waits for the second reader, so the time limit passes during a read that is under way.
        QTRY_COMPARE(PdfBomb::childProcesses().size(), 1);
        fx->clock().advance(FileText::timeLimitMs);
        QTRY_VERIFY(fields(*editor)->importButton()->isEnabled());
        QVERIFY(ViewTest::visibleTexts(editor.get())
                    .contains(FileTextError(FileTextError::Kind::tooSlow).description()));
        QVERIFY(!fields(*editor)->stopReadingButton()->isVisible());
        QCOMPARE(content(*editor), QString("Kept text"));
        QTRY_VERIFY(PdfBomb::childProcesses().isEmpty());
    }

    // The contents don't even begin like a PDF, yet the message speaks of one, so the file's name
    // decides how it is read.
    void brokenPdfSaysWhy() {
        auto editor = makeEditor(Resume{QUuid::createUuid(), "Kept", "Kept text"}, false);
        fields(*editor)->importFile(file("broken.pdf", "not a pdf"));
        QTRY_VERIFY(ViewTest::visibleTexts(editor.get())
                        .contains("That PDF is damaged and can't be read. Paste the text instead."));
        QCOMPARE(content(*editor), QString("Kept text"));
    }

    // Save through the step selects the saved resume; while it runs, Import and Delete wait.
    void saveFromTheStep() {
        runTask(fx->library().refresh());
        auto step = std::make_unique<LibraryStep>(*setup, fx->library(), LibraryKind::resumes());
        QVERIFY(ViewTest::showAndWait(step.get()));
        QCOMPARE(step->list()->rows().size(), 1);
        ViewTest::click(step->list()->rows().first()->editButton());
        LibraryEditor* editor = step->editor();
        QVERIFY(editor);
        // A copy, so its id and text stay as they were before the save changes the library.
        const Resume resume = fx->library().resumes().first();
        const QString path = "/api/resumes/" + uuidLower(resume.id);
        // Queued before Save is clicked, and delayed so that the checks of the running state come
        // before the reply.
        fx->service().enqueue(
            "PUT", path,
            FakeReply::json(200, QJsonObject{{"item", QJsonObject{{"id", uuidLower(resume.id)},
                                                                  {"name", "Renamed"},
                                                                  {"content", resume.content}}}})
                .delayed(200));
        QLineEdit* nameField = ViewTest::find<QLineEdit>(editor, "Name");
        // Selected so that typing replaces the old name instead of adding to it.
        nameField->selectAll();
        QTest::keyClicks(nameField, "Renamed");
        ViewTest::click(editor->buttons()->saveButton());
        QCOMPARE(editor->buttons()->saveButton()->text(), QString("Saving…"));
        QVERIFY(!fields(*editor)->importButton()->isEnabled());
        QVERIFY(!editor->buttons()->deleteButton()->isEnabled());
        // The step closes its editor once the save succeeds, so the editor pointer must not be
        // used after this.
        QTRY_VERIFY(!step->editor());
        QCOMPARE(setup->value().resumeId, resume.id);
        QVERIFY(ViewTest::visibleTexts(step.get()).contains("Renamed"));
    }

    // A new resume saved while its step is away comes back chosen, not as a new resume to
    // save a second time.
    void saveWhileAwayIsNotNewAgain() {
        runTask(fx->library().refresh());
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The delay lets the step be destroyed below while its request is still under way.
        fx->service().enqueue(
            "POST", "/api/resumes",
            FakeReply::json(
                200, QJsonObject{{"item", QJsonObject{{"id", id}, {"name", "Data CV"}, {"content", "SQL"}}}})
                .delayed(400));
        {
            // The inner scope is the user leaving the step: its end destroys the step and its
            // editor right after the click on Save.
            LibraryStep step(*setup, fx->library(), LibraryKind::resumes());
            QVERIFY(ViewTest::showAndWait(&step));
            ViewTest::click(step.list()->addButton());
            QTest::keyClicks(ViewTest::find<QLineEdit>(step.editor(), "Name"), "Data CV");
            QTest::keyClicks(step.editor()->findChild<BigTextEditor*>()->editor(), "SQL");
            ViewTest::click(step.editor()->buttons()->saveButton());
        }
        // The save must finish without its step and put the new id in the shared setup. The second
        // step is made only after that, so it starts from the saved choice.
        QTRY_COMPARE(setup->value().resumeId, QUuid::fromString(id));
        LibraryStep step(*setup, fx->library(), LibraryKind::resumes());
        QVERIFY(ViewTest::showAndWait(&step));
        QVERIFY(!step.editor());
        QVERIFY(ViewTest::visibleTexts(&step).contains("Data CV"));
        // Coming back must not have sent the resume again.
        QCOMPARE(fx->service().count("POST", "/api/resumes"), 1);
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc output included after the class, as below.
KESTROVA_VIEW_TEST_MAIN(TestResumeStep)
#include "tst_resumestep.moc"
