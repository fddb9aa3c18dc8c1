// Draws the comparison window's pictures as PNG files and writes their
// resource list: tool icons (plain and checked), zone icons, pointers,
// corner marks, the bleaching guide strip and the report logo.
//
// usage: make_compare_icons <output folder>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>

namespace
{

// In main, Plain draws the normal state of a tool and Accent the "_check" state. The zone colours
// serve the bands, discs, corner marks and pointers.
const QColor Plain(235, 235, 235);
const QColor Accent(0, 175, 209);
const QColor ZoneRed(220, 40, 40);
const QColor ZoneGreen(40, 180, 60);
const QColor ZoneBlue(40, 90, 220);

// The alias carries the folders the program asks for, while file is the bare name beside the
// resource list.
struct Picture {
    QString alias; // path under ":/"
    QString file;
};
// Filled by save in the order of the calls and read once at the end of main to write the resource
// list. A picture that could not be saved is not entered.
QList<Picture> written;

bool save(const QImage& picture, const QString& folder, const QString& alias)
{
    // Keeps the part after the last slash: "Icon/icon/lock.png" becomes "lock.png". All pictures
    // land in one flat folder, so two aliases must not end in the same name.
    const QString file = alias.section(QLatin1Char('/'), -1);
    // QImage does not create folders, so the output folder must exist by now; main creates it
    // first.
    if (!picture.save(folder + QLatin1Char('/') + file, "PNG"))
        return false;
    written.append({ alias, file });
    return true;
}

using Draw = std::function<void(QPainter&, const QColor&)>;

QImage canvas(int w, int h)
{
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be filled before anything is drawn on it.
    picture.fill(Qt::transparent);
    return picture;
}

QImage icon(const Draw& draw, const QColor& colour, int side = 64)
{
    QImage picture = canvas(side, side);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawings use a grid of 64 x 64 whatever the picture's size. With a side of 32 the factor
    // is 0.5 and the centre (32, 32) lands on (16, 16); pen widths shrink along with it.
    p.scale(side / 64.0, side / 64.0);
    draw(p, colour);
    return picture;
}

QPen pen(const QColor& colour, qreal width = 4)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// ---- Tool drawings (64 x 64) ------------------------------------------------

void camera(QPainter& p, const QColor& c)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8, 18, 48, 34), 6, 6);
    p.drawRect(QRectF(22, 11, 20, 7));
    p.drawEllipse(QPointF(32, 35), 10, 10);
}

void sliderComp(QPainter& p, const QColor& c)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(8, 12, 48, 40));
    p.setBrush(c);
    // Fills only the right half, 32 to 56, of the frame that runs from 8 to 56. The line drawn
    // next marks the split and reaches 6 beyond the frame above and below.
    p.drawRect(QRectF(32, 12, 24, 40));
    p.drawLine(QPointF(32, 6), QPointF(32, 58));
}

void zones(QPainter& p, const QColor& c, int count)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    QPainterPath tooth;
    // The outline mirrors around x = 32: each control point on the left has its partner at 64
    // minus its x, such as 10 and 54. A change on one side needs the same on the other.
    tooth.moveTo(18, 8);
    tooth.cubicTo(10, 30, 16, 56, 32, 58);
    tooth.cubicTo(48, 56, 54, 30, 46, 8);
    tooth.closeSubpath();
    p.drawPath(tooth);
    // A count of 1 draws one square zone; any other value draws two lines, which cut the tooth
    // into three. main passes 1 and 3.
    if (count == 1) {
        p.drawRect(QRectF(24, 24, 16, 16));
    } else {
        p.drawLine(QPointF(16, 24), QPointF(48, 24));
        p.drawLine(QPointF(15, 40), QPointF(49, 40));
    }
}

void importFile(QPainter& p, const QColor& c)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({ { 14, 6 }, { 40, 6 }, { 50, 16 }, { 50, 58 }, { 14, 58 } }));
    p.drawLine(QPointF(32, 20), QPointF(32, 46));
    p.drawPolyline(QPolygonF({ { 23, 37 }, { 32, 46 }, { 41, 37 } }));
}

void teintier(QPainter& p, const QColor& c)
{
    p.setPen(pen(c, 3));
    // The tabs keep their own shades; only their outlines and the rail above them take the colour
    // passed in.
    const QColor tabs[5] = { QColor(245, 235, 205), QColor(236, 220, 180), QColor(226, 205, 160), QColor(214, 190, 140),
        QColor(200, 172, 120) };
    for (int i = 0; i < 5; ++i) {
        p.setBrush(tabs[i]);
        // Tabs 9 wide at steps of 11 start at 6, 17, 28, 39 and 50. The last ends at 59, just
        // inside the rail that runs from 4 to 60.
        p.drawRoundedRect(QRectF(6 + i * 11, 14, 9, 40), 3, 3);
    }
    p.drawLine(QPointF(4, 12), QPointF(60, 12));
}

void ficheSav(QPainter& p, const QColor& c)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({ { 12, 6 }, { 40, 6 }, { 52, 18 }, { 52, 58 }, { 12, 58 } }));
    // Where this family is not installed, Qt substitutes another, so the lettering can differ
    // between machines.
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11, QFont::Bold));
    p.drawText(QRectF(12, 24, 40, 24), Qt::AlignCenter, QStringLiteral("PDF"));
}

void ovalZone(QPainter& p, const QColor& c)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(8, 16, 48, 32));
}

void rectZone(QPainter& p, const QColor& c)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(8, 16, 48, 32));
}

void lock(QPainter& p, const QColor& c)
{
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock, so this is
    // the upper half of the ellipse. It ends at y = 22, where the two lines below take over down
    // to the body at 30.
    p.drawArc(QRectF(20, 8, 24, 28), 0, 180 * 16);
    p.drawLine(QPointF(20, 22), QPointF(20, 30));
    p.drawLine(QPointF(44, 22), QPointF(44, 30));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(12, 30, 40, 28), 4, 4);
}

void plusMinus(QPainter& p, const QColor& c, bool plus)
{
    p.setPen(pen(c, 6));
    p.drawLine(QPointF(14, 32), QPointF(50, 32));
    if (plus)
        p.drawLine(QPointF(32, 14), QPointF(32, 50));
}

void swapArrows(QPainter& p, const QColor& c)
{
    p.setPen(pen(c));
    p.drawLine(QPointF(10, 24), QPointF(52, 24));
    p.drawPolyline(QPolygonF({ { 44, 16 }, { 52, 24 }, { 44, 32 } }));
    p.drawLine(QPointF(12, 42), QPointF(54, 42));
    p.drawPolyline(QPolygonF({ { 20, 34 }, { 12, 42 }, { 20, 50 } }));
}

// The tooth with the band of one zone filled (0: the whole crown).
void toothBand(QPainter& p, const QColor& c, int band)
{
    QPainterPath tooth;
    tooth.moveTo(18, 6);
    tooth.cubicTo(10, 30, 16, 56, 32, 58);
    tooth.cubicTo(48, 56, 54, 30, 46, 6);
    tooth.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    if (band == 0) {
        p.drawPath(tooth);
    } else {
        // The clip keeps the band inside the tooth. It must be dropped again before the outline is
        // drawn, or the outer half of that line would be cut away.
        p.save();
        p.setClipPath(tooth);
        // The tooth spans y from 6 to 58, cut into bands of 17.4: band 1 covers 6 to 23.4, band 2
        // goes to 40.8 and band 3 to 58.2.
        p.drawRect(QRectF(0, 6 + (band - 1) * 17.4, 64, 17.4));
        p.restore();
    }
    // The outline is Plain whatever the fill, and it comes last so that the fill does not cover
    // its inner half.
    p.setPen(pen(Plain, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tooth);
}

// A numbered zone disc (0: "G" for the global zone).
void zoneDisc(QPainter& p, const QColor& c, int zone)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(4, 4, 56, 56));
    // Text is drawn with the pen, which was switched off for the disc.
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 24, QFont::Bold));
    p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, zone == 0 ? QStringLiteral("G") : QString::number(zone));
}

QImage corner(const QColor& c, bool left)
{
    QImage picture = canvas(24, 24);
    QPainter p(&picture);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Both triangles fill the top edge; the third point decides whether the mark sits in the left
    // or the right corner.
    const QPolygonF mark
        = left ? QPolygonF({ { 0, 0 }, { 24, 0 }, { 0, 24 } }) : QPolygonF({ { 0, 0 }, { 24, 0 }, { 24, 24 } });
    p.drawPolygon(mark);
    return picture;
}

// A pointer: a triangle pointing down (or up) in one or two colours.
QImage pointer(int w, int h, const QColor& first, const QColor& second, bool down)
{
    QImage picture = canvas(w, h);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A 40 x 90 pointer gets a stem of 50, which leaves a head 40 high with its tip at 90. At 64 x
    // 64 the stem is 0 and the head fills the picture. Only the downward head starts below the
    // stem; main asks for the upward one at 64 x 64 only.
    const qreal stem = h > w ? h - w : 0; // a tall pointer gets a stem
    QPolygonF head = down ? QPolygonF({ { 0, stem }, { qreal(w), stem }, { w / 2.0, qreal(h) } })
                          : QPolygonF({ { w / 2.0, 0 }, { qreal(w), qreal(h) }, { 0, qreal(h) } });
    p.setBrush(first);
    if (stem > 0)
        p.drawRect(QRectF(w / 2.0 - 2, 0, 4, stem));
    p.drawPolygon(head);
    if (second != first) {
        // The second colour repaints the same shapes, clipped to the right half. At a width of 40
        // the first colour keeps 0 to 20, and the stem from 18 to 22 is split down its middle.
        p.setClipRect(QRectF(w / 2.0, 0, w, h));
        p.setBrush(second);
        if (stem > 0)
            p.drawRect(QRectF(w / 2.0 - 2, 0, 4, stem));
        p.drawPolygon(head);
    }
    return picture;
}

// The bleaching guide: fifteen shade tabs centred on the report's mark columns.
QImage bleachedGuide()
{
    // The steps are 43 to 45 pixels and a tab is 34 wide, so neighbours stay 9 to 11 apart. If the
    // report's columns move, these centres must move with them.
    static const int centres[15] = { 66, 110, 153, 197, 240, 284, 328, 371, 415, 459, 502, 545, 589, 633, 678 };
    QImage picture(744, 250, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 120, 120), 2));
    p.setBrush(QColor(225, 225, 225));
    p.drawRoundedRect(QRectF(30, 100, 684, 30), 8, 8);
    for (int i = 0; i < 15; ++i) {
        // The tabs grow darker and yellower: the first is (250, 242, 220), the last, at i = 14, is
        // (166, 144, 94). For fifteen tabs the lower limit of 0 is not reached; it would matter
        // only for a longer row.
        const int v = 250 - i * 6;
        p.setBrush(QColor(v, qMax(0, v - 8 - i), qMax(0, v - 30 - 3 * i)));
        // Drawn after the bar, so the tabs hang in front of its lower part.
        p.drawRoundedRect(QRectF(centres[i] - 17, 110, 34, 120), 12, 12);
    }
    return picture;
}

QImage logo()
{
    QImage picture = canvas(400, 400);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(40, 40, 320, 320));
    p.setBrush(Accent);
    // The smaller disc shares the centre (200, 200) with the white one and leaves a ring 30 wide
    // around it.
    p.drawEllipse(QRectF(70, 70, 260, 260));
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 110, QFont::Bold));
    p.drawText(QRectF(40, 40, 320, 320), Qt::AlignCenter, QStringLiteral("KV"));
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    // Text needs the font machinery; no display is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is picked while this object is constructed, so the variable has to be set
    // before it.
    QGuiApplication app(argc, argv);
    // Counted after the application object has taken out the options that Qt itself understands.
    // Wrong usage returns 2, a failure to write returns 1.
    if (argc != 2) {
        QTextStream(stderr) << "usage: make_compare_icons <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and accepts an existing one. If the folder cannot be
    // made, the saves below fail and ok turns false.
    QDir().mkpath(out);

    const QString icon_ = QStringLiteral("Icon/icon/");
    bool ok = true;
    const auto both = [&](const QString& name, const Draw& draw) {
        // save stands on the left of && so that it runs even after an earlier failure. With ok
        // first, one bad picture would skip all those that follow.
        ok = save(icon(draw, Plain), out, icon_ + name + QStringLiteral(".png")) && ok;
        ok = save(icon(draw, Accent), out, icon_ + name + QStringLiteral("_check.png")) && ok;
    };
    const auto one = [&](const QString& name, const Draw& draw, const QColor& colour) {
        ok = save(icon(draw, colour), out, icon_ + name + QStringLiteral(".png")) && ok;
    };

    both(QStringLiteral("camera"), camera);
    both(QStringLiteral("sliderComp"), sliderComp);
    // zones takes an extra argument that Draw has no place for, so a lambda fixes it; the same is
    // done for plusMinus, toothBand and zoneDisc.
    both(QStringLiteral("0zone"), [](QPainter& p, const QColor& c) { zones(p, c, 1); });
    both(QStringLiteral("2zone"), [](QPainter& p, const QColor& c) { zones(p, c, 3); });
    both(QStringLiteral("compOvalZone"), ovalZone);
    both(QStringLiteral("compRectZone"), rectZone);
    both(QStringLiteral("lock"), lock);
    one(QStringLiteral("importFile"), importFile, Plain);
    one(QStringLiteral("teintier"), teintier, Plain);
    // The same drawing with darker lines; the tabs look alike in both files.
    one(QStringLiteral("teintier2"), teintier, QColor(90, 90, 90));
    one(QStringLiteral("fiche_sav"), ficheSav, Plain);
    // Here "_check" is simply part of the name given to one(), so a single file in Plain is made
    // and no unchecked partner.
    one(
        QStringLiteral("plus_check"), [](QPainter& p, const QColor& c) { plusMinus(p, c, true); }, Plain);
    one(
        QStringLiteral("minus_check"), [](QPainter& p, const QColor& c) { plusMinus(p, c, false); }, Plain);
    one(QStringLiteral("swap"), swapArrows, Plain);
    one(
        QStringLiteral("global"), [](QPainter& p, const QColor& c) { toothBand(p, c, 0); }, ZoneRed);
    one(
        QStringLiteral("cervical"), [](QPainter& p, const QColor& c) { toothBand(p, c, 1); }, ZoneRed);
    one(
        QStringLiteral("middle"), [](QPainter& p, const QColor& c) { toothBand(p, c, 2); }, ZoneGreen);
    one(
        QStringLiteral("incisal"), [](QPainter& p, const QColor& c) { toothBand(p, c, 3); }, ZoneBlue);

    const QString zoneNames[4]
        = { QStringLiteral("zoneGlobal"), QStringLiteral("zone1"), QStringLiteral("zone2"), QStringLiteral("zone3") };
    const QPair<QString, QColor> sides[3] = { { QStringLiteral("Green"), ZoneGreen },
        { QStringLiteral("Red"), ZoneRed }, { QStringLiteral("Blue"), ZoneBlue } };
    // The index is both the place in zoneNames and the number written on the disc, with 0 giving
    // "G". Four zones in three colours make twelve files, such as "zone2Red.png".
    for (int z = 0; z < 4; ++z)
        for (const auto& side : sides)
            one(
                zoneNames[z] + side.first, [z](QPainter& p, const QColor& c) { zoneDisc(p, c, z); }, side.second);

    // These pictures have sizes of their own and do not go through icon(), so they are passed to
    // save directly.
    ok = save(corner(ZoneGreen, true), out, icon_ + QStringLiteral("zoneCornerGreen.png")) && ok;
    ok = save(corner(ZoneRed, false), out, icon_ + QStringLiteral("zoneCornerRed.png")) && ok;
    ok = save(pointer(64, 64, Accent, Accent, true), out, icon_ + QStringLiteral("zonePointerDown.png")) && ok;
    ok = save(pointer(64, 64, Qt::darkGray, Qt::darkGray, false), out, icon_ + QStringLiteral("zonePointerUp.png"))
        && ok;
    ok = save(pointer(40, 90, ZoneGreen, ZoneGreen, true), out, icon_ + QStringLiteral("zonePointerDownGreen.png"))
        && ok;
    ok = save(pointer(40, 90, ZoneRed, ZoneRed, true), out, icon_ + QStringLiteral("zonePointerDownRed.png")) && ok;
    ok = save(pointer(40, 90, ZoneGreen, ZoneRed, true), out, icon_ + QStringLiteral("zonePointerDownGreenRed.png"))
        && ok;
    ok = save(bleachedGuide(), out, icon_ + QStringLiteral("zoneBleachedGuide.png")) && ok;
    ok = save(logo(), out, QStringLiteral("BackGround/images/Background/kv_logo.png")) && ok;

    QFile qrc(out + QStringLiteral("/kv_compare.qrc"));
    // After a failed save the list is not even opened, so one from an earlier run stays as it was.
    // The list is therefore written only when every picture was saved.
    if (!ok || !qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream(stderr) << "make_compare_icons: cannot write into " << out << "\n";
        return 1;
    }
    // Declared after qrc, so it is destroyed first and writes its buffered text while the file is
    // still open.
    QTextStream qrcText(&qrc);
    qrcText << "<RCC>\n    <qresource prefix=\"/\">\n";
    // The prefix "/" and the alias together form the path the program uses, such as
    // ":/Icon/icon/lock.png". The file name is looked up relative to the list, which lies in the
    // same folder. Names go in unescaped, so an alias must not contain characters special to XML.
    for (const Picture& picture : written)
        qrcText << "        <file alias=\"" << picture.alias << "\">" << picture.file << "</file>\n";
    qrcText << "    </qresource>\n</RCC>\n";
    return 0;
}
