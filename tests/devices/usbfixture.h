#pragma once

#include "devices/simcamera.h"
#include "devices/usb_capture.h"
#include "devices/usb_clock.h"
#include "devices/usb_device.h"
#include "store/sql_tools.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include <QDateTime>
#include <QDebug>
#include <QScopedPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>

// What the USB tests share: one synthetic capture with its packed pictures
// (made once per test program), the slots the simulated camera holds, and
// reads of the rows the links wrote.
namespace usbfix
{

struct SourceCapture {
    synth::Capture capture;
    QVector<QByteArray> packed; // seven packed pictures
};

inline const SourceCapture& source()
{
    static const SourceCapture s = [] {
        SourceCapture c;
        c.capture = synth::makeToothCapture();
        c.packed = synth::packedPictures(c.capture);
        return c;
    }();
    return s;
}

// A shade capture of the synthetic tooth, newer format unless told.
inline SimCamera::Slot shadeSlot(const QString& patient, const QString& userText, const QDateTime& takenUtc,
    bool newer = true, const QString& tooth = QStringLiteral("21"))
{
    const synth::Capture& c = source().capture;
    return SimCamera::captureSlot(source().packed, c.matrice_calibration.left(UsbCapture::MatrixBytes),
        newer ? c.matrice_calibration.mid(UsbCapture::MatrixBytes) : QByteArray(), newer, patient, userText, tooth,
        takenUtc);
}

// The same capture with one spectral plane all zero.
inline SimCamera::Slot corruptSlot(const QString& patient, const QDateTime& takenUtc)
{
    SimCamera::Slot s = shadeSlot(patient, QStringLiteral("1Alice"), takenUtc);
    s.pictures[3] = QByteArray(UsbCapture::PackedPictureBytes, '\0');
    return s;
}

// A memory entry without pictures (for lists and choosers).
inline SimCamera::Slot listedSlot(
    quint8 kind, const QString& patient, const QString& userText, const QDateTime& takenUtc)
{
    SimCamera::Slot s = SimCamera::captureSlot({}, {}, {}, true, patient, userText, QString(), takenUtc);
    s.kind = kind;
    return s;
}

inline QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Rows of the local or the cloud database as the administrator reads them.
inline QVector<QSqlRecord> adminRows(const QString& database, const QString& select)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    QVector<QSqlRecord> rows;
    if (!query.exec(QStringLiteral("USE `%1`").arg(database)) || !query.exec(select)) {
        qWarning() << query.lastError().text() << select;
        return rows;
    }
    while (query.next())
        rows.append(query.record());
    return rows;
}

inline QVector<QSqlRecord> localRows(const QString& select)
{
    return adminRows(TestDbServer::localDatabaseName(), select);
}

inline QVector<QSqlRecord> cloudRows(const QString& select)
{
    return adminRows(TestDbServer::cloudDatabaseName(), select);
}

inline int caseCount()
{
    const auto rows = localRows(QStringLiteral("SELECT COUNT(*) FROM fiche"));
    return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
}

// Empty local and cloud databases with one cloud company of the login, that
// company logged in, a simulated camera in force on a virtual clock, and the
// link opened on it.
struct UsbRig {
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<SimCamera> camera;
    QScopedPointer<ScopedD2xxBackend> use;
    QScopedPointer<VirtualDeviceClock> clock;
    QScopedPointer<usb_device> usb;
    uint idCloudSociete = 0;

    // False (with a warning) when a step failed.
    bool start(const QString& login, const QString& credential, DevicePrompter* prompter)
    {
        stop();
        sql.reset();
        TestDbServer::applySettings();
        if (!TestDbServer::resetLocal() || !TestDbServer::resetCloud()
            || !TestDbServer::addCloudAccount(login, credential)
            || !TestDbServer::execCloud(
                QStringLiteral("INSERT INTO societe (nom, login) VALUES ('Cabinet', '%1')").arg(login)))
            return false;
        idCloudSociete = cloudRows(QStringLiteral("SELECT idSocieteCloud FROM societe")).value(0).value(0).toUInt();
        sql.reset(new SQL_tools);
        sql->setLogin(login);
        sql->setCredential(credential);
        sql->setVersion(1.201f);
        camera.reset(new SimCamera);
        use.reset(new ScopedD2xxBackend(camera.data()));
        clock.reset(new VirtualDeviceClock);
        usb.reset(new usb_device(sql.data()));
        usb->setPrompter(prompter);
        if (!sql->isLocalOpen() || !usb->openDevice()) {
            qWarning() << "the local database or the simulated camera did not open";
            return false;
        }
        return true;
    }

    void stop()
    {
        usb.reset();
        clock.reset();
        use.reset();
        camera.reset();
    }
};

} // namespace usbfix
