/*
 * Checks the byte layouts that UsbCapture and UsbShadeGuide read and write: 11-bit packed
 * pictures, six planes merged into one block, calibration data, fixed-width text fields, dates and
 * the 521-byte shade guide block. Expected results are mostly literal bytes and offsets, so a
 * layout change in the device code appears as a failed comparison. The picture round trip instead
 * relies on the synthetic capture, which supplies both the packed pictures and the blocks they
 * must unpack to. Tests share no state and can run in any order.
 */
#include "analysis/shade_guide.h"
#include "devices/usb_capture.h"
#include "devices/usb_shadeguide.h"
#include "tools/synthetic/synthetic.h"

#include <QtEndian>
#include <QtTest>

class tst_UsbCapture : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data by name alone, then runs the
    // test once for each row. Renaming one without the other leaves the test without its rows.
    void unpackGroup_data();
    void unpackGroup();
    void packUnpackRoundTrip_data();
    void packUnpackRoundTrip();
    void unpackRefusesWrongSize();
    void interleaveCorners();
    void calibrationForms_data();
    void calibrationForms();
    void fields_data();
    void fields();
    void captureDate_data();
    void captureDate();
    void shadeGuideBlock_data();
    void shadeGuideBlock();
    void shadeGuideValuesAndNames();
};

namespace
{

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A packed picture whose first group is the given eleven bytes, the rest zero.
QByteArray withFirstGroup(const QByteArray& group)
{
    // The buffer needs the full packed size, because unpackPicture answers a wrong size with an
    // empty array. Replacing as many bytes as the group holds keeps that length.
    QByteArray packed(UsbCapture::PackedPictureBytes, '\0');
    packed.replace(0, group.size(), group);
    return packed;
}

// Raw values start at 1000 and matching values at 2000, so a packed block shows which set was
// used. Shade 2 at index 3 gets raw 1023 and matching 2023.
shade_guide guideOf(const QString& name, int shades)
{
    shade_guide g;
    g.nom = name;
    // The count and the list are separate members, so both are filled to agree.
    g.nbPoudres = shades;
    for (int k = 0; k < shades; ++k) {
        poudre p;
        p.nom = QStringLiteral("S%1").arg(k);
        for (int i = 0; i < 6; ++i) {
            p.lambdas[i] = 1000 + 10 * k + i; // raw
            p.lambdasN[i] = 2000 + 10 * k + i; // matching
        }
        g.poudres.append(p);
    }
    return g;
}

} // namespace

void tst_UsbCapture::unpackGroup_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("values");
    QTest::newRow("all ones") << hex("FFFFFFFFFFFFFFFFFFFFFF") << hex("FF07FF07FF07FF07FF07FF07FF07FF07");
    QTest::newRow("all zeros") << hex("0000000000000000000000") << hex("00000000000000000000000000000000");
    // Eight values of 11 bits fill eleven bytes, highest bit first, with no padding between them.
    // The bytes 00 20 08 give 00000000001 (1), then 00000000010 (2), and so on across byte
    // borders. Each value comes out as two bytes, low byte first, so 2047 is FF07.
    QTest::newRow("1 to 7 then 2047") << hex("00200801804"
                                             "00A01803FFF")
                                      << hex("01000200030004000500060007"
                                             "00FF07");
}

void tst_UsbCapture::unpackGroup()
{
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, values);
    const QByteArray out = UsbCapture::unpackPicture(withFirstGroup(group));
    QCOMPARE(out.size(), UsbCapture::UnpackedPictureBytes);
    QCOMPARE(out.left(16).toHex(), values.toHex());
    // Everything after the eight values must stay zero, so a group cannot spill into its
    // neighbours.
    QCOMPARE(out.mid(16), QByteArray(UsbCapture::UnpackedPictureBytes - 16, '\0'));
}

void tst_UsbCapture::packUnpackRoundTrip_data()
{
    QTest::addColumn<int>("picture");
    for (int i = 0; i < UsbCapture::PictureCount; ++i)
        QTest::newRow(qPrintable(QStringLiteral("picture %1").arg(i + 1))) << i;
}

// The synthetic capture's pictures survive the camera's packing and our unpacking.
void tst_UsbCapture::packUnpackRoundTrip()
{
    QFETCH(int, picture);
    // Static, so the capture is built and packed once and then reused by all rows.
    static const synth::Capture capture = synth::makeToothCapture(synth::sceneFor(synth::Variant::Standard));
    static const QVector<QByteArray> packed = synth::packedPictures(capture);
    QCOMPARE(packed[picture].size(), UsbCapture::PackedPictureBytes);
    const QByteArray unpacked = UsbCapture::unpackPicture(packed[picture]);
    if (picture == 0) {
        QCOMPARE(unpacked, capture.photo_dent);
    } else {
        // Picture 0 is the photo; each later one is a single plane of carte_dent. That block holds
        // six 16-bit values per pixel, 12 bytes in all, so picture 3 at pixel 2 is compared with
        // byte 12 * 2 + 2 * 2 = 28.
        const auto* block = reinterpret_cast<const uchar*>(capture.carte_dent.constData());
        const auto* out = reinterpret_cast<const uchar*>(unpacked.constData());
        for (int k = 0; k < 160000; ++k)
            QCOMPARE(qFromLittleEndian<quint16>(out + 2 * k),
                qFromLittleEndian<quint16>(block + 12 * k + 2 * (picture - 1)));
    }
}

// A picture one byte short and an empty one both give an empty result, not a partly unpacked one.
void tst_UsbCapture::unpackRefusesWrongSize()
{
    QVERIFY(UsbCapture::unpackPicture(QByteArray(UsbCapture::PackedPictureBytes - 1, '\xFF')).isEmpty());
    QVERIFY(UsbCapture::unpackPicture(QByteArray()).isEmpty());
}

// Plane p of pixel (x, y) lands at byte 4800 x + 12 y + 2 p.
void tst_UsbCapture::interleaveCorners()
{
    QByteArray planes[6];
    const uchar* bytes[6];
    for (int p = 0; p < 6; ++p) {
        planes[p] = QByteArray(UsbCapture::UnpackedPictureBytes, '\0');
        auto* d = reinterpret_cast<uchar*>(planes[p].data());
        // Only the four corners are set, with the low two bits telling which corner it is. Plane 0
        // at (399, 0) holds 0x502, written at byte 800 * 399 = 319200 of its plane and expected at
        // byte 4800 * 399 = 1915200 of the merged block.
        for (int x : { 0, 399 })
            for (int y : { 0, 399 })
                qToLittleEndian<quint16>(
                    quint16(((p + 1) << 8) | (x ? 2 : 0) | (y ? 1 : 0) | 0x400), d + 800 * x + 2 * y);
        // These pointers refer to the buffers held by planes, so they are taken after the writes,
        // and planes must outlive the call below.
        bytes[p] = reinterpret_cast<const uchar*>(planes[p].constData());
    }
    const QByteArray carte = UsbCapture::interleavePlanes(bytes);
    QCOMPARE(carte.size(), 1920000);
    const auto* c = reinterpret_cast<const uchar*>(carte.constData());
    for (int x : { 0, 399 })
        for (int y : { 0, 399 })
            for (int p = 0; p < 6; ++p)
                QCOMPARE(qFromLittleEndian<quint16>(c + 4800 * x + 12 * y + 2 * p),
                    quint16(((p + 1) << 8) | (x ? 2 : 0) | (y ? 1 : 0) | 0x400));
    // An inner pixel was never set, so it must read zero.
    QCOMPARE(qFromLittleEndian<quint16>(c + 4800 * 1 + 12 * 1), quint16(0));
}

void tst_UsbCapture::calibrationForms_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("tailIsBlock");
    // The matrix takes 168 bytes and the tail 52, giving 220. Newer carries the block as its tail,
    // older over USB a tail of zeros, and older over Wi-Fi no tail.
    QTest::newRow("newer") << int(UsbCapture::CalibrationForm::Newer) << 220 << true;
    QTest::newRow("older over USB") << int(UsbCapture::CalibrationForm::OlderUsb) << 220 << false;
    QTest::newRow("older over Wi-Fi") << int(UsbCapture::CalibrationForm::OlderWifi) << 168 << false;
}

void tst_UsbCapture::calibrationForms()
{
    QFETCH(int, form);
    QFETCH(int, length);
    QFETCH(bool, tailIsBlock);
    QByteArray matrix(168, '\0');
    QByteArray block(52, '\0');
    // The matrix holds 1 to 168 and the block 200 to 249, wrapping to 200 and 201. The ranges do
    // not meet and hold no zero, so swapped parts or a zeroed tail are noticed.
    for (int i = 0; i < 168; ++i)
        matrix[i] = char(i + 1);
    for (int i = 0; i < 52; ++i)
        block[i] = char(200 + i % 50);
    const QByteArray out = UsbCapture::composeCalibration(matrix, block, UsbCapture::CalibrationForm(form));
    QCOMPARE(out.size(), length);
    QCOMPARE(out.left(168), matrix);
    if (length == 220)
        QCOMPARE(out.mid(168), tailIsBlock ? block : QByteArray(52, '\0'));
}

void tst_UsbCapture::fields_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("tooth");
    const QByteArray pad(25, '\0');
    QTest::newRow("tooth 21") << (QByteArray("21") + pad).left(25) << "21" << 21u;
    QTest::newRow("empty") << pad << "" << 0u;
    // The whole text has to be a number: leading digits are not enough, and the tooth falls back
    // to 0.
    QTest::newRow("not a number") << (QByteArray("2a") + pad).left(25) << "2a" << 0u;
    // The explicit length of 5 keeps the bytes behind the zero, where a plain literal would stop
    // at it.
    QTest::newRow("bytes after the zero are not read") << QByteArray("47\0"
                                                                     "99",
                                                              5)
            + pad.left(20) << "47" << 47u;
    // A full field has no terminator, so reading must stop at 25 bytes.
    QTest::newRow("25 bytes without zero")
        << QByteArray("Dupont-Lefebvre Marie-Ann") << "Dupont-Lefebvre Marie-Ann" << 0u;
    QTest::newRow("UTF-8") << (QByteArray("Hélène") + pad).left(25) << QString::fromUtf8("Hélène") << 0u;
}

void tst_UsbCapture::fields()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    QFETCH(uint, tooth);
    QCOMPARE(field.size(), 25);
    QCOMPARE(UsbCapture::fieldText(field), text);
    QCOMPARE(UsbCapture::toothNumber(field), tooth);
}

void tst_UsbCapture::captureDate_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QDateTime>("date");
    // The order is minute, hour, day, month, then years since 2000: 1E 0E 02 05 15 is 30, 14, 2,
    // 5, 21, or 14:30 on 2 May 2021.
    QTest::newRow("valid") << QByteArray("\x1E\x0E\x02\x05\x15", 5)
                           << QDateTime(QDate(2021, 5, 2), QTime(14, 30), Qt::UTC);
    QTest::newRow("month 13") << QByteArray("\x1E\x0E\x02\x0D\x15", 5) << QDateTime();
    QTest::newRow("hour 24") << QByteArray("\x00\x18\x02\x05\x15", 5) << QDateTime();
    QTest::newRow("all zero") << QByteArray(5, '\0') << QDateTime();
}

void tst_UsbCapture::captureDate()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QDateTime, date);
    const QDateTime got = UsbCapture::captureDateUtc(reinterpret_cast<const uchar*>(bytes.constData()));
    QCOMPARE(got.isValid(), date.isValid());
    if (date.isValid()) {
        QCOMPARE(got, date);
        // QDateTime equality compares instants, so the UTC spec needs its own check.
        QCOMPARE(got.timeSpec(), Qt::UTC);
    }
}

void tst_UsbCapture::shadeGuideBlock_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("shades");
    QTest::addColumn<int>("marker");
    QTest::addColumn<int>("fillers");
    QTest::addColumn<int>("count");
    QTest::newRow("newer, Vita classical") << true << "Vita classical" << 16 << 0xE7 << 0 << 16;
    QTest::newRow("newer, other") << true << "Teintier Norva" << 14 << 0xE7 << 0 << 14;
    // The older format puts three fillers ahead of the shades when the name is exactly "Vita
    // classical", and counts them: 3 + 16 = 19. A different case in the name gives none.
    QTest::newRow("older, Vita classical") << false << "Vita classical" << 16 << 0xFB << 3 << 19;
    QTest::newRow("older, other") << false << "Teintier Norva" << 14 << 0xFB << 0 << 14;
    QTest::newRow("older, case differs") << false << "Vita Classical" << 16 << 0xFB << 0 << 16;
    QTest::newRow("newer, too many shades") << true << "Grand" << 31 << 0xE7 << 0 << 29;
    // The block has room for 29 entries. Three go to fillers, so only 26 of the 28 shades are
    // sent.
    QTest::newRow("older Vita, too many shades") << false << "Vita classical" << 28 << 0xFB << 3 << 29;
}

void tst_UsbCapture::shadeGuideBlock()
{
    QFETCH(bool, newFormat);
    QFETCH(QString, name);
    QFETCH(int, shades);
    QFETCH(int, marker);
    QFETCH(int, fillers);
    QFETCH(int, count);
    const QByteArray block = UsbShadeGuide::pack(guideOf(name, shades), newFormat);
    // Byte 0 is the marker, 1 to 348 hold 29 entries of 12 bytes, 349 to 373 the guide name, 374
    // the count, 375 to 519 the 29 shade names of 5 bytes, and 520 a closing zero.
    QCOMPARE(block.size(), 521);
    QCOMPARE(int(uchar(block[0])), marker);
    QCOMPARE(block.mid(1, 12 * fillers), QByteArray(12 * fillers, '\x01'));
    QCOMPARE(block.mid(375, 5 * fillers), QByteArray(5 * fillers, '\0'));
    QCOMPARE(int(uchar(block[374])), count);
    QCOMPARE(block[520], '\0');
    const int entries = fillers ? 26 : 29;
    const int sent = count - fillers;
    // The first shade starts right after the fillers; entries past the shades are zero.
    QVERIFY(block[1 + 12 * fillers] != '\0' || block[2 + 12 * fillers] != '\0');
    // For 16 shades after 3 fillers, the zeros start at 1 + 36 + 192 = 229 and run 120 bytes, up
    // to the guide name at 349. With every entry used, both sides are empty.
    QCOMPARE(block.mid(1 + 12 * fillers + 12 * sent, 12 * (entries - sent)), QByteArray(12 * (entries - sent), '\0'));
    QCOMPARE(block.mid(375 + 5 * fillers, 2), QByteArray("S0"));
    QCOMPARE(block.mid(375 + 5 * fillers + 5 * sent, 5 * (entries - sent)), QByteArray(5 * (entries - sent), '\0'));
    QCOMPARE(block.mid(349, name.size()), name.toLatin1());
}

void tst_UsbCapture::shadeGuideValuesAndNames()
{
    shade_guide g = guideOf(QStringLiteral("A guide whose name is thirty c"), 3);
    QCOMPARE(g.nom.size(), 30);
    g.poudres[0].nom = QStringLiteral("A1B2C3");
    g.poudres[1].nom = QStringLiteral("B1");
    g.poudres[2].nom = QStringLiteral("C4Z9");
    g.poudres[0].lambdas[0] = 1000;
    g.poudres[0].lambdas[1] = 70000; // low 16 bits: 0x1170
    g.poudres[0].lambdasN[0] = 3;

    const QByteArray newer = UsbShadeGuide::pack(g, true);
    // Values are stored high byte first, and the newer format takes the raw set: 1000 is 03 E8,
    // and 70000 keeps only 11 70.
    QCOMPARE(newer.mid(1, 4), QByteArray("\x03\xE8\x11\x70", 4));
    QCOMPARE(newer.mid(349, 25), g.nom.left(25).toLatin1());
    // A shade name is cut to four characters and padded with zeros to five bytes, so "A1B2C3"
    // becomes "A1B2" and a zero.
    QCOMPARE(newer.mid(375, 15), QByteArray("A1B2\0B1\0\0\0C4Z9\0", 15));

    const QByteArray older = UsbShadeGuide::pack(g, false);
    QCOMPARE(older.mid(1, 2), QByteArray("\x00\x03", 2)); // matching values for an older camera
}

QTEST_GUILESS_MAIN(tst_UsbCapture)
#include "tst_usbcapture.moc"
