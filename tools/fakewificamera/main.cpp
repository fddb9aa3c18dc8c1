// A Wi-Fi camera on loopback, for trying the program's Wi-Fi link without a
// camera: point the program's Wifi settings at 127.0.0.1 and the same ports.
//
//   kv-fakewificamera --captures 2 [--late 1000] [--short 10] [--long 10] [--hold] [--from 127.0.0.2]
#include "tests/support/fakewificamera.h"
#include "tools/synthetic/synthetic.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A Wi-Fi camera answering on 127.0.0.1 only."));
    parser.addHelpOption();
    const QCommandLineOption commandPort("command-port", "Port the camera listens on.", "port", "65000");
    const QCommandLineOption replyPort("reply-port", "Port of the program's discovery replies.", "port", "65001");
    const QCommandLineOption dataPort("data-port", "Port of the program's push server.", "port", "65002");
    const QCommandLineOption captures("captures", "Captures held in memory (0 to 40).", "n", "2");
    const QCommandLineOption late("late", "Push every answer this late.", "ms", "0");
    const QCommandLineOption cut("short", "Push every answer this many bytes short.", "bytes", "0");
    const QCommandLineOption extra("long", "Push every answer this many bytes long.", "bytes", "0");
    const QCommandLineOption hold("hold", "Keep each push connection open.");
    const QCommandLineOption from("from", "Loopback address to push from.", "address", "127.0.0.1");
    parser.addOptions({ commandPort, replyPort, dataPort, captures, late, cut, extra, hold, from });
    // Prints the help or an error and ends the program itself for --help or an unknown option, so
    // the code below sees only well-formed options.
    parser.process(app);

    const QHostAddress fromAddress(parser.value(from));
    if (fromAddress.isNull() || !fromAddress.isLoopback()) {
        qCritical() << "--from must be a loopback address";
        return 2;
    }

    FakeWifiCamera camera(quint16(parser.value(commandPort).toUInt()), quint16(parser.value(replyPort).toUInt()),
        quint16(parser.value(dataPort).toUInt()));
    if (!camera.isListening()) {
        qCritical() << "cannot listen on 127.0.0.1 port" << parser.value(commandPort);
        return 1;
    }
    camera.setUserNames({ QStringLiteral("Marie"), QStringLiteral("Paul"), QString(), QString() });
    // Out-of-range counts are clamped rather than refused: 50 becomes 40 and -3 becomes 0. Text
    // that is no number also counts as 0.
    const int count = qBound(0, parser.value(captures).toInt(), 40);
    // Built once and reused for each slot; the slots differ only in patient name and date.
    const synth::Capture capture = synth::makeToothCapture();
    // Starting a day back keeps the dates in the past: even the fortieth capture is only 39
    // minutes after the base.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < count; ++i) {
        const QString patient = QStringLiteral("Patient %1").arg(i + 1);
        const QDateTime date = base.addSecs(60 * i);
        // The intensity flag goes into the block and again into the slot below. Both must come
        // from the same capture, or the slot would describe its block wrongly.
        const QByteArray block = FakeWifiCamera::caseBlock(capture.photo_dent, capture.carte_dent,
            capture.matrice_calibration, capture.isIntensityLambdas, patient, QStringLiteral("21"), date);
        camera.setSlot(i,
            FakeWifiCamera::Slot::shade(
                patient, QStringLiteral("1Marie"), date, block, capture.isIntensityLambdas ? 1 : 0));
    }
    // The three numbers fall back to 0 when the text cannot be read as an integer, which is also
    // their default. They are set before the event loop starts.
    camera.setPushDelayMs(parser.value(late).toInt());
    camera.setCutBytes(parser.value(cut).toInt());
    camera.setExtraBytes(parser.value(extra).toInt());
    camera.setHoldOpen(parser.isSet(hold));
    camera.setFromAddress(fromAddress);
    // Reports count after clamping, so the line shows how many slots were really filled.
    qInfo() << "Fake Wi-Fi camera" << camera.deviceField() << "with" << count << "captures on 127.0.0.1";
    return app.exec();
}
