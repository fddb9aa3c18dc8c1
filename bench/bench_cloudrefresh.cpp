// Cloud refresh benchmark, in one run against the test cloud and object store:
// - a laboratory's refresh fetching 20 new cases of about 2 MB, median time, beside 120 bare
//   getObject calls of the same objects and 20 bare inserts of the same bytes;
// - one status poll over 5,000 linked cases, beside its three bare statements.

#include "bench/benchcloud.h"
#include "bench/benchtiming.h"
#include "cloud/cloudrefresh.h"
#include "cloud/watchdog.h"
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/cloud_storage.h"
#include "core/constants.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/statementrunner.h"
#include "store/utilisateur.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtConcurrent>

#include <cstdio>
#include <vector>

namespace
{
// Six refreshes are run and five counted, as the first only warms up. The poll works on its own,
// much larger set of linked cases.
constexpr int Cases = 20;
constexpr int RefreshRuns = 5;
constexpr int PollRuns = 11;
constexpr int LinkedCases = 5000;
using namespace BenchCloud;
// The position in this list matches the position in the suffix list. The six sizes add up to
// 1,990,000 bytes, printed as 1.99 MB per case.
const int Sizes[6] = { 250000, 1500000, 60000, 60000, 60000, 60000 };

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    StorageRig rig;
    if (!BenchCloud::start(rig, true))
        return 1;
    ObjectStore& store = rig.store;

    SQL_tools sql;
    // The first half works as the laboratory that receives the cases. The login is changed to the
    // sender's before the poll is measured.
    sql.setLogin(LabLogin);
    sql.setCredential(Credential);
    sql.setVersion(1.201f);
    cloud_storage* storage = sql.getCloudStorage();

    // 20 cases sent to the laboratory, their six pictures in the store.
    TestDbServer::execCloud(QStringLiteral("INSERT INTO fiche (idFicheCloud, idFiche, send, idCloudUser1, "
                                           "idCloudSociete, idCloudSociete2, idCloudUser2, avancement, version, nom, "
                                           "date_modif) SELECT seq, seq, 0, 11, 1, 2, 0, 1, 1.2, 'Durand', "
                                           "UTC_TIMESTAMP() FROM seq_1_to_%1")
                                .arg(Cases));
    const QStringList suffixes = CloudObjectName::sentSuffixes();
    qint64 caseBytes = 0;
    for (int id = 1; id <= Cases; ++id)
        for (int k = 0; k < 6; ++k) {
            // The object name is built from the case id and suffix, the same way as for the bare
            // reads further down. The seed id * 10 + k differs for each picture, as k stays below
            // 10: case 1 uses 10 to 15 and case 2 uses 20 to 25.
            store.server()->putObject(
                BuildLabel, CloudObjectName::make(uint(id), suffixes.at(k)), noise(Sizes[k], quint32(id * 10 + k)));
            // All cases have the same sizes, so adding up the first gives the size of each.
            if (id == 1)
                caseBytes += Sizes[k];
        }
    // Puts both sides back to the state before a fetch: no local case, and each cloud case marked
    // as not yet sent on. Without it a later run would find nothing new to fetch. It is called
    // before the timer starts, so its cost is in neither figure.
    const auto resetFetch = [] {
        TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche"));
        TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET send = 0"));
    };

    std::vector<double> refreshes, bares;
    QElapsedTimer timer;
    // Each pass times the refresh and then the bare work, so that slow changes in the machine's
    // load touch both figures alike.
    for (int run = 0; run < RefreshRuns + 1; ++run) {
        resetFetch();
        timer.start();
        {
            // The braces end the object's life before the timer is read, so whatever its
            // destructor does counts as part of the refresh.
            CloudRefresh refresh(&sql, 2, 21, 8);
            refresh.refreshFromCloud({});
        }
        const double refreshMs = timer.nsecsElapsed() / 1e6;
        resetFetch();
        timer.start();
        // Runs on a pool thread while main waits, which is what makes capturing local variables by
        // reference valid. The gets follow one another, six per case and then one insert, so this
        // is the cost without any overlap between transfers.
        QtConcurrent::run([&] {
            StatementRunner local(&sql, StatementRunner::Local, QStringLiteral("bench"));
            for (int id = 1; id <= Cases; ++id) {
                SqlBindings values;
                // The names :b0 to :b5 are bound in the order of the suffixes, which must also be
                // the order of the picture columns in the insert.
                for (int k = 0; k < 6; ++k)
                    values.append({ QStringLiteral(":b%1").arg(k),
                        storage->getObject(CloudObjectName::make(uint(id), suffixes.at(k))) });
                local.insert(QStringLiteral("INSERT INTO fiche (photo_dent, carte_dent, contexte1, contexte2, "
                                            "contexte3, contexte4) VALUES (:b0, :b1, :b2, :b3, :b4, :b5)"),
                    values);
            }
        }).waitForFinished();
        const double bareMs = timer.nsecsElapsed() / 1e6;
        // Pass 0 carries the cost of first connections and cold caches, so it is left out of both
        // medians.
        if (run > 0) {
            refreshes.push_back(refreshMs);
            bares.push_back(bareMs);
        }
    }
    const double refresh = benchtiming::median(refreshes);
    const double bare = benchtiming::median(bares);
    std::printf("refresh of %d cases of %.2f MB: %9.2f ms   120 bare gets + 20 inserts: %9.2f ms   ratio %5.2f  "
                "(aim 1.3: %s)\n",
        Cases, caseBytes / 1e6, refresh, bare, refresh / bare, refresh / bare <= 1.3 ? "met" : "NOT met");

    // 5,000 linked cases on both sides.
    TestDbServer::execLocal(QStringLiteral("DELETE FROM fiche"));
    TestDbServer::execCloud(QStringLiteral("DELETE FROM fiche"));
    // The cloud id is seq here and the local link below is the same seq, with equal state, send
    // flag and recipient. Each pair therefore agrees, and the poll is measured with nothing to
    // update.
    TestDbServer::execCloud(QStringLiteral("INSERT INTO fiche (idFicheCloud, send, idCloudUser1, idCloudSociete, "
                                           "idCloudSociete2, idCloudUser2, avancement) SELECT seq, 1, 11, 1, 2, 21, "
                                           "1 FROM seq_1_to_%1")
                                .arg(LinkedCases));
    TestDbServer::execLocal(QStringLiteral("INSERT INTO fiche (idCloudFiche, send, idCloudUser1, idCloudSociete, "
                                           "idCloudSociete2, idCloudUser2, avancement) SELECT seq, 1, 11, 1, 2, 21, "
                                           "1 FROM seq_1_to_%1")
                                .arg(LinkedCases));
    // From here on the sender is logged in. The ids set below, user 11 and company 1, are those
    // written into the linked rows; with others the poll would match none of the 5,000 cases.
    sql.setLogin(Login);
    utilisateur user(&sql);
    societe company(&sql);
    user.idUtilisateur = 1;
    user.idCloud = 11;
    company.idCloud = 1;
    watchDog dog(&sql, &user, &company);
    const WatchDogSession session = dog.session();
    // Each value appears under two names because the statements use a separate placeholder at each
    // place. The second and third statements share this list.
    const SqlBindings both { { QStringLiteral(":c"), 1 }, { QStringLiteral(":c2"), 1 }, { QStringLiteral(":u"), 11 },
        { QStringLiteral(":u2"), 11 } };
    const auto timing = benchtiming::medianPairMs([&] { dog.CloudStatusPoll(session); },
        [&] {
            // Both runners are created inside the timed function, so each repetition bears their
            // setup and teardown.
            StatementRunner cloud(sql.cloudParams(), QStringLiteral("benchcloud"));
            StatementRunner local(sql.localParams(), QStringLiteral("benchlocal"));
            // Finds no row in this data, as the linked cases have company 2 as recipient. The
            // other two statements return 5,000 rows each.
            cloud.select(QStringLiteral("SELECT idFicheCloud FROM fiche WHERE idCloudSociete2 = :c AND "
                                        "idCloudUser2 = 0 AND send = 0"),
                { { QStringLiteral(":c"), 1 } }, nullptr);
            local.select(QStringLiteral("SELECT idCloudFiche, avancement, idFiche, send, idCloudUser2 FROM fiche "
                                        "WHERE send <> 2 AND (idCloudSociete = :c OR idCloudSociete2 = :c2) AND "
                                        "(idCloudUser1 = :u OR idCloudUser2 = :u2) AND idCloudFiche > 0"),
                both, nullptr);
            cloud.select(QStringLiteral("SELECT idFicheCloud, avancement, send, idCloudUser2 FROM fiche WHERE "
                                        "(idCloudSociete = :c OR idCloudSociete2 = :c2) AND ((idCloudUser1 = :u AND "
                                        "avancement <> 3 AND avancement <> 4) OR idCloudUser2 = :u2)"),
                both, nullptr);
        },
        PollRuns);
    std::printf("status poll over %d linked cases: %9.2f ms   three bare statements: %9.2f ms   ratio %5.2f  "
                "(aim 1.5: %s)\n",
        LinkedCases, timing.first, timing.second, timing.first / timing.second,
        timing.first / timing.second <= 1.5 ? "met" : "NOT met");
    return 0;
}
