// A case the practice sends with its patient's photos as a camera takes them
// reaches the laboratory whole: its refresh receives the case from the cloud
// and the object store, its editor opens it and shows every photo.
#include "editorcases.h"
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/cloud/cloudfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"

#include "cloud/cloudexchange.h"
#include "cloudstorage/cloud_storage.h"
#include "editor/contextphotos.h"
#include "editor/fichedocument.h"
#include "editor/fichesend.h"
#include "editor/ui/fiche.h"
#include "editor/fichelayout.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "ui_fiche.h"
#include "cloudstorage/cloud_object_name.h"
#include "core/constants.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QToolButton>
#include <QtConcurrent>
#include <QtTest>

using namespace CloudFixture;

namespace
{
constexpr uint PracticeId = 700, PracticeUser = 57, LabId = 2, LabUser = 21, LabLocalUser = 8;

// A photo of the patient: fine noise over skin tones, as a camera takes it,
// JPEG at the highest quality that keeps it within maxBytes (the quality
// found for the first seed of a size is tried first for the others), made
// once per seed. Its bytes do not compress any further.
QByteArray patientPhoto(quint32 seed, qint64 maxBytes, QSize size = QSize(4000, 3000))
{
    // Both tables are static, so the data rows and tests of one run share what was made. A photo
    // is filed under its size, byte limit and seed, the quality under size and limit alone.
    static QHash<QString, QByteArray> made;
    static QHash<QString, int> qualityOf;
    const QString kind = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(maxBytes);
    // operator[] files an empty entry at once, and the reference fills it on return. Nothing else
    // is inserted into made before that, so no rehash can leave the reference dangling.
    QByteArray& photo = made[kind + QStringLiteral(" seed %1").arg(seed)];
    if (!photo.isEmpty())
        return photo;
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < picture.height(); ++y) {
        // Format_RGB32 stores four bytes a pixel, the size of a QRgb, so a scan line can be
        // written as an array of them. bounded(120) gives 0 to 119, which keeps red within 130 to
        // 249, green within 80 to 199 and blue within 60 to 159: no channel passes 255.
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(130 + int(random.bounded(120)), 80 + int(random.bounded(120)), 60 + int(random.bounded(100)));
    }
    const auto encode = [&picture](int quality) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG", quality);
        return out;
    };
    if (qualityOf.contains(kind)) {
        const QByteArray out = encode(qualityOf.value(kind));
        // The remembered quality serves again only if the result lands above nine tenths of the
        // limit: for 4600000 bytes, above 4140000 and at most 4600000. Otherwise the full search
        // runs and renews the remembered quality.
        if (out.size() <= maxBytes && out.size() > maxBytes * 9 / 10)
            return photo = out;
    }
    // The highest quality within the bound, halving the range.
    int low = 1, high = 100;
    QByteArray best = encode(low);
    while (low < high) {
        // Rounding the middle up is what ends the loop: with low 50 and high 51 it tries 51, and
        // either low becomes 51 or high becomes 50. Rounded down it would try 50, find that it
        // fits and leave low where it was.
        const int mid = (low + high + 1) / 2;
        const QByteArray out = encode(mid);
        if (out.size() <= maxBytes) {
            // low and best move together, so best is the encoding at quality low when the loop
            // ends.
            low = mid;
            best = out;
        } else {
            high = mid - 1;
        }
    }
    qualityOf[kind] = low;
    return photo = best;
}

// Reads the dimensions without decoding the pixels, which gives the test a size that does not
// depend on the editor's own decoding. An unreadable picture gives an invalid size.
QSize pictureSize(const QByteArray& bytes)
{
    QBuffer buffer;
    // QBuffer ignores setData once it is open, so the bytes go in first.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}
} // namespace

// Practice and laboratory act in turn over one connection and one local database. openAs switches
// the identity and replaces the company and user objects whose raw pointers the previous editor
// was given, so an editor has to be destroyed before the next openAs.
class TestFicheReceivedPhotos : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;
    CloudRig m_cloud;

    std::unique_ptr<societe> m_company;
    std::unique_ptr<utilisateur> m_user;

    // An editor of company companyCloud's user on case id (none when 0); the
    // one connection is the company's.
    std::unique_ptr<fiche> openAs(uint id, uint companyCloud, const QString& login, uint userCloud, uint localUser)
    {
        m_rig.sql->setLogin(login);
        m_rig.sql->setCredential(Credential);
        m_company = std::make_unique<societe>(m_rig.sql.get());
        m_company->idCloud = companyCloud;
        m_company->login = login;
        m_user = std::make_unique<utilisateur>(m_rig.sql.get());
        m_user->idCloud = userCloud;
        m_user->idUtilisateur = localUser;
        // The editor is to be built for a 1920 by 1080 screen whatever the machine has. The
        // invalid size set after construction ends the override, so it does not reach beyond this
        // call.
        FicheLayout::setPrimaryScreenSizeOverride(QSize(1920, 1080));
        auto editor = std::make_unique<fiche>(m_rig.sql.get(), m_user.get(), m_company.get(), nullptr, nullptr);
        FicheLayout::setPrimaryScreenSizeOverride(QSize());
        editor->resize(1600, 900);
        // A case that does not open gives a null pointer, which callers verify. Id 0 skips the
        // opening: the laboratory refreshes that way before it has any case.
        if (id != 0 && !EditorFixture::openForTest(*editor, id))
            return nullptr;
        return editor;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_rig.start());
        QVERIFY(m_cloud.start());
        TestDbServer::applySettings();
        m_cloud.applyStorageSettings();
        m_rig.signIn(PracticeId, PracticeLogin, PracticeUser);
        m_rig.sql->setVersion(1.201f);
    }

    void cleanupTestCase()
    {
        // Both were built on the rig's connection, so they go before the rig is stopped.
        m_user.reset();
        m_company.reset();
        m_rig.stop();
    }

    void theLaboratorySeesThePatientsPhotos_data()
    {
        QTest::addColumn<qint64>("photoBytes");
        QTest::addColumn<int>("photos");
        // With four photos every slot is filled. The second row fills slot 1 alone, so the same
        // checks cover slots 2 to 4 arriving empty.
        QTest::newRow("four photos of 4.6 MB") << qint64(4.6 * 1000 * 1000) << 4;
        QTest::newRow("one photo of 4.6 MB") << qint64(4.6 * 1000 * 1000) << 1;
    }

    void theLaboratorySeesThePatientsPhotos()
    {
        QFETCH(qint64, photoBytes);
        QFETCH(int, photos);
        QVERIFY(m_rig.reset());
        QVERIFY(resetCloudFor(*m_rig.sql, PracticeLogin));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO societe (idSocieteCloud, nom, login, type, mail) VALUES (%1, 'Cabinet', '%3', "
                           "'0', ''), (%2, 'Labo', '%4', '1', '')")
                .arg(PracticeId)
                .arg(LabId)
                .arg(PracticeLogin, LabLogin)));
        // The store keeps objects between tests: a fresh cloud's cases start at 1 again.
        for (uint id = 1; id <= 4; ++id)
            for (const QString& suffix : CloudObjectName::allSuffixes())
                if (m_cloud.server()->contains(BuildLabel, CloudObjectName::make(id, suffix)))
                    m_rig.sql->getCloudStorage()->deleteObject(CloudObjectName::make(id, suffix));

        // The practice's case with its photos, stored as its editor stores them.
        const uint practiceCase = EditorCases::storeCase(*m_rig.sql, m_rig.capture);
        QVERIFY(practiceCase);
        // Practice and laboratory share this database: the practice's case
        // belongs to its own local user.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, idCloud) VALUES "
                                                       "(4, 'Cabinet', %1); UPDATE fiche SET idUser = 4 WHERE idFiche = %2")
                                            .arg(PracticeUser)
                                            .arg(practiceCase)));
        // sent keeps one entry a slot, entry i - 1 for slot i, empty where no photo was given.
        // With one photo that is one picture and three empty arrays, and those three slots are not
        // written to the case at all.
        QList<QByteArray> sent;
        for (int i = 1; i <= ContextPhotos::Count; ++i) {
            sent << (i <= photos ? patientPhoto(quint32(i), photoBytes) : QByteArray());
            if (!sent.last().isEmpty()) {
                qInfo() << "photo" << i << "of" << sent.last().size() << "bytes";
                // The photo must come out above eight tenths of the size asked for, 3680000 bytes
                // for 4600000, or the case would travel with less data than the row's name says.
                QVERIFY2(sent.last().size() > photoBytes * 8 / 10, qPrintable(QString::number(sent.last().size())));
                QVERIFY(m_rig.sql->setFicheContexte(practiceCase, qCompress(sent.last(), 9), i));
            }
        }

        // The practice sends it to the laboratory as its editor does.
        {
            auto practice = openAs(practiceCase, PracticeId, PracticeLogin, PracticeUser, 4);
            QVERIFY(practice);
            FicheDocument& doc = practice->document();
            QCOMPARE(doc.contexte1, sent.at(0));
            doc.idCloudSociete2 = LabId;
            doc.nom_societe2 = QStringLiteral("Labo");
            doc.dateDeliver = QDateTime(QDate(2031, 2, 15), QTime(0, 0), Qt::UTC);
            FicheSend::Choices choices;
            choices.orderRequired = false;
            // Raw leaves the pictures uncompressed, so compressPictures has to run before sendCase
            // takes the parameters.
            CloudSendParams params = FicheSend::pack(doc, choices, FicheSend::Pictures::Raw);
            SQL_tools* tools = m_rig.sql.get();
            // result() blocks until the worker is done. That is what keeps params alive for the
            // reference captured here and keeps this thread off the connection meanwhile.
            const auto result = QtConcurrent::run([tools, &params] {
                FicheSend::compressPictures(&params, true);
                return CloudExchange(tools).sendCase(params, CloudExchange::NotificationMail::Apart);
            }).result();
            QCOMPARE(int(result.status), int(CloudExchange::SendResult::Status::Sent));
        }
        const uint cloudCase = cloudRead(QStringLiteral("SELECT MAX(idFicheCloud) FROM fiche")).toUInt();
        QVERIFY(cloudCase);

        // The laboratory's refresh receives it; its editor opens the copy.
        LogCapture log;
        auto received = openAs(0, LabId, LabLogin, LabUser, LabLocalUser);
        QVERIFY(received);
        QCOMPARE(received->refreshFromCloud({}), 0u);
        // Both copies live in one table and can carry the same cloud id, so the practice's own row
        // is excluded. MAX over no row gives NULL, which becomes 0 and fails the next check with
        // the captured log.
        const uint labCopy = localRead(QStringLiteral("SELECT MAX(idFiche) FROM fiche WHERE idCloudFiche = %1 AND "
                                                      "idFiche <> %2")
                                           .arg(cloudCase)
                                           .arg(practiceCase))
                                 .toUInt();
        QVERIFY2(labCopy, qPrintable(log.messages().join(QLatin1Char('\n'))));
        received.reset();
        auto lab = openAs(labCopy, LabId, LabLogin, LabUser, LabLocalUser);
        QVERIFY(lab);
        lab->showFiche();
        lab->show();
        QVERIFY(QTest::qWaitForWindowExposed(lab.get()));
        lab->resizeImages();
        lab->refreshContextIcons();
        QVERIFY2(!log.contains(QStringLiteral("a stored photo could not be read")),
            qPrintable(log.messages().filter(QStringLiteral("nflate")).join(QLatin1Char('\n'))));
        const ContextPhotos shown = lab->contextPhotos();
        const QToolButton* buttons[] = { lab->ui->ContextBut_visage, lab->ui->contexteBut_sourire,
            lab->ui->contexteBut_ecart1, lab->ui->contexteBut_ecart2 };
        for (int i = 1; i <= ContextPhotos::Count; ++i) {
            // Sizes are compared first because a mismatch then prints two numbers. The contents go
            // through QVERIFY, which does not print megabytes of bytes.
            QCOMPARE(shown.photo(i).size(), sent.at(i - 1).size());
            QVERIFY(shown.photo(i) == sent.at(i - 1));
            QCOMPARE(buttons[i - 1]->icon().isNull(), sent.at(i - 1).isEmpty());
            if (!sent.at(i - 1).isEmpty()) {
                const QImage picture = ContextPhotos::decode(shown.photo(i));
                QVERIFY(!picture.isNull());
                QCOMPARE(picture.size(), pictureSize(sent.at(i - 1)));
                QCOMPARE(picture.size(), QSize(4000, 3000));
            }
        }
    }

    // Each form a photo column may hold, beside a whole photo in the first
    // slot: no photo as qCompress writes it (what a received case holds for
    // the slots the practice left empty) is no photo and no line; a photo
    // that cannot be read is told with its column and case, and the other
    // photos show.
    void storedPhotoForms_data()
    {
        const QByteArray whole = qCompress(patientPhoto(7, 200 * 1000, QSize(800, 600)), 9);
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("told");
        // For empty input qCompress returns four zero bytes, so the column is not empty here
        // although it stands for no photo.
        QTest::newRow("no photo as qCompress writes it") << qCompress(QByteArray(), 9) << false << false;
        QTest::newRow("no photo, empty") << QByteArray() << false << false;
        QTest::newRow("a whole photo") << whole << true << false;
        QTest::newRow("a photo cut short") << whole.left(whole.size() / 2) << false << true;
        // The literal holds zero bytes, hence the explicit length. qCompress puts the uncompressed
        // size in four big-endian bytes ahead of its data; these announce 256 bytes and nothing
        // follows.
        QTest::newRow("a length alone") << QByteArray("\0\0\1\0", 4) << false << true;
        QTest::newRow("three bytes") << QByteArray("\0\0\0", 3) << false << true;
        // The compressed data is whole, but the header announces 2147483647 bytes, so the
        // announced length alone has to be refused.
        QTest::newRow("a length above the bound")
            << QByteArray("\x7f\xff\xff\xff", 4) + whole.mid(4) << false << true;
    }

    void storedPhotoForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, shown);
        QFETCH(bool, told);
        QVERIFY(m_rig.reset());
        const uint id = EditorCases::storeCase(*m_rig.sql, m_rig.capture);
        QVERIFY(id);
        // Seed 8 differs from the 7 behind the stored forms, so slots 1 and 3 cannot pass by
        // showing each other's photo.
        const QByteArray face = patientPhoto(8, 200 * 1000, QSize(800, 600));
        QVERIFY(m_rig.sql->setFicheContexte(id, qCompress(face, 9), 1));
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("UPDATE fiche SET contexte3 = %1 WHERE idFiche = %2")
                .arg(stored.isEmpty() ? QStringLiteral("''") : QStringLiteral("0x") + QString::fromLatin1(stored.toHex()))
                .arg(id)));
        QCOMPARE(EditorCases::column(id, QStringLiteral("contexte3")).toByteArray(), stored);
        LogCapture log;
        auto editor = openAs(id, PracticeId, PracticeLogin, PracticeUser, 4);
        QVERIFY(editor);
        // One more refresh after opening must not repeat the message: at most one line is expected
        // below.
        editor->refreshContextIcons();
        const ContextPhotos photos = editor->contextPhotos();
        QVERIFY(photos.photo(1) == face);
        QVERIFY(!editor->ui->ContextBut_visage->icon().isNull());
        QCOMPARE(photos.isEmpty(3), !shown);
        QCOMPARE(editor->ui->contexteBut_ecart1->icon().isNull(), !shown);
        const QString line = QStringLiteral("fiche : a stored photo could not be read: contexte3 of case %1, %2 bytes")
                                 .arg(id)
                                 .arg(stored.size());
        // The first count asks for the exact line with column, case and size, the second for any
        // line of this kind, so a complaint about another slot fails too.
        QVERIFY2(log.count(line) == (told ? 1 : 0), qPrintable(log.messages().join(QLatin1Char('\n'))));
        QCOMPARE(log.count(QStringLiteral("a stored photo could not be read")), told ? 1 : 0);
    }
};

QTEST_MAIN(TestFicheReceivedPhotos)
#include "tst_fichereceivedphotos.moc"
