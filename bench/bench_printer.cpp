// Printing a four-page detailed order to PDF against painting the same
// pictures and photos at the same sizes on four blank PDF pages.
#include "benchtiming.h"
#include "tests/dispatch/printsample.h"

#include "dispatch/ui/printer.h"
#include "order/commanderecord.h"
#include "resources/resources.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextStream>

namespace
{

using PrintSample::filled;

// Fills in an order with two production teeth, the sample pictures and four photos. Both sides of
// the comparison read this one object, so they handle the same images.
OrderPrintData detailedOrder()
{
    OrderPrintData data;
    data.address.senderName = QStringLiteral("Cabinet Durand");
    data.address.recipientName = QStringLiteral("Labo Martin");
    data.address.shadeGuideName = QStringLiteral("Vita classical");
    data.address.ageText = QStringLiteral("42");
    data.idFiche = 1;
    data.prenom = QStringLiteral("Jeanne");
    data.nom = QStringLiteral("Durand");
    data.productionTooth = 21;
    data.productionTeeth = { 21, 22 };
    data.commandeKindLabel = QStringLiteral("Adjointe");
    data.typeCommande = CommandeRecord(QStringList { QStringLiteral("2") }).toBytes();
    data.note = QStringLiteral("Teinte plus claire au collet");
    PrintSample::fillPictures(data);
    // Each photo is encoded straight into its byte array through the buffer, so both sides start
    // from JPEG data and not from a decoded image. The hues 0, 60, 120 and 180 make the four
    // photos differ.
    for (int i = 0; i < 4; ++i) {
        QBuffer buffer(&data.photos[i]);
        buffer.open(QIODevice::WriteOnly);
        filled(1600, 1200, QColor::fromHsv(i * 60, 200, 200)).save(&buffer, "JPG");
    }
    return data;
}

// The same pictures at the sizes the order document draws them, on four pages.
void paintBare(
    const QString& path, const OrderPrintData& data, const QImage& background, const QImage& form, const QImage& chart)
{
    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(path);
    device.setPageSize(QPageSize(QPageSize::A4));
    // Puts the origin at the corner of the paper instead of the printable area. At 300 dpi an A4
    // page is about 2480 x 3508 pixels, so the background, which ends at 2360 x 3388, fits on it.
    device.setFullPage(true);
    device.setResolution(300);
    // Declared after the device, so it is destroyed first and ends the document while the printer
    // still exists. Writing the PDF is thus complete when the function returns, and is timed.
    QPainter painter(&device);
    // Scales the background anew at each call, so its smooth scaling is paid for on all four
    // pages.
    const auto page = [&] {
        painter.drawImage(
            QPoint(30, 30), background.scaled(2330, 3358, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    };
    page();
    painter.drawImage(QPoint(1425, 1300), data.preview.scaled(500, 500, Qt::KeepAspectRatio));
    painter.drawImage(QPoint(300, 1800), form.scaled(1750, 1250, Qt::KeepAspectRatio));
    painter.drawImage(QPoint(300, 1350), chart.scaled(900, 330, Qt::KeepAspectRatio));
    device.newPage();
    page();
    // The maps are drawn over one another at the same point; each still costs its scaling and
    // drawing.
    for (const QImage& map : data.zoneMaps)
        painter.drawImage(QPoint(300, 1500), map.scaled(500, 500, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    painter.drawImage(
        QPoint(300, 1500), data.transluMap.scaled(500, 500, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    painter.drawImage(
        QPoint(950, 1500), data.toothPicture.scaled(500, 500, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Photos 0 and 1 go on the third page, 2 and 3 on the fourth, with tops at 1400 and 2400. A
    // 1600 x 1200 photo fitted into 2000 x 750 becomes 1000 x 750, so the upper one ends at 2150
    // and they don't overlap. Decoding the JPEG data is part of the baseline.
    for (int first : { 0, 2 }) {
        device.newPage();
        page();
        for (int i = first; i < first + 2; ++i)
            painter.drawImage(QPoint(240, 1400 + 1000 * (i - first)),
                QImage::fromData(data.photos[i]).scaled(2000, 750, Qt::KeepAspectRatio));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Comes before the first ":/" path is read, as the fonts and the background are taken from the
    // resources.
    kvInitResources();
    const QDir fonts(QStringLiteral(":/font/font"));
    // The fonts are registered before the application font is chosen by family name; Qt would
    // otherwise substitute another family if the system lacks it.
    for (const QString& name : fonts.entryList(QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(name));
    QApplication::setFont(QFont(QStringLiteral("Gotham")));

    QTemporaryDir out;
    printer pdf;
    const OrderPrintData data = detailedOrder();
    // Loaded once here, so reading and decoding the background is not in the baseline's time.
    const QImage background(QStringLiteral(":/BackGround/images/Background/PDF_Page.png"));
    const QImage form = filled(618, 520, Qt::white);
    const QImage chart = filled(600, 220, Qt::white);
    const QString printed = out.filePath(QStringLiteral("printed.pdf"));
    const QString bare = out.filePath(QStringLiteral("bare.pdf"));

    const auto [measured, baseline] = benchtiming::medianPairMs(
        [&] {
            // Format and file name are set again for every run, and each run writes to the same
            // path.
            pdf.ownPrinter()->setOutputFormat(QPrinter::PdfFormat);
            pdf.ownPrinter()->setOutputFileName(printed);
            pdf.printCommandeAvecPhotos(pdf.ownPrinter(), data, true, true);
            QCoreApplication::processEvents(); // the off-screen form goes
        },
        [&] { paintBare(bare, data, background, form, chart); }, 15);

    QTextStream(stdout) << "detailed order (4 pages) to PDF: " << measured << " ms median\n"
                        << "same pictures on 4 blank pages: " << baseline << " ms median\n"
                        << "ratio: " << measured / baseline << " (aim: within 1.5)\n";
    return 0;
}
