// The capture-to-maps steps on stored synthetic captures: a searched and a
// stored contour, intensity and older captures, the failure picture and the
// choice of the shade guide.
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "analysis/image.h"
#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/fichepipeline.h"
#include "editor/ficheview.h"
#include "editor/ui/fiche.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"

#include <QGraphicsScene>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Checks the steps that turn a stored capture into a contour, a tooth mask and maps. Most tests
// write a synthetic capture to the local test database with storeCase, open it in a case editor
// through EditorFixture, and read the results from the editor's FicheDocument or from the brush
// behind its scene. Two tests need no stored case: findGuide calls the name lookup alone, and
// matchingGuideStoresNothing hands a document straight to FichePipeline::run. The rig is started
// once and reset before each test, so every test that needs a case stores its own.
class TestFichePipeline : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;

    // Stores a capture as a new row and returns its id, with 0 taken as failure. Without
    // typeContour the column stays as addFiche left it and the contour has to be searched for;
    // with it, a separate UPDATE puts the serialised contour in the row before the editor opens
    // it.
    uint storeCase(const synth::Capture& capture, const QByteArray& typeContour = QByteArray())
    {
        SQL_tools sql;
        // The last number tells the kind of capture: 1 for intensity, 0 for an older one.
        const QVector<int> ints = { 0, 0, 1, 3, 700, 2411, 0, 0, 0, capture.isIntensityLambdas ? 1 : 0 };
        const QStringList strings
            = { QStringLiteral("Cabinet"), QStringLiteral("Durand"), QString(), QString(), QString(), QString() };
        const uint id = sql.addFiche(ints, strings, { capture.storedPhotoDent(), capture.storedCarteDent() },
            QDateTime(), capture.matrice_calibration);
        // The contour is binary, so it goes into the statement as a hex literal, which keeps zero
        // bytes and quotes from breaking the SQL text.
        if (id && !typeContour.isEmpty())
            TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET typeContour = X'%1' WHERE idFiche = %2")
                                        .arg(QString::fromLatin1(typeContour.toHex()))
                                        .arg(id));
        return id;
    }

    // Each comparison adds 1 or 0, so only cells holding exactly 255 are counted. The table comes
    // by non-const reference, which is why callers take the document as non-const.
    static int count255(CaptureTable<quint8>& table)
    {
        int n = 0;
        for (int x = 0; x < CaptureSide; ++x)
            for (int y = 0; y < CaptureSide; ++y)
                n += table[x][y] == 255;
        return n;
    }

private slots:
    void initTestCase() { QVERIFY(m_rig.start(false)); }

    void init() { QVERIFY(m_rig.reset()); }

    // The name searched for is nom and libelle joined with nothing between them. "Aa1" fits guide
    // 0 ("A" + "a1") and guide 2 ("Aa" + "1"), and the lower index must win. A nom without its
    // libelle, or an empty name, gives -1.
    void findGuide_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("second") << "Bb2" << 1;
        QTest::newRow("first of two equal") << "Aa1" << 0;
        QTest::newRow("name alone") << "A" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void findGuide()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QVector<shade_guide> guides(3);
        guides[0].nom = QStringLiteral("A");
        guides[0].libelle = QStringLiteral("a1");
        guides[1].nom = QStringLiteral("B");
        guides[1].libelle = QStringLiteral("b2");
        guides[2].nom = QStringLiteral("Aa");
        guides[2].libelle = QStringLiteral("1");
        QCOMPARE(FichePipeline::findGuide(guides, name), index);
    }

    void intensityCaptureWithSearchedContour()
    {
        const uint id = storeCase(synth::makeToothCapture());
        SQL_tools sql;
        // The row must exist before the editor opens, since the chosen guide name is later read
        // back from it; its id matches user.idUtilisateur below.
        QVERIFY(TestDbServer::execLocal(QStringLiteral(
            "INSERT INTO utilisateur (idUtilisateur, nom, teintier) VALUES (5, 'Martin', 'no such guide')")));
        utilisateur user(&sql);
        user.idUtilisateur = 5;
        user.teintier = QStringLiteral("no such guide");
        // Declared after sql and user, so it is destroyed before the two objects it was given
        // pointers to.
        fiche editor(&sql, &user, nullptr, nullptr, nullptr);
        // Set up before the open, so that warnings logged while the pipeline runs are caught.
        LogCapture log;
        QVERIFY(EditorFixture::openForTest(editor, id));
        // Nothing of the pool's work made pixmaps.
        QVERIFY(!log.contains(QStringLiteral("QPixmap")));
        FicheDocument& doc = editor.document();

        QVERIFY(doc.mResultSnake.count > FichePipeline::MinContourPoints);
        QVERIFY(count255(doc.maskDent) > 1000);
        QCOMPARE(doc.zonageValide.size(), 4);
        QVERIFY(!doc.echelleTranslu.isNull());
        QVERIFY(!doc.echelleTeinte.isNull());
        QVERIFY(!doc.photoDentCCM.isNull());
        QCOMPARE(doc.viewPicture, doc.photoDentCCM);
        // No guide matched: guide 0 becomes the user's, on the GUI thread.
        QCOMPARE(doc.teintierIndex, 0);
        const QString chosen = FichePipeline::guideName(doc.mImage->shadeGuides.first());
        // The name can reach the user object after the open has returned, so this waits with the
        // event loop running instead of comparing once.
        QTRY_COMPARE(user.teintier, chosen);
        QSqlQuery stored(TestDbServer::adminDatabase());
        QVERIFY(stored.exec(QStringLiteral("SELECT teintier FROM %1.utilisateur WHERE idUtilisateur = 5")
                                .arg(TestDbServer::localDatabaseName())));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toString(), chosen);
        // The gum of the synthetic tooth is wide enough for the coefficient maps.
        QVERIFY(doc.vecteurGencive[0] > 0);
        // Both loop conditions test the flag, so the search ends at the first positive
        // coefficient; one is enough.
        bool coefficient = false;
        for (int x = 0; x < CaptureSide && !coefficient; ++x)
            for (int y = 0; y < CaptureSide && !coefficient; ++y)
                coefficient = doc.carteCoef[x][y] > 0;
        QVERIFY(coefficient);
    }

    // The view shows column x of the 400 pixel wide picture at 399 - x, so picture pixel (5, 7) is
    // looked up at (394, 7). With the command on, a contour point is black; with it off, the same
    // point must show the colour-corrected photo.
    void toothPictureInTheView()
    {
        const uint id = storeCase(synth::makeToothCapture());
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(editor, id));
        const FicheDocument& doc = editor.document();

        editor.setCommandeImage(true);
        const QImage shown = editor.scene->backgroundBrush().textureImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(400, 400));
        // Mirrored left-right, the contour in black.
        const SnakePoint p = doc.mResultSnake.points[0];
        QCOMPARE(shown.pixel(399 - p.x, p.y), 0xFF000000u);
        // ApplyCCM changes the image it is given, so it works on a deep copy and the document's
        // photo stays as it was.
        QImage corrected = doc.photoDent.copy();
        doc.mImage->ApplyCCM(&corrected);
        QCOMPARE(shown.pixel(399 - 5, 7), corrected.pixel(5, 7));

        editor.setCommandeImage(false);
        const QImage plain = editor.scene->backgroundBrush().textureImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(plain.pixel(399 - p.x, p.y), corrected.pixel(p.x, p.y));
    }

    // The contour is still found for a capture without intensity data, but the gum vector and the
    // sampled cells of the raw tables must stay at zero.
    void olderCaptureLeavesTheIntensityTablesAlone()
    {
        synth::ToothScene scene;
        scene.isIntensity = false;
        const uint id = storeCase(synth::makeToothCapture(scene));
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(editor, id));
        FicheDocument& doc = editor.document();
        QVERIFY(doc.mResultSnake.count > FichePipeline::MinContourPoints);
        for (int p = 0; p < PlaneCount; ++p)
            QCOMPARE(doc.vecteurGencive[p], 0);
        QCOMPARE(doc.rawLambdas.at(0, 200, 200), quint16(0));
        QCOMPARE(doc.rawCarteCoef[200][200], 0);
    }

    // The stored points run round a circle of radius 40 and nearly close it: 89 x 0.07 = 6.23 rad
    // of a 6.28 turn. Their number, 90, is what must make the contour fail, and then no mask,
    // zones or scales may be left in the document.
    void shortStoredContourFails()
    {
        resultSnake small;
        for (int i = 0; i < 90; ++i)
            small.append(quint16(200 + 40 * std::cos(i * 0.07)), quint16(200 + 40 * std::sin(i * 0.07)));
        image analysis;
        const uint id = storeCase(synth::makeToothCapture(), analysis.serializeResultSnake(small));
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(editor, id));
        FicheDocument& doc = editor.document();
        QCOMPARE(int(doc.mResultSnake.count), 0);
        QCOMPARE(count255(doc.maskDent), 0);
        QCOMPARE(doc.transluDent, QImage(QStringLiteral(":/Icon/icon/image_erreur.png")));
        QVERIFY(doc.zonageValide.isEmpty());
        QVERIFY(doc.echelleTeinte.isNull());
        QVERIFY(doc.echelleTranslu.isNull());
        // The view shows the failure picture as it is.
        editor.setCommandeImage(true);
        QCOMPARE(editor.scene->backgroundBrush().textureImage().convertToFormat(QImage::Format_ARGB32),
            FicheView::failurePicture().convertToFormat(QImage::Format_ARGB32));
    }

    // The case is stored whole first, then its picture columns are overwritten in the database.
    // Opening must still succeed, with no contour and no zones.
    void damagedPictureFailsCleanly()
    {
        const uint id = storeCase(synth::makeToothCapture());
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("UPDATE fiche SET photo_dent = X'00000010789C', carte_dent = NULL WHERE idFiche = %1")
                .arg(id)));
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(editor, id));
        QCOMPARE(int(editor.document().mResultSnake.count), 0);
        QVERIFY(editor.document().zonageValide.isEmpty());
    }

    void hostileRowsFailCleanly_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("contour count 65535") << "count";
        QTest::newRow("contour point x 1000") << "x";
        QTest::newRow("damaged teeth count") << "teeth";
    }

    // Starts from a well-formed contour, with coordinates from 140 to 260, and spoils one value
    // per row, so a failure can be traced to that value alone.
    void hostileRowsFailCleanly()
    {
        QFETCH(QString, what);
        resultSnake full;
        for (int i = 0; i < ContourPointLimit; ++i)
            full.append(quint16(200 + 60 * std::cos(i * 0.00314)), quint16(200 + 60 * std::sin(i * 0.00314)));
        image analysis;
        QByteArray form = analysis.serializeResultSnake(full);
        QString extra;
        if (what == QLatin1String("count")) {
            // Bytes 6 and 7 hold the point count; both at 0xFF make it 65535.
            form[6] = char(0xFF);
            form[7] = char(0xFF);
        } else if (what == QLatin1String("x")) {
            // Points start at byte 8 and take 4 bytes each, x first with its high byte leading.
            // For point 10 that is bytes 48 and 49, set to 3 and 232: 3 x 256 + 232 = 1000.
            form[8 + 4 * 10] = char(1000 >> 8);
            form[9 + 4 * 10] = char(1000 & 0xFF);
        } else {
            extra = QStringLiteral("UPDATE fiche SET listeDents = X'3B9ACA0000000015' WHERE idFiche = %1");
        }
        // The teeth case gets no stored contour, so the contour is searched for as usual and can
        // show that a bad teeth list does not stop the pipeline.
        const uint id = storeCase(synth::makeToothCapture(), what == QLatin1String("teeth") ? QByteArray() : form);
        if (!extra.isEmpty())
            QVERIFY(TestDbServer::execLocal(extra.arg(id)));
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(EditorFixture::openForTest(editor, id));
        const FicheDocument& doc = editor.document();
        if (what == QLatin1String("teeth")) {
            QVERIFY(doc.productionTeeth.isEmpty());
            QVERIFY(doc.mResultSnake.count > FichePipeline::MinContourPoints);
        } else {
            QCOMPARE(int(doc.mResultSnake.count), 0);
            QCOMPARE(doc.transluDent, FicheView::failurePicture());
        }
    }

    // When the user's guide name is found, run selects that guide and leaves storeGuideName false,
    // so there is nothing to write back.
    void matchingGuideStoresNothing()
    {
        FicheDocument doc;
        const synth::Capture capture = synth::makeToothCapture();
        doc.photo_dent = capture.photo_dent;
        doc.carte_dent = capture.carte_dent;
        doc.isIntensityLambdas = true;
        doc.mImage->shadeGuides.resize(2);
        doc.mImage->shadeGuides[1].nom = QStringLiteral("Vita");
        // The leading space belongs to the libelle: the two parts are joined without a separator,
        // and the name would not match without it.
        doc.mImage->shadeGuides[1].libelle = QStringLiteral(" classical");
        const FichePipeline::Outcome outcome = FichePipeline::run(doc, QStringLiteral("Vita classical"));
        QVERIFY(outcome.contourFound);
        QVERIFY(!outcome.storeGuideName);
        QCOMPARE(doc.teintierIndex, 1);
    }
};

QTEST_MAIN(TestFichePipeline)
#include "tst_fichepipeline.moc"
