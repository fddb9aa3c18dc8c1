/*
 * Checks how the libftdi1 backend lists devices, refuses bad indexes and handles, and stands as
 * the default backend. The first two tests preset their out-parameters to values such as 99, 7 or
 * 5, so a call that fails without resetting them is noticed.
 */
#include "devices/d2xx.h"
#include "devices/d2xx_ftdi.h"

#include <QtTest>

// The libftdi1 backend on whatever this machine has attached (usually no
// FTDI device at all): listing works or fails cleanly, and handles it never
// gave out are refused without touching any device.
class tst_D2xxFtdi : public QObject
{
    Q_OBJECT
private slots:
    void listing();
    void unknownHandles();
    void defaultBackend();
};

void tst_D2xxFtdi::listing()
{
    FtdiD2xxBackend ftdi;
    quint32 count = 99;
    const D2xxStatus st = ftdi.createDeviceInfoList(&count);
    QVector<D2xxNode> nodes;
    QCOMPARE(ftdi.getDeviceInfoList(&nodes), D2xxStatus(D2xxOk));
    if (st == D2xxOk)
        QCOMPARE(int(count), nodes.size());
    else
        QCOMPARE(count, 0u);
    for (const D2xxNode& n : nodes) {
        // An id holds the vendor in its upper 16 bits and the product in the lower: 0x04036015 >>
        // 16 is 0x0403.
        QCOMPARE(n.id >> 16, 0x0403u);
        QVERIFY(n.description.size() < 64);
    }
    // The count is one past the last index, also after a failed listing, where it is 0.
    D2xxHandle h = 7;
    QVERIFY(ftdi.open(int(count), &h) != D2xxOk);
    QCOMPARE(h, D2xxHandle(0));
    QVERIFY(ftdi.open(-1, &h) != D2xxOk);
}

void tst_D2xxFtdi::unknownHandles()
{
    FtdiD2xxBackend ftdi;
    quint32 n = 5;
    char buffer[4];
    QCOMPARE(ftdi.getQueueStatus(42, &n), D2xxStatus(D2xxInvalidHandle));
    QCOMPARE(n, 0u);
    QCOMPARE(ftdi.read(42, buffer, 4, &n), D2xxStatus(D2xxInvalidHandle));
    QCOMPARE(ftdi.write(42, buffer, 4, &n), D2xxStatus(D2xxInvalidHandle));
    QCOMPARE(n, 0u);
    QCOMPARE(ftdi.setTimeouts(42, 10, 10), D2xxStatus(D2xxInvalidHandle));
    QCOMPARE(ftdi.purge(42, D2xxPurgeRx), D2xxStatus(D2xxInvalidHandle));
    QCOMPARE(ftdi.close(0), D2xxStatus(D2xxInvalidHandle));
}

void tst_D2xxFtdi::defaultBackend()
{
    D2xxBackend* real = D2xxBackend::current();
    QVERIFY(dynamic_cast<FtdiD2xxBackend*>(real));
    {
        // Declared before the override, so it outlives it: locals are destroyed in reverse order.
        FtdiD2xxBackend other;
        ScopedD2xxBackend use(&other);
        QCOMPARE(D2xxBackend::current(), static_cast<D2xxBackend*>(&other));
    }
    QCOMPARE(D2xxBackend::current(), real);
}

QTEST_GUILESS_MAIN(tst_D2xxFtdi)
#include "tst_d2xxftdi.moc"
