// Draws the pictures of the contacts dialog and the laboratory finder as PNG
// files and writes their resource list: the cloud and hand-entered contact
// buttons, the mail entry icon, the finder's target and "next" arrow.
//
// usage: make_directory_icons <output folder>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>

namespace
{

// Both colours are shared by the lambdas in main: Plain for sheets and the envelope, Accent for
// the part that tells one picture from another.
const QColor Plain(240, 240, 240);
const QColor Accent(4, 174, 209);

// Hands paint a painter on an empty square, with the side length as s. The drawings use fractions
// of s, so a new size scales them whole: at 96 a stroke of s * 0.05 is 4.8 pixels wide.
QImage draw(int size, const std::function<void(QPainter&, qreal)>& paint)
{
    // A new QImage holds undefined pixels, so the fill below is needed for a clear background.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, size);
    return image;
}

// A sheet with a folded corner and three lines of text.
void sheet(QPainter& p, qreal s, const QColor& colour)
{
    // The outline cuts the top right corner from (0.62, 0.08) to (0.82, 0.28), which leaves room
    // for the fold.
    QPainterPath page;
    page.moveTo(s * 0.18, s * 0.08);
    page.lineTo(s * 0.62, s * 0.08);
    page.lineTo(s * 0.82, s * 0.28);
    page.lineTo(s * 0.82, s * 0.92);
    page.lineTo(s * 0.18, s * 0.92);
    page.closeSubpath();
    p.setPen(QPen(colour, s * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(page);
    // These two strokes meet at (0.62, 0.28) and close the cut corner into a triangle, the
    // turned-down flap.
    p.drawLine(QPointF(s * 0.62, s * 0.08), QPointF(s * 0.62, s * 0.28));
    p.drawLine(QPointF(s * 0.62, s * 0.28), QPointF(s * 0.82, s * 0.28));
    // The text lines fall at heights 0.45, 0.59 and 0.73 of the side.
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(s * 0.3, s * (0.45 + 0.14 * i)), QPointF(s * 0.7, s * (0.45 + 0.14 * i)));
}

void cloud(QPainter& p, const QRectF& r, const QColor& colour)
{
    QPainterPath path;
    // The shapes overlap. With the default odd-even rule the doubly covered areas would become
    // holes; the winding rule keeps them filled, and simplified() then merges everything into one
    // outline.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QRectF(r.left(), r.top() + r.height() * 0.35, r.width() * 0.45, r.height() * 0.6));
    path.addEllipse(QRectF(r.left() + r.width() * 0.22, r.top(), r.width() * 0.55, r.height() * 0.8));
    path.addEllipse(
        QRectF(r.left() + r.width() * 0.55, r.top() + r.height() * 0.3, r.width() * 0.45, r.height() * 0.65));
    // The side ellipses end at 0.45 and start at 0.55 of the width, and the middle one stops at
    // 0.8 of the height. The rectangle fills the gap below it and gives the cloud a flat base at
    // 0.95.
    path.addRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.6, r.width() * 0.6, r.height() * 0.35));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path.simplified());
}

struct Picture {
    QString alias;
    QString file;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // QGuiApplication has already removed the options Qt itself takes, so argc counts only what is
    // left. Exit code 2 means wrong usage, 1 a failed write.
    if (argc != 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The result is not tested here: a folder that cannot be made shows up as a failed save.
    QDir().mkpath(out);
    QList<Picture> written;
    bool ok = true;
    auto save = [&](const QImage& image, const QString& name) {
        // image.save stands left of && so that the remaining pictures are still written after one
        // failure, while ok stays false once it has become false.
        ok = image.save(out + QLatin1Char('/') + name, "PNG") && ok;
        written.append({ QStringLiteral("Icon/icon/") + name, name });
    };

    save(draw(96,
             [](QPainter& p, qreal s) {
                 sheet(p, s, Plain);
                 // Drawn after the sheet, so it covers the page's lower right corner and juts out
                 // to 0.98 of the width.
                 cloud(p, QRectF(s * 0.42, s * 0.56, s * 0.56, s * 0.4), Accent);
             }),
        QStringLiteral("Fiche_cloud.png"));
    save(draw(96,
             [](QPainter& p, qreal s) {
                 sheet(p, s, Plain);
                 // a pencil across the corner: entered by hand
                 p.save();
                 // The pencil is laid out along the x axis around its own origin, then moved and
                 // turned. A negative angle turns counter-clockwise on screen, so the tip at x =
                 // 0.26 points to the upper right.
                 p.translate(s * 0.72, s * 0.72);
                 p.rotate(-45);
                 p.setPen(Qt::NoPen);
                 p.setBrush(Accent);
                 p.drawRect(QRectF(-s * 0.26, -s * 0.07, s * 0.4, s * 0.14));
                 QPolygonF tip;
                 tip << QPointF(s * 0.14, -s * 0.07) << QPointF(s * 0.26, 0) << QPointF(s * 0.14, s * 0.07);
                 p.drawPolygon(tip);
                 p.restore();
             }),
        QStringLiteral("Fiche_local2.png"));
    save(draw(96,
             [](QPainter& p, qreal s) {
                 const QRectF env(s * 0.1, s * 0.24, s * 0.8, s * 0.52);
                 p.setPen(QPen(QColor(60, 60, 60), s * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                 p.setBrush(Plain);
                 p.drawRoundedRect(env, s * 0.04, s * 0.04);
                 // The two flap lines meet at 0.54, a little below the envelope's middle at 0.5.
                 p.drawLine(env.topLeft(), QPointF(s * 0.5, s * 0.54));
                 p.drawLine(env.topRight(), QPointF(s * 0.5, s * 0.54));
             }),
        QStringLiteral("mail.png"));
    save(draw(64,
             [](QPainter& p, qreal s) {
                 p.setPen(QPen(Accent, s * 0.08));
                 p.setBrush(Qt::NoBrush);
                 p.drawEllipse(QPointF(s / 2, s / 2), s * 0.32, s * 0.32);
                 // Each tick runs from 0.04 to 0.3 of the side and crosses the ring, whose edge
                 // lies at 0.5 - 0.32 = 0.18.
                 p.drawLine(QPointF(s / 2, s * 0.04), QPointF(s / 2, s * 0.3));
                 p.drawLine(QPointF(s / 2, s * 0.7), QPointF(s / 2, s * 0.96));
                 p.drawLine(QPointF(s * 0.04, s / 2), QPointF(s * 0.3, s / 2));
                 p.drawLine(QPointF(s * 0.7, s / 2), QPointF(s * 0.96, s / 2));
                 p.setPen(Qt::NoPen);
                 p.setBrush(Accent);
                 p.drawEllipse(QPointF(s / 2, s / 2), s * 0.1, s * 0.1);
             }),
        QStringLiteral("cibleMarket.png"));
    save(draw(64,
             [](QPainter& p, qreal s) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(Accent);
                 p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
                 // The arrow is two separate strokes, so the round caps, not the join style, close
                 // its tip.
                 p.setPen(QPen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                 p.drawLine(QPointF(s * 0.42, s * 0.3), QPointF(s * 0.62, s * 0.5));
                 p.drawLine(QPointF(s * 0.62, s * 0.5), QPointF(s * 0.42, s * 0.7));
             }),
        QStringLiteral("suivant.png"));

    QFile qrc(out + QStringLiteral("/kv_directory.qrc"));
    // A failed picture stops the test before open, so an existing list is not truncated. The list
    // names its files without a folder because it lies beside them.
    if (!ok || !qrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // Declared after qrc and so destroyed first, which flushes the text while the file is still
    // open.
    QTextStream text(&qrc);
    text << "<RCC>\n    <qresource prefix=\"/\">\n";
    for (const Picture& picture : qAsConst(written))
        text << "        <file alias=\"" << picture.alias << "\">" << picture.file << "</file>\n";
    text << "    </qresource>\n</RCC>\n";
    return 0;
}
