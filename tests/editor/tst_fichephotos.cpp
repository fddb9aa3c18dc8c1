// The patient photos of the case editor against a real case row: the budget
// and its gauge, photos added from files with their limits, the mobile app's
// photo sets, deleting all or one, the rules of who may add or delete, and
// opening a photo in the viewer.
#include "editorcases.h"
#include "editorfixture.h"
#include "editorrig.h"
#include "samplephotos.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "core/config.h"
#include "core/phonephoto.h"
#include "devices/mobileappserver.h"
#include "devices/ui/viewer_img_ctx.h"
#include "editor/contextphotos.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"

#include "ui_fiche.h"

#include <QBuffer>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace
{

using SamplePhotos::encoded;
using SamplePhotos::photo;

// A short write counts as failure, just like a file that cannot be opened. The QFile closes when
// it leaves scope, so the caller can hand the path on at once.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The context menu of a photo button, answered while it runs: what it
// offered, and the entry chosen (-1: closed without a choice).
struct MenuSeen {
    // Both lists are filled in menu order, so the same index in each describes one entry.
    QStringList texts;
    QList<bool> enabled;
};

// The signal's slot is expected to run the menu in its own event loop, so the emit does not return
// until the menu has closed. The timer therefore has to be running beforehand: it ticks inside
// that loop, finds the popup, records the entries, makes the choice and closes it. If no menu
// opens, the emit returns at once and both lists stay empty.
MenuSeen answerContextMenu(QToolButton* button, int choose)
{
    MenuSeen seen;
    QTimer timer;
    timer.setInterval(10);
    // The lambda captures locals by reference. That holds because the timer is a local too and
    // dies with them.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before anything is triggered, so an action that runs an event loop of its own
        // cannot bring a second tick in here.
        timer.stop();
        for (QAction* action : menu->actions()) {
            seen.texts.append(action->text());
            seen.enabled.append(action->isEnabled());
        }
        // As a click would: a disabled entry does nothing.
        if (choose >= 0 && menu->actions().at(choose)->isEnabled())
            menu->actions().at(choose)->trigger();
        // Triggering an action from code does not close the popup. Without this call the menu's
        // loop would go on and the emit would never return.
        menu->close();
    });
    timer.start();
    emit button->customContextMenuRequested(QPoint(5, 5));
    return seen;
}

} // namespace

// Tests of the four photo slots, run against one database rig. A photo lives in two places: as
// plain bytes in the document's contexte1 to contexte4, and compressed with qCompress in the row's
// columns of the same names. Most tests therefore check both, often with the slot's button and the
// quota gauge as well. init() resets the rig and stores a new case in m_id before each test or
// data row, so no row depends on what an earlier one left behind.
class TestFichePhotos : public QObject
{
    Q_OBJECT

private:
    // Owns the database access, user and company whose raw pointers the editors receive, so each
    // editor must be gone before the rig stops. The tests keep theirs in local unique_ptrs.
    EditorRig m_rig;
    // Holds the picture files made for the file dialog. The directory is removed when the test
    // object is destroyed.
    QTemporaryDir m_files;
    // Row id of the case stored by init(). Zero means that storing failed, and init() then fails
    // the test.
    uint m_id = 0;

    uint storeCase() { return EditorCases::storeCase(*m_rig.sql, m_rig.capture); }

    // Reads the raw database value, still compressed, for an index from 1 to 4. A slot without a
    // photo gives an empty array, and qUncompress turns that into an empty array again.
    static QByteArray column(uint id, int index)
    {
        return EditorCases::column(id, QStringLiteral("contexte%1").arg(index)).toByteArray();
    }

    // A snapshot of the four columns, to compare before and after an action. Entry 0 is contexte1,
    // so the list index is one below the slot number.
    static QList<QByteArray> columns(uint id)
    {
        QList<QByteArray> all;
        for (int i = 1; i <= 4; ++i)
            all.append(column(id, i));
        return all;
    }

    // An editor on the stored case without the capture steps: the photo
    // slots need only the row's id and state.
    std::unique_ptr<fiche> editorFor(uint id, quint8 avancement = 0, quint8 send = 0, uint idCloudFiche = 0)
    {
        // The override must be in place while the constructor runs, so that the editor sees a 1920
        // x 1080 screen whatever the machine has. It is put back to an invalid size right
        // afterwards.
        FicheLayout::setPrimaryScreenSizeOverride(QSize(1920, 1080));
        auto editor = std::make_unique<fiche>(m_rig.sql.get(), m_rig.user.get(), m_rig.company.get(), nullptr, nullptr);
        FicheLayout::setPrimaryScreenSizeOverride(QSize());
        // The state goes into the document in memory only. The stored row is not changed, so a
        // test that reloads the case sees the row's own state.
        FicheDocument& doc = editor->document();
        doc.idFiche = id;
        doc.avancement = avancement;
        doc.send = send;
        doc.idCloudFiche = idCloudFiche;
        editor->resize(1500, 800);
        return editor;
    }

    // Returns an empty path if the file could not be written.
    QString pictureFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

    // Maps slot 1 to 4 to its button, in the order of the contexte columns: face, smile, first and
    // second retractor. The index is not range-checked, so 0 or 5 would read outside the array.
    static QToolButton* button(fiche& editor, int index)
    {
        QToolButton* buttons[] = { editor.ui->ContextBut_visage, editor.ui->contexteBut_sourire,
            editor.ui->contexteBut_ecart1, editor.ui->contexteBut_ecart2 };
        return buttons[index - 1];
    }

private slots:
    void initTestCase()
    {
        // The server side starts once for the whole run. What has to be new for each test is done
        // in init().
        QVERIFY(m_rig.start());
        m_rig.signIn(700, QStringLiteral("0cabinet"), 57);
    }

    void init()
    {
        // The reset comes before the new case is stored. The other way round it could take away
        // the row that m_id names.
        QVERIFY(m_rig.reset());
        m_id = storeCase();
        QVERIFY(m_id);
    }

    void cleanupTestCase() { m_rig.stop(); }

    // The budget is 10240 KiB, which is 10485760 bytes. The rows sit on both sides of each
    // boundary for the fit test and for the gauge percentage.
    void budgetAndGauge_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("added");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("gauge");
        // 9 MiB is 9216 KiB, which leaves exactly 1024 KiB. An addition that uses up the rest
        // still fits.
        QTest::newRow("9 MiB + 1024 KiB") << qint64(9 * 1048576) << qint64(1024 * 1024) << true << 90;
        QTest::newRow("9 MiB + 1025 KiB") << qint64(9 * 1048576) << qint64(1025 * 1024) << false << 90;
        // Only whole KiB of the addition count: 1025 * 1024 - 1 bytes is rounded down to 1024 KiB
        // and fits, though in bytes it is more than the 1048576 left.
        QTest::newRow("9 MiB + 1025 KiB less a byte") << qint64(9 * 1048576) << qint64(1025 * 1024 - 1) << true << 90;
        QTest::newRow("half") << qint64(5242880) << qint64(0) << true << 50;
        // The gauge cuts the fraction off: 5242879 of 10485760 bytes is 49.99999 percent and shows
        // as 49.
        QTest::newRow("half less a byte") << qint64(5242879) << qint64(0) << true << 49;
        QTest::newRow("none") << qint64(0) << qint64(10240 * 1024) << true << 0;
        QTest::newRow("full") << qint64(10240 * 1024) << qint64(1024) << false << 100;
        // 14 MiB leaves 10240 - 14336 = -4096 KiB, so even an addition of 0 bytes does not fit.
        // The gauge stops at 100 instead of showing 140.
        QTest::newRow("past the budget") << qint64(14 * 1048576) << qint64(0) << false << 100;
    }

    void budgetAndGauge()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, added);
        QFETCH(bool, fits);
        QFETCH(int, gauge);
        auto editor = editorFor(m_id);
        // The used bytes spread over two photos.
        editor->document().contexte1 = QByteArray(int(used / 2), 'a');
        // Takes the remainder instead of a second half, so an odd total is kept: 5242879 becomes
        // 2621439 + 2621440.
        editor->document().contexte3 = QByteArray(int(used - used / 2), 'b');
        const ContextPhotos photos = editor->contextPhotos();
        QCOMPARE(photos.fitsBudget(added), fits);
        // The rest is given in KiB as a double. It keeps fractions and goes negative once the
        // budget is passed.
        QCOMPARE(editor->contextBudgetLeft(), 10240.0 - double(used) / 1024.0);
        // The photos were written straight into the document, so the gauge has to be brought up to
        // date before its value is read.
        editor->contextBudgetUsed();
        QCOMPARE(editor->ui->pbContextQuota->value(), gauge);
    }

    void anAddPastTheBudgetIsRefusedWithTheLimit()
    {
        auto editor = editorFor(m_id);
        // Leaves 1 KiB of the budget free, too little for the picture that follows.
        editor->document().contexte1 = QByteArray(10240 * 1024 - 1024, 'a');
        const QString file = pictureFile(QStringLiteral("big.png"), encoded(photo(400, 300, Qt::gray, 40), "PNG"));
        DialogAnswers answers;
        answers.queueFile(file);
        editor->zoomContextImageSourire();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("La limite de 10Mo est atteinte. L'image ne peut être importée."));
        // A refused photo must reach neither the document nor the row.
        QVERIFY(editor->document().contexte2.isEmpty());
        QCOMPARE(column(m_id, 2), QByteArray());
    }

    // An empty box text means that no message is expected. The size and width limits are
    // inclusive: 6291456 bytes and 10000 pixels pass, one more of either is refused.
    void addFromFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("box");
        QTest::newRow("PNG padded to 6291456 bytes") << "png6M" << QString();
        QTest::newRow("one byte more") << "png6M+1"
                                       << "L'image selectionnée dépasse la taille limite.";
        QTest::newRow("JPEG") << "jpg" << QString();
        QTest::newRow("10000 pixels wide") << "wide10000" << QString();
        QTest::newRow("10001 pixels wide") << "wide10001"
                                           << "L'image selectionnée dépasse la taille limite.";
        QTest::newRow("no picture") << "garbage"
                                    << "Pas d'image valide selectionnée.";
        QTest::newRow("truncated PNG") << "truncated"
                                       << "Pas d'image valide selectionnée.";
        QTest::newRow("cancelled") << "none" << QString();
    }

    void addFromFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, box);
        QByteArray bytes;
        if (kind.startsWith(QLatin1String("png6M"))) {
            bytes = encoded(photo(300, 200), "PNG");
            // Zero bytes after the end of a PNG do not disturb decoding, so the padding brings the
            // file to the exact limit while it stays a valid picture.
            bytes.append(QByteArray(int(ContextPhotos::DefaultMaxFileBytes - bytes.size()), '\0'));
            if (kind.endsWith(QLatin1String("+1")))
                bytes.append('\0');
        } else if (kind == QLatin1String("jpg")) {
            bytes = encoded(photo(300, 200));
        } else if (kind.startsWith(QLatin1String("wide"))) {
            // The width comes from the kind itself: "wide10001" gives 10001. A height of 2 keeps
            // the file small, so the width alone decides.
            bytes = encoded(photo(kind.mid(4).toInt(), 2), "PNG");
        } else if (kind == QLatin1String("garbage")) {
            bytes = QByteArray(5000, 'x');
        } else if (kind == QLatin1String("truncated")) {
            // The PNG signature and header chunk take 33 bytes, so 60 bytes still announce a 300 x
            // 200 picture whose pixel data is cut off. The failure shows in decoding, not in
            // recognising the format.
            bytes = encoded(photo(300, 200), "PNG").left(60);
        }
        // Each file gets the .png ending, including the one with JPEG content. That row passing
        // shows that the content decides, not the name. For "none" the empty path stands for a
        // cancelled dialog.
        const QString file = kind == QLatin1String("none") ? QString() : pictureFile(kind + ".png", bytes);

        auto editor = editorFor(m_id);
        // A child widget's isVisible() is true only when its window is shown as well, so the check
        // of the delete button needs this.
        editor->show();
        // Hidden first, so that finding it visible later proves that the add brought it up.
        editor->ui->butDeleteContext->hide();
        DialogAnswers answers;
        answers.queueFile(file);
        editor->zoomContextImageVisage();
        QCOMPARE(answers.fileRequests.size(), 1);
        QCOMPARE(answers.fileRequests.first().caption, QStringLiteral("Ouvrir fichier"));
        QCOMPARE(answers.fileRequests.first().filter, QStringLiteral("Images (*.png *.jpg)"));
        QCOMPARE(answers.fileRequests.first().dir, QString());

        // There are three outcomes: a photo added, a refusal with a box, and a cancelled dialog
        // that shows no box and adds nothing.
        const bool added = box.isEmpty() && !file.isEmpty();
        if (!box.isEmpty()) {
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Information"));
            // The message ends in 16 spaces, and the comparison is exact.
            QCOMPARE(answers.boxes.first().text, box + QString(16, QLatin1Char(' ')));
        } else {
            QCOMPARE(answers.boxes.size(), 0);
        }
        const QByteArray stored = column(m_id, 1);
        // The column, the document and the delete button must agree: all three changed or none of
        // them.
        QCOMPARE(stored.isEmpty(), !added);
        QCOMPARE(editor->document().contexte1.isEmpty(), !added);
        QCOMPARE(editor->ui->butDeleteContext->isVisible(), added);
        if (added) {
            // Re-encoded as JPEG, stored compressed.
            QCOMPARE(qUncompress(stored), editor->document().contexte1);
            // FF D8 is the marker that opens every JPEG stream, so this also proves that a PNG
            // source was converted.
            QVERIFY(editor->document().contexte1.startsWith("\xFF\xD8"));
            QVERIFY(!editor->ui->ContextBut_visage->icon().isNull());
            QCOMPARE(editor->ui->ContextBut_visage->iconSize(), editor->ui->ContextBut_visage->size());
            QVERIFY(editor->ui->pbContextQuota->value() >= 0);
        }
    }

    void theJpegLimitAtItsBoundary_data()
    {
        QTest::addColumn<int>("slack");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("limit = encoding") << 0 << true;
        QTest::newRow("limit one byte below") << -1 << false;
    }

    // The limit is taken from the size this build's encoder really produces, so the boundary stays
    // exact if the encoder changes. With a slack of 0 the limit equals the encoding, with -1 it is
    // one byte short.
    void theJpegLimitAtItsBoundary()
    {
        QFETCH(int, slack);
        QFETCH(bool, accepted);
        const QString file
            = pictureFile(QStringLiteral("jpeglimit.png"), encoded(photo(640, 480, Qt::gray, 20), "PNG"));
        // Encoded from the file read back, the same input that readPictureFile gets, so the two
        // encodings can be compared byte for byte.
        const QByteArray jpeg = encoded(QImage(file));
        QVERIFY(jpeg.size() > 1000);

        QByteArray out;
        // The file size limit keeps its default, which leaves the limit on the encoded JPEG as the
        // only one that can refuse.
        const ContextPhotos::FileLimits limits { ContextPhotos::DefaultMaxFileBytes, jpeg.size() + slack };
        QCOMPARE(ContextPhotos::readPictureFile(file, &out, limits),
            accepted ? ContextPhotos::FileResult::Ok : ContextPhotos::FileResult::TooLarge);
        // On refusal the output stays empty, so a caller is not left with an oversized picture.
        QCOMPARE(out, accepted ? jpeg : QByteArray());

        auto editor = editorFor(m_id);
        // The same limits again, now through the editor's own path from the dialog to the document
        // and the column.
        editor->mPhotoFileLimits = limits;
        DialogAnswers answers;
        answers.queueFile(file);
        editor->zoomContextImageEcarteur2();
        QCOMPARE(editor->document().contexte4, accepted ? jpeg : QByteArray());
        QCOMPARE(qUncompress(column(m_id, 4)), accepted ? jpeg : QByteArray());
        QCOMPARE(answers.boxes.size(), accepted ? 0 : 1);
    }

    void aPhoneSetReplacesTheFourPhotos()
    {
        auto editor = editorFor(m_id);
        editor->show();
        // A photo already there is replaced, even by an empty entry.
        const QByteArray old = encoded(photo(200, 150, Qt::green));
        editor->document().contexte3 = old;
        // The old photo is put in the row as well as in the document. Otherwise the empty third
        // entry would find an empty column, and the test could not tell whether it was cleared.
        QVERIFY(m_rig.sql->setFicheContexte(m_id, qCompress(old, 9), 3));

        const QList<QByteArray> set = { encoded(photo(320, 240, QColor(230, 190, 160))),
            encoded(photo(320, 240, QColor(200, 120, 120))), QByteArray(), encoded(photo(320, 240, Qt::cyan)) };
        editor->recieveImages(set);

        const ContextPhotos photos = editor->contextPhotos();
        for (int i = 1; i <= 4; ++i) {
            // Photos from a phone are kept byte for byte, unlike those from a file, which are
            // encoded again.
            QCOMPARE(photos.photo(i), set.at(i - 1));
            QCOMPARE(qUncompress(column(m_id, i)), set.at(i - 1));
            QCOMPARE(button(*editor, i)->icon().isNull(), set.at(i - 1).isEmpty());
        }
        // No budget test for a phone set.
        QCOMPARE(editor->ui->pbContextQuota->value(), photos.gaugeValue());
    }

    // A set the case cannot take changes nothing, and the user is told why.
    void aPhoneSetThatIsNotFourPicturesChangesNothing_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("broken");
        QTest::addColumn<QSize>("brokenSize");
        QTest::addColumn<QString>("boxStart");
        const QString unreadable = QStringLiteral("Les photos du téléphone n'ont pas pu être lues.");
        const QString oversized = QStringLiteral("Une photo du téléphone dépasse les dimensions admises");
        QTest::newRow("three entries") << 3 << -1 << QSize() << unreadable;
        QTest::newRow("five entries") << 5 << -1 << QSize() << unreadable;
        QTest::newRow("none") << 0 << -1 << QSize() << unreadable;
        QTest::newRow("an entry that is no picture") << 4 << 2 << QSize() << unreadable;
        QTest::newRow("a cut picture") << 4 << 0 << QSize() << unreadable;
        // The short side of 8 keeps the number of pixels low, so this row and the next test the
        // side limit alone.
        QTest::newRow("a photo wider than a phone's") << 4 << 1 << QSize(PhonePhoto::MaxSide + 1, 8) << oversized;
        QTest::newRow("a photo taller than a phone's") << 4 << 3 << QSize(8, PhonePhoto::MaxSide + 1) << oversized;
        // 7072 x 7071 is 50006112 pixels. This row is about the pixel count, not the length of a
        // side.
        QTest::newRow("a photo of more pixels than a phone's") << 4 << 0 << QSize(7072, 7071) << oversized;
    }

    void aPhoneSetThatIsNotFourPicturesChangesNothing()
    {
        QFETCH(int, entries);
        QFETCH(int, broken);
        QFETCH(QSize, brokenSize);
        QFETCH(QString, boxStart);
        auto editor = editorFor(m_id);
        const QByteArray old = encoded(photo(200, 150, Qt::green));
        editor->document().contexte1 = old;
        QVERIFY(m_rig.sql->setFicheContexte(m_id, qCompress(old, 9), 1));
        // Taken after the old photo is stored, so the comparison at the end covers a filled column
        // as well as empty ones.
        const QList<QByteArray> before = columns(m_id);

        QList<QByteArray> set;
        for (int i = 0; i < entries; ++i)
            set.append(encoded(photo(120, 90, Qt::cyan)));
        // The size has to be tested first: the row with too many pixels also spoils entry 0 and
        // would otherwise be cut to 100 bytes.
        if (brokenSize.isValid()) {
            // One byte per pixel keeps the largest picture at about 50 MB in memory, where a
            // 32-bit format would need four times that.
            QImage grey(brokenSize, QImage::Format_Grayscale8);
            grey.fill(128);
            set[broken] = encoded(grey);
        } else if (broken == 2)
            set[2] = QByteArray("not a picture");
        else if (broken == 0)
            set[0] = set[0].left(100);
        DialogAnswers answers;
        editor->recieveImages(set);

        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QVERIFY2(answers.boxes.first().text.startsWith(boxStart), qPrintable(answers.boxes.first().text));
        QVERIFY(answers.boxes.first().text.endsWith(QStringLiteral("Aucune photo n'a été ajoutée à la fiche.")));
        QCOMPARE(columns(m_id), before);
        QCOMPARE(editor->document().contexte1, old);
        // Entry 1 is a sound picture in several rows, so an empty second slot shows that a set is
        // not taken in part.
        QVERIFY(editor->document().contexte2.isEmpty());
    }

    // A phone photo of the size that loading reads back is taken and comes
    // back whole when the case is opened again; one byte more is refused
    // with a box, and the case keeps the photos it had.
    void aPhoneSetRoundTripAtThePhotoLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("at the limit") << qint64(ContextPhotos::MaxPhotoBytes) << true;
        QTest::newRow("one byte over") << qint64(ContextPhotos::MaxPhotoBytes) + 1 << false;
    }

    void aPhoneSetRoundTripAtThePhotoLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        auto editor = editorFor(m_id);
        editor->show();
        const QByteArray old = encoded(photo(200, 150, Qt::green));
        // Puts the old photo in both the document and the row, which the refused case needs when
        // it is opened again.
        QVERIFY(editor->contextPhotos().store(1, old));

        // A phone's JPEG, its tail padded up to the size: still one picture.
        QByteArray large = encoded(photo(320, 240, QColor(200, 120, 120)));
        // Zero bytes after the end of the JPEG bring it to the exact size wanted without changing
        // the picture.
        large.append(QByteArray(int(size - large.size()), '\0'));
        // Shows that the padded bytes still decode, so a refusal can only come from the size.
        QVERIFY(!ContextPhotos::decode(large).isNull());
        const QByteArray smile = encoded(photo(320, 240, Qt::cyan));
        DialogAnswers answers;
        editor->recieveImages({ large, smile, QByteArray(), QByteArray() });

        if (taken) {
            QVERIFY(answers.boxes.isEmpty());
        } else {
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
            QCOMPARE(answers.boxes.first().text,
                QStringLiteral("Une photo du téléphone dépasse la taille limite de 16 Mo. Aucune photo n'a été "
                               "ajoutée à la fiche."));
        }
        const QByteArray face = taken ? large : old;
        QCOMPARE(editor->document().contexte1, face);
        // The second photo is small and sound, yet it is refused along with the first: a set is
        // taken whole or not at all.
        QCOMPARE(editor->document().contexte2, taken ? smile : QByteArray());

        // The case opened again.
        auto reopened = editorFor(m_id);
        // A second editor reads the row from the database, so this checks what was stored and not
        // what the first one still held in memory.
        QVERIFY(reopened->loadFiche(m_id));
        // The lengths are compared first, so a photo cut short shows up as two numbers.
        QCOMPARE(reopened->document().contexte1.size(), face.size());
        QVERIFY(reopened->document().contexte1 == face);
        QCOMPARE(reopened->document().contexte2, taken ? smile : QByteArray());
    }

    void thePickerHandsOverAPhoneSet()
    {
        const QString set = MobileDataDir() + QStringLiteral("Phone of Durand 2026-12-14 21h02");
        // The folder and its files must exist before the picker opens, since it lists what it
        // finds there.
        QVERIFY(QDir().mkpath(set));
        const QByteArray face = encoded(photo(300, 400, QColor(230, 190, 160)));
        QVERIFY(writeFile(set + QStringLiteral("/VISAGE.jpg"), face));
        QVERIFY(writeFile(set + QStringLiteral("/ECARTEUR2.jpg"), encoded(photo(300, 200, Qt::cyan))));

        auto editor = editorFor(m_id);
        editor->show();
        editor->ui->butDeleteContext->hide();
        DialogAnswers answers;
        // Queued before the picker runs, because nothing outside that call can answer a box while
        // it is open.
        answers.queueBox(QStringLiteral("Ok"));
        QTimer timer;
        timer.setInterval(10);
        // openAppliDataFile() returns only after the picker is done, so the choice is made from a
        // timer that ticks in the picker's event loop. The picker is looked for by type among the
        // top-level windows.
        connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* picker = qobject_cast<viewer_img_ctx*>(top);
                if (!picker || !picker->isVisible())
                    continue;
                // Stopped before the choice, so that a loop started by it cannot choose a second
                // time.
                timer.stop();
                auto* list = picker->findChild<QListWidget*>(QStringLiteral("listAppliData"));
                picker->selectContextImage(list->item(0));
            }
        });
        timer.start();
        editor->openAppliDataFile();

        // Taking a set over uses it up: its folder is gone afterwards.
        QVERIFY(!QDir(set).exists());
        QVERIFY(editor->ui->butDeleteContext->isVisible());
        // The file names choose the slots: VISAGE goes to slot 1 and ECARTEUR2 to slot 4. The two
        // without a file stay empty.
        QVERIFY(!editor->document().contexte1.isEmpty());
        QVERIFY(editor->document().contexte2.isEmpty());
        QVERIFY(editor->document().contexte3.isEmpty());
        QVERIFY(!editor->document().contexte4.isEmpty());
        QCOMPARE(qUncompress(column(m_id, 1)), editor->document().contexte1);
        QVERIFY(!editor->ui->ContextBut_visage->icon().isNull());
    }

    // An empty answer stands for a box closed without pressing a button.
    void deleteAll_data()
    {
        QTest::addColumn<bool>("withPhotos");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Ok") << true << "Ok";
        QTest::newRow("Annuler") << true << "Annuler";
        QTest::newRow("closed") << true << QString();
        QTest::newRow("no photo") << false << "Ok";
    }

    void deleteAll()
    {
        QFETCH(bool, withPhotos);
        QFETCH(QString, answer);
        auto editor = editorFor(m_id);
        editor->show();
        if (withPhotos) {
            editor->recieveImages({ encoded(photo(100, 80)), encoded(photo(100, 80, Qt::cyan)),
                encoded(photo(100, 80, Qt::green)), encoded(photo(100, 80, Qt::yellow)) });
            // Shown explicitly, so that its state after the call comes from the deletion or from
            // its refusal.
            editor->ui->butDeleteContext->show();
        }
        // Other texts are set first, so the check at the end proves that deletion puts the
        // standard labels back.
        for (int i = 1; i <= 4; ++i)
            button(*editor, i)->setText(QStringLiteral("changed"));
        const QList<QByteArray> before = columns(m_id);

        DialogAnswers answers;
        if (!answer.isEmpty())
            answers.queueBox(answer);
        editor->deleteContext();

        // Without photos there is nothing to confirm: no box appears and the call ends quietly.
        if (!withPhotos) {
            QCOMPARE(answers.boxes.size(), 0);
            return;
        }
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Vous êtes sur le point de supprimer les photos patient liées à cette fiche. Si elles "
                           "proviennent de l'application mobile, elles seront irrécupérables."));
        QStringList buttons = answers.boxes.first().buttons;
        // The order of a box's buttons depends on the platform, so the texts are sorted before
        // comparing.
        buttons.sort();
        QCOMPARE(buttons, (QStringList { QStringLiteral("Annuler"), QStringLiteral("Ok") }));
        // "Annuler" and closing the box have the same effect: photos, columns and delete button
        // stay as they were.
        if (answer != QLatin1String("Ok")) {
            QCOMPARE(columns(m_id), before);
            QVERIFY(!editor->contextPhotos().allEmpty());
            QVERIFY(editor->ui->butDeleteContext->isVisible());
            return;
        }
        QCOMPARE(columns(m_id), QList<QByteArray>({ QByteArray(), QByteArray(), QByteArray(), QByteArray() }));
        QVERIFY(editor->contextPhotos().allEmpty());
        QVERIFY(!editor->ui->butDeleteContext->isVisible());
        QCOMPARE(editor->ui->pbContextQuota->value(), 0);
        const QStringList texts = { QStringLiteral("Visage"), QStringLiteral("Sourire"), QStringLiteral("Écarteur 1"),
            QStringLiteral("Écarteur 2") };
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(button(*editor, i)->text(), texts.at(i - 1));
            QVERIFY(button(*editor, i)->icon().isNull());
        }
    }

    // Deleting needs avancement 0. Adding needs that too, and also no cloud case id and send at 0,
    // so the last two rows may delete but not add.
    void stateRules_data()
    {
        QTest::addColumn<int>("avancement");
        QTest::addColumn<int>("send");
        QTest::addColumn<uint>("idCloudFiche");
        QTest::addColumn<bool>("mayAdd");
        QTest::addColumn<bool>("mayDelete");
        QTest::newRow("local, never sent") << 0 << 0 << 0u << true << true;
        QTest::newRow("sent") << 1 << 0 << 0u << false << false;
        QTest::newRow("shipped") << 2 << 0 << 0u << false << false;
        QTest::newRow("finished") << 3 << 0 << 0u << false << false;
        QTest::newRow("cloud case in preparation") << 0 << 0 << 41u << false << true;
        QTest::newRow("fetched mark") << 0 << 1 << 0u << false << true;
    }

    void stateRules()
    {
        QFETCH(int, avancement);
        QFETCH(int, send);
        QFETCH(uint, idCloudFiche);
        QFETCH(bool, mayAdd);
        QFETCH(bool, mayDelete);
        auto editor = editorFor(m_id, quint8(avancement), quint8(send), idCloudFiche);
        editor->show();

        // An empty slot: the file dialog only where a photo may be added.
        {
            // The block ends the life of this DialogAnswers before the second one is created
            // below.
            DialogAnswers answers;
            editor->ui->contexteBut_sourire->click();
            QCOMPARE(answers.fileRequests.size(), mayAdd ? 1 : 0);
        }

        // A photo's menu: "Supprimer" only in preparation; it empties the
        // slot and its column without asking, the button keeps its text.
        const QByteArray bytes = encoded(photo(120, 90));
        // The photo is put in the document and the row directly, past the rules for adding, so
        // that there is one to delete in each state.
        editor->document().contexte3 = bytes;
        QVERIFY(m_rig.sql->setFicheContexte(m_id, qCompress(bytes, 9), 3));
        editor->ui->contexteBut_ecart1->setText(QStringLiteral("Écarteur 1"));
        DialogAnswers answers;
        // Entry 1 is "Supprimer". The helper does not trigger a disabled entry, so where deleting
        // is barred the photo must still be there.
        const MenuSeen seen = answerContextMenu(editor->ui->contexteBut_ecart1, 1);
        QCOMPARE(seen.texts, (QStringList { QStringLiteral("Ouvrir"), QStringLiteral("Supprimer") }));
        QCOMPARE(seen.enabled, (QList<bool> { true, mayDelete }));
        // Deleting a single photo asks nothing, whereas deleting all of them goes through a
        // confirmation box.
        QCOMPARE(answers.boxes.size(), 0);
        QCOMPARE(editor->document().contexte3.isEmpty(), mayDelete);
        QCOMPARE(column(m_id, 3).isEmpty(), mayDelete);
        QCOMPARE(editor->ui->contexteBut_ecart1->text(), QStringLiteral("Écarteur 1"));
    }

    void aPhotoOpensInTheViewerUnlessReadOnly_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("click") << false << false;
        QTest::newRow("menu Ouvrir") << false << true;
        QTest::newRow("read-only click") << true << false;
        QTest::newRow("read-only menu") << true << true;
    }

    void aPhotoOpensInTheViewerUnlessReadOnly()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, fromMenu);
        auto editor = editorFor(m_id);
        editor->show();
        // Set in the document only, with the column left empty: the viewer opens what the editor
        // holds in memory.
        editor->document().contexte2 = encoded(photo(1200, 900));
        editor->readOnly = readOnly;
        DialogAnswers answers;
        if (fromMenu)
            answerContextMenu(editor->ui->contexteBut_sourire, 0);
        else
            editor->ui->contexteBut_sourire->click();
        QCOMPARE(editor->imageViewer.isVisible(), !readOnly);
        // A click on a filled slot does not fall back to the file dialog, not even when read-only
        // keeps the viewer closed.
        QCOMPARE(answers.fileRequests.size(), 0);
        if (!readOnly) {
            // Fitted to its window.
            QVERIFY(editor->imageViewer.currentScale() < 1.0);
            editor->imageViewer.close();
        }
    }

    void aLoadedCaseShowsItsPhotosAndGauge()
    {
        // The photos go into the row before the editor exists, so all that it shows has come
        // through loading.
        const QList<QByteArray> set = { encoded(photo(1600, 1200, QColor(230, 190, 160), 40)),
            encoded(photo(1600, 1200, QColor(200, 110, 110), 40)),
            encoded(photo(1600, 1200, QColor(220, 220, 200), 40)),
            encoded(photo(1600, 1200, QColor(150, 170, 210), 40)) };
        qint64 total = 0;
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(m_rig.sql->setFicheContexte(m_id, qCompress(set.at(i - 1), 9), i));
            // Counts the plain JPEG bytes, not the compressed size in the column, because the
            // gauge measures the photos the same way.
            total += set.at(i - 1).size();
        }

        FicheLayout::setPrimaryScreenSizeOverride(QSize(1920, 1080));
        auto editor = std::make_unique<fiche>(m_rig.sql.get(), m_rig.user.get(), m_rig.company.get(), nullptr, nullptr);
        FicheLayout::setPrimaryScreenSizeOverride(QSize());
        editor->resize(1600, 900);
        QVERIFY(EditorFixture::openForTest(*editor, m_id));
        // The same sum as the gauge, with the fraction cut off: 1572864 bytes are 1536 KiB, which
        // is 15 percent of 10240.
        const int gauge = int(double(total) / 1024.0 / 10240.0 * 100.0);
        QCOMPARE(editor->ui->pbContextQuota->value(), gauge);
        editor->showFiche();
        editor->show();
        // The buttons get their final sizes once the window is laid out and exposed.
        // resizeImages() fits the icons to those sizes, so it has to come after.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->resizeImages();
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(!button(*editor, i)->icon().isNull());
            QCOMPARE(button(*editor, i)->iconSize(), button(*editor, i)->size());
        }
        QVERIFY(editor->ui->butDeleteContext->isVisible());
        // Guards the comparison above: two zeros would match as well and prove nothing.
        QVERIFY(gauge > 0);

        // The picture goes to the system's temporary directory under a fixed name, so it outlives
        // the run and the next run overwrites it.
        const QString out = QDir::temp().filePath(QStringLiteral("kv_fiche_photos.png"));
        QVERIFY(editor->ui->widgContextPictures->grab().save(out));
        qInfo().noquote() << "grab:" << out << "gauge" << gauge;
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots. A slot
// whose name ends in _data is not run as a test but fills the rows for its namesake.
QTEST_MAIN(TestFichePhotos)
#include "tst_fichephotos.moc"
