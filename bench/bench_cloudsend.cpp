// Cloud send benchmark: sends a case of about 2 MB to the test cloud and object store and
// prints the median time from the start of the send to its ficheloadingStop, beside six bare
// putObject calls of the same bytes, in the same run.

#include "bench/benchcloud.h"
#include "bench/benchtiming.h"
#include "cloud/cloudexchange.h"
#include "cloudstorage/cloud_storage.h"
#include "store/cloudsendparams.h"
#include "store/sql_tools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace
{

// Counted sends only; the warm-up sends come on top of them.
constexpr int Runs = 21;
using namespace BenchCloud;

// A case as the editor packs it: pictures already compressed (random bytes do not shrink).
CloudSendParams benchCase(int idFiche)
{
    // The seeds are fixed, so each call builds the same bytes and only the case id and dates
    // differ. The byte fields add up to 1,998,228, printed as 2.00 MB.
    CloudSendParams p;
    p.ints[CloudSendParams::IdCloudUser1] = 11;
    p.ints[CloudSendParams::IdCloudSociete] = 1;
    p.ints[CloudSendParams::IdCloudSociete2] = 2;
    p.ints[CloudSendParams::IdDent] = 1121;
    p.ints[CloudSendParams::IdFiche] = idFiche;
    p.dates[CloudSendParams::DateCreation] = QDateTime::currentDateTimeUtc();
    p.dates[CloudSendParams::DateDeliver] = QDateTime::currentDateTimeUtc().addDays(10);
    p.bytes[CloudSendParams::PhotoDent] = noise(250000, 1);
    p.bytes[CloudSendParams::CarteDent] = noise(1500000, 2);
    // Relies on the four context fields having consecutive indices from Contexte1 on.
    for (int i = 0; i < 4; ++i)
        p.bytes[CloudSendParams::Contexte1 + i] = noise(60000, 3 + i);
    p.bytes[CloudSendParams::MatriceCalibration] = noise(220, 9);
    p.bytes[CloudSendParams::TypeContour] = noise(8008, 10);
    p.strings[CloudSendParams::Nom] = QStringLiteral("Durand");
    p.strings[CloudSendParams::NomSociete1] = QStringLiteral("Cabinet");
    p.strings[CloudSendParams::NomSociete2] = QStringLiteral("Labo");
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    StorageRig rig;
    if (!BenchCloud::start(rig, false))
        return 1;
    const int warmup = 3;
    // Creates one local case for each send, 21 + 3 = 24, since the loop below uses its counter
    // from 1 to 24 as the case id.
    TestDbServer::execLocal(
        QStringLiteral("INSERT INTO fiche (avancement, nom) SELECT 0, 'Durand' FROM seq_1_to_%1").arg(Runs + warmup));

    SQL_tools sql;
    sql.setLogin(Login);
    sql.setCredential(Credential);
    sql.setVersion(1.201f);
    CloudExchange exchange(&sql);

    QElapsedTimer timer;
    // Atomic because the slot writes them on the thread that emits the signal while main reads
    // them. The state starts at -1, which is not the 1 that counts as sent.
    std::atomic<qint64> stoppedAt { 0 };
    std::atomic<int> stopState { -1 };
    // The direct connection runs the slot at once on the emitting thread, so the time is taken at
    // the signal itself. A queued one would wait for an event loop, and main does not run one.
    QObject::connect(
        &sql, &SQL_tools::ficheloadingStop, &sql,
        [&](uint, uint, int state) {
            stoppedAt = timer.nsecsElapsed();
            stopState = state;
        },
        Qt::DirectConnection);

    const CloudSendParams shape = benchCase(0);
    qint64 total = 0;
    for (const QByteArray& b : shape.bytes)
        total += b.size();
    std::printf("case of %.2f MB; medians of %d runs\n\n", total / 1e6, Runs);

    cloud_storage* storage = sql.getCloudStorage();
    std::vector<double> sends;
    std::vector<double> puts;
    bool allSent = true;
    for (int i = 1; i <= Runs + warmup; ++i) {
        const CloudSendParams params = benchCase(i);
        timer.start();
        // The wait makes sure the worker is done before its references go out of use. The time
        // reported is the one stored at the signal, so work done after it is not counted.
        QtConcurrent::run([&] { return exchange.sendFicheToCloud(params); }).waitForFinished();
        const double sendMs = stoppedAt / 1e6;
        // Warm-up sends count here too: a single one that ends in another state changes the final
        // line.
        allSent = allSent && stopState == 1;

        timer.start();
        bool ok = true;
        QtConcurrent::run([&] {
            // The call stands before && ok, so that a failed put does not skip the remaining ones
            // and shorten the time. Indices 0 to 5 must be the six pictures. The names, such as
            // bare4_0, are new in each pass, so no object is overwritten.
            for (int k = 0; k < 6; ++k)
                ok = storage->putObject(QStringLiteral("bare%1_%2").arg(i).arg(k), params.bytes[k]) && ok;
        }).waitForFinished();
        const double putMs = timer.nsecsElapsed() / 1e6;
        if (!ok)
            std::fprintf(stderr, "a bare put failed\n");
        // Passes 1 to 3 are dropped and 4 to 24 kept, which gives the 21 values behind each
        // median.
        if (i > warmup) {
            sends.push_back(sendMs);
            puts.push_back(putMs);
        }
    }
    const double send = benchtiming::median(sends);
    const double bare = benchtiming::median(puts);
    const double ratio = bare > 0 ? send / bare : 0.0;
    std::printf("send to ficheloadingStop %8.2f ms   six bare puts %8.2f ms   ratio %5.2f   (%s)\n", send, bare, ratio,
        allSent ? "every send reached state 1" : "A SEND FAILED");
    std::printf("\naim: within 1.3 times the six puts: %s\n", ratio <= 1.3 ? "met" : "NOT met");
    return 0;
}
