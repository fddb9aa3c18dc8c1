#pragma once

#include "core/config.h"
#include "resources/resources.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QApplication>
#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <memory>

// Set-up of the benchmarks that open a stored case in the editor: the
// application, the database server on loopback with the first-run shade guides
// as the guide folder, and case rows of synthetic captures.
namespace benchcase
{

// Warnings and worse go to stderr; debug and info messages stay out of the figures.
inline void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

// The application of the benchmark: offscreen unless a platform is set, debug
// and info messages silenced, the program's pictures registered.
inline std::unique_ptr<QApplication> startApplication(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(quietDebug);
    kvInitResources();
    return app;
}

// The run count given as first argument (at least 1), fallback without one.
inline int runsArgument(int argc, char** argv, int fallback)
{
    return argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : fallback;
}

// Starts the database server and writes the first-run guides into guides, the
// guide folder of the settings from then on; says on out what failed.
inline bool startWithGuides(const QTemporaryDir& guides, QTextStream& out)
{
    if (!TestDbServer::start()) {
        out << "could not start the database server\n";
        return false;
    }
    if (!synth::writeFirstRunGuides(guides.path())) {
        out << "could not write the shade guides\n";
        return false;
    }
    KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
    return true;
}

// Stores a case row of capture for company 700, "Durand" of "Cabinet", in
// state avancement on tooth idDent with the translucency requirement
// exigence; returns its id, 0 on failure.
inline uint storeCase(SQL_tools& sql, const synth::Capture& capture, int avancement, int idDent, int exigence)
{
    const QVector<int> ints = { 0, avancement, 1, 3, 700, idDent, exigence, 0, 0, capture.isIntensityLambdas ? 1 : 0 };
    const QStringList strings
        = { QStringLiteral("Cabinet"), QStringLiteral("Durand"), QString(), QString(), QString(), QString() };
    return sql.addFiche(ints, strings, { capture.storedPhotoDent(), capture.storedCarteDent() }, QDateTime(),
        capture.matrice_calibration);
}

} // namespace benchcase
