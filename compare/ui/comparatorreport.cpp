// ComparatorDialog: the PDF report, one page per compared pair.

#include "compare/ui/comparatordialog.h"

#include "analysis/colorimetry.h"
#include "analysis/image.h"
#include "compare/ui/comparatorlabsliders.h"
#include "compare/ui/imageslider.h"
#include "compare/ui/norvagroupbox.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "store/societe.h"
#include "widgets/dialogseams.h"
#include "widgets/qmessageboxx.h"
#include "widgets/replacequestion.h"
#include "widgets/savedfile.h"

#include <QDate>
#include <QDebug>
#include <QGraphicsItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QVBoxLayout>

namespace
{

const QString IconFolder = QStringLiteral(":/Icon/icon/");

// A label showing text as it stands (names come from case files).
QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    // QLabel's default format guesses, and would render a name that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* pictureLabel(const QPixmap& pixmap)
{
    auto* label = new QLabel;
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPixmap scaledIcon(const QString& name, int w, int h)
{
    return QPixmap(IconFolder + name).scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The icon name stem of zone z of n ("zoneGlobal", "zone1", ...).
QString zoneIconStem(int n, int z)
{
    // z counts from 0 and the icons from 1, so zone 0 of 3 gives "zone1". Callers append the
    // colour and the extension.
    return n == 1 ? QStringLiteral("zoneGlobal") : QStringLiteral("zone%1").arg(z + 1);
}

void showReplaceError()
{
    qmessageboxx box;
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(ComparatorDialog::tr("Erreur"));
    box.setText(ComparatorDialog::tr("Impossible de remplacer le fichier PDF. Celui-ci est ouvert dans un autre "
                                     "programme, ou vous ne disposez pas des droits suffisants."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

// Counts other than 1 and 3 have no caption and give an empty string.
QString ComparatorDialog::zoneCaption(int zoneCount) const
{
    if (zoneCount == 1)
        return tr("Global");
    if (zoneCount == 3)
        return tr("Cervical - Milieu - Incisal");
    return QString();
}

// Asks for the patient name, the target and the right to replace it, then draws one page per pair
// and opens the result. Declining at one of these steps returns before any file is opened for
// writing.
void ComparatorDialog::generatePdf()
{
    if (files.size() < 2)
        return;
    bool accepted = false;
    // Kept in a member because buildReportPage prints it on each page. An accepted empty name is
    // allowed and leaves that line blank.
    patientName
        = DialogSeams::getText(this, tr("Nom du patient"), tr("Entrez le nom du patient"), QString(), &accepted);
    if (!accepted)
        return;
    // buildReportPage reads both counters for its "Page: 1/3" line, so they must be set before the
    // first page is built.
    pageNumber = 1;
    // Two files form one pair and three files form three, so from three on the file count serves
    // as page count. It has to agree with the list from comparedPairs that drives the loop below.
    pageCount = files.size() == 2 ? 1 : files.size();
    const QString chosen
        = DialogSeams::getSaveFileName(this, tr("Export PDF"), DocumentsBaseDir(), QStringLiteral("PDF files (*.pdf)"));
    if (chosen.isEmpty())
        return;
    // A name typed without the extension still makes a PDF file.
    QString path = chosen;
    // "report" becomes "report.pdf", while "report.PDF" is kept as typed.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    // Both names are passed because, once the extension is added, path can name an existing file
    // that the save dialog was never asked about.
    if (!mayReplaceFile(tr("Export PDF"), chosen, path))
        return;

    // Written beside the target and put in its place once whole: a failed
    // report never costs the file that was there.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Comparator : cannot write" << logExcerpt(path, MaxLoggedTextChars) << ":"
                             << logExcerpt(out.errorString(), MaxLoggedTextChars);
        showReplaceError();
        return;
    }
    {
        // The inner scope ends the lives of painter and writer before commit, as both work on out
        // and the PDF must be complete by then.
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // A4 at 300 dpi is about 2480 by 3508 dots. The scale of 3 below turns that into about 827
        // by 1169 units, enough for the 800-pixel page widget. Size, resolution and margins are
        // set before the painter starts on the writer.
        writer.setResolution(300);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.scale(3.0, 3.0);
        const auto pairs = comparezones::comparedPairs(files.size());
        for (int k = 0; k < pairs.size(); ++k) {
            // The writer starts with a page already open, so a break before the first pair would
            // leave a blank sheet.
            if (k > 0)
                writer.newPage();
            generateReportPage(files.at(pairs.at(k).first), files.at(pairs.at(k).second), painter);
            ++pageNumber;
        }
        // Ending the painter makes the writer finish the document into out.
        painter.end();
    }
    // QSaveFile remembers write errors met while painting, so a full disk shows up here too, and
    // the old file stays in place.
    if (!out.commit()) {
        qWarning().noquote() << "Comparator : cannot replace" << logExcerpt(path, MaxLoggedTextChars) << ":"
                             << logExcerpt(out.errorString(), MaxLoggedTextChars);
        showReplaceError();
        return;
    }
    openSavedFile(path);
}

// Lays the page out as a hidden widget, then renders that widget through the PDF painter. Nothing
// is drawn when buildReportPage returns null.
void ComparatorDialog::generateReportPage(FileInfoStruct file1, FileInfoStruct file2, QPainter& painter)
{
    QWidget* page = buildReportPage(file1, file2);
    if (!page)
        return;
    // Must come before show: the widget tree then gets its styles and layout without a window
    // appearing, and page->height() below is the laid-out height.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    // The painter is already scaled to the page's 800-pixel width; a page
    // taller than the sheet shrinks to fit.
    const double scale = painter.worldTransform().m22();
    // With a scale of 3, a device height of 3508 dots leaves about 1169 units. A scale that is not
    // positive falls back to the page's own height instead of dividing by it.
    const double available = scale > 0 ? painter.device()->height() / scale : page->height();
    const double factor = comparezones::fitFactor(page->height(), available);
    // Without save and restore the shrink factor would carry over to the next page, and the scale
    // read there would be wrong.
    painter.save();
    painter.scale(factor, factor);
    page->render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.restore();
    page->hide();
    // The page has no parent, so it is freed here, together with its child widgets.
    page->deleteLater();
}

// Builds the whole page as a parentless widget that the caller must delete. Returns null when the
// first record has no zones or the two counts differ, since zones are compared by position: entry
// z of one side against entry z of the other.
QWidget* ComparatorDialog::buildReportPage(const FileInfoStruct& file1, const FileInfoStruct& file2)
{
    const QList<QGraphicsItem*> items1 = zoneItems(file1.scene);
    const QList<QGraphicsItem*> items2 = zoneItems(file2.scene);
    if (items1.isEmpty() || items1.size() != items2.size())
        return nullptr;
    const QList<ZoneValues> values1 = computeZoneValues(file1, items1);
    const QList<ZoneValues> values2 = computeZoneValues(file2, items2);
    const int n = values1.size();
    // The index is -1 until a guide is chosen; the name is then empty.
    const bool hasGuide = currentShadeGuide >= 0 && currentShadeGuide < shadeImage->shadeGuides.size();
    const QString guideName = hasGuide ? shadeImage->shadeGuides.at(currentShadeGuide).nom : QString();
    // When this is true, the guide is indexed below without another range check, so
    // isBleachingGuide must stay false for the empty name of a missing guide.
    const bool bleaching = comparezones::isBleachingGuide(guideName);
    const int number1 = file1.index + 1;
    const int number2 = file2.index + 1;

    auto* page = new QWidget;
    // Only the width is fixed. The height follows the content, and generateReportPage fits it to
    // the sheet.
    page->setFixedWidth(800);
    page->setStyleSheet(QStringLiteral("QWidget {   background: white;}"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setSpacing(16);
    pageLayout->setAlignment(Qt::AlignCenter);

    // Header.
    auto* header = new QWidget;
    header->setStyleSheet(QStringLiteral("background: rgb(0, 175, 209); color: white; font-size: 18px;"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(2, 2, 2, 2);
    QLabel* title = plainLabel(bleaching ? tr("Rapport d’éclaircissement") : tr("Rapport comparateur de teinte"));
    title->setStyleSheet(QStringLiteral("QLabel {margin-left: 16px;}"));
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    headerLayout->addWidget(pictureLabel(QPixmap(QStringLiteral(":/BackGround/images/Background/kv_logo.png"))
                                             .scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    pageLayout->addWidget(header);

    // Company and patient.
    auto* info = new QWidget;
    info->setObjectName(QStringLiteral("qwInfoWidget"));
    // The border is tied to the object name so that the labels inside do not each get one.
    info->setStyleSheet(QStringLiteral("#qwInfoWidget {border: 1px solid rgb(0, 175, 209);} QWidget {background: "
                                       "transparent;} QLabel {margin-left: 12px;}"));
    auto* infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    auto* company = new QVBoxLayout;
    company->setContentsMargins(4, 4, 4, 4);
    // Without a company the labels are still added, but empty.
    const QString nom = mSociete ? mSociete->nom : QString();
    const QString street = mSociete
        ? QStringList { mSociete->adresse, mSociete->code_postal, mSociete->ville }.join(QLatin1Char(' '))
        : QString();
    company->addWidget(plainLabel(nom));
    company->addWidget(plainLabel(street));
    company->addWidget(plainLabel(mSociete ? mSociete->pays : QString()));
    auto* patient = new QVBoxLayout;
    patient->setContentsMargins(4, 4, 4, 4);
    patient->addWidget(plainLabel(patientName));
    patient->addWidget(plainLabel(tr("Date: ") + QDate::currentDate().toString(DateFormat)));
    patient->addWidget(plainLabel(tr("Page: %1/%2").arg(pageNumber).arg(pageCount)));
    infoLayout->addLayout(company);
    infoLayout->addLayout(patient);
    pageLayout->addWidget(info);

    // The two pictures.
    auto* pictures = new QHBoxLayout;
    pictures->setContentsMargins(0, 0, 0, 0);
    const FileInfoStruct* both[2] = { &file1, &file2 };
    // Green marks the first acquisition and red the second, as do the zone icons further down the
    // page.
    const QString corners[2] = { QStringLiteral("background: url(:/Icon/icon/zoneCornerGreen.png) no-repeat top left;"),
        QStringLiteral("background: url(:/Icon/icon/zoneCornerRed.png) no-repeat top right;") };
    for (int s = 0; s < 2; ++s) {
        auto* box = new NorvaGroupBox(
            tr("Acquisition %1\nDate: %2").arg(both[s]->index + 1).arg(both[s]->date.toString(DateFormat)),
            new QVBoxLayout);
        QLabel* picture = pictureLabel(
            QPixmap::fromImage(both[s]->picture).scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture->setMargin(8);
        box->addContent(picture);
        picture->setStyleSheet(corners[s]);
        pictures->addWidget(box);
    }
    pageLayout->addLayout(pictures);

    // The bleaching guide with both shades marked.
    if (bleaching) {
        QImage guidePicture(IconFolder + QStringLiteral("zoneBleachedGuide.png"));
        // With three zones the middle one, index 1, is compared on the guide; otherwise the first.
        const int compared = n == 3 ? 1 : 0;
        QStringList entries;
        for (const poudre& entry : shadeImage->shadeGuides.at(currentShadeGuide).poudresCalibrees)
            entries << entry.nom;
        const QVector<comparezones::BleachMark> marks = comparezones::bleachMarks(
            entries, values1.value(compared).shadeName, values2.value(compared).shadeName, number1, number2);
        // Draws into the guide picture at its original size, so the mark positions are in that
        // picture's pixels. Scaling to the report size has to wait until the marks are in.
        QPainter marker(&guidePicture);
        QFont font = marker.font();
        font.setPointSize(16);
        marker.setFont(font);
        for (const comparezones::BleachMark& mark : marks) {
            // QRect corners are inclusive: for x 100 the text box runs from 63 to 137, 75 pixels
            // wide and centred on the mark.
            marker.drawText(QRect(QPoint(mark.x - 37, 10), QPoint(mark.x + 37, 59)), Qt::AlignCenter, mark.text);
            // A pointer kind other than GreenRed or Green gets the red icon.
            const QString pointer = mark.pointer == comparezones::BleachMark::GreenRed
                ? QStringLiteral("zonePointerDownGreenRed.png")
                : mark.pointer == comparezones::BleachMark::Green ? QStringLiteral("zonePointerDownGreen.png")
                                                                  : QStringLiteral("zonePointerDownRed.png");
            marker.drawImage(QRect(QPoint(mark.x - 10, 60), QPoint(mark.x + 9, 94)),
                QImage(IconFolder + pointer).scaled(20, 45, Qt::KeepAspectRatio, Qt::FastTransformation));
        }
        // The painter must let go of the image before it is converted to a pixmap.
        marker.end();
        auto* box = new NorvaGroupBox(tr("VITA Bleachedguide 3D-MASTER®"), new QVBoxLayout);
        box->addContent(pictureLabel(
            QPixmap::fromImage(guidePicture).scaled(500, 168, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        pageLayout->addWidget(box);
    }

    // The shades side by side around a before/after view.
    auto* comparison = new QVBoxLayout;
    auto* guideRow = new QHBoxLayout;
    QLabel* guideIcon = pictureLabel(scaledIcon(QStringLiteral("teintier2.png"), 25, 25));
    guideIcon->setFixedSize(35, 25);
    guideRow->addWidget(guideIcon);
    guideRow->addWidget(plainLabel(guideName));
    guideRow->addStretch();
    comparison->addLayout(guideRow);
    auto* shadesRow = new QHBoxLayout;
    shadesRow->setContentsMargins(0, 0, 0, 0);
    auto* grid1 = new QGridLayout;
    auto* grid2 = new QGridLayout;
    // The two grids mirror each other: icons on the outside, shade names next to the slider, with
    // zone z on the same row of both.
    for (int z = 0; z < n; ++z) {
        grid1->addWidget(pictureLabel(scaledIcon(zoneIconStem(n, z) + QStringLiteral("Green.png"), 25, 25)), z, 0);
        grid1->addWidget(plainLabel(values1.at(z).shadeName), z, 1);
        grid2->addWidget(plainLabel(values2.at(z).shadeName), z, 0);
        grid2->addWidget(pictureLabel(scaledIcon(zoneIconStem(n, z) + QStringLiteral("Red.png"), 25, 25)), z, 1);
    }
    grid1->setAlignment(Qt::AlignCenter);
    grid2->setAlignment(Qt::AlignCenter);
    auto* slider = new ImageSlider;
    slider->setMargin(8);
    slider->setFixedSize(200, 200);
    slider->setImages(file1.picture, file2.picture);
    shadesRow->addLayout(grid1);
    shadesRow->addWidget(slider);
    shadesRow->addLayout(grid2);
    comparison->addLayout(shadesRow);
    auto* comparisonBox = new NorvaGroupBox(tr("Rapport comparatif (%1)").arg(zoneCaption(n)), comparison);
    pageLayout->addWidget(comparisonBox);

    // One gauge column per zone.
    auto* analyses = new QHBoxLayout;
    analyses->setContentsMargins(8, 8, 8, 8);
    analyses->addStretch();
    const colorimetry colours;
    for (int z = 0; z < n; ++z) {
        const ZoneValues& a = values1.at(z);
        const ZoneValues& b = values2.at(z);
        // Both sides need Lab values. If one lacks them the column shows "-" and no gauges, but
        // keeps its place among the zones.
        const bool lab = a.hasLab && b.hasLab;
        auto* column = new QVBoxLayout;
        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        head->addWidget(pictureLabel(scaledIcon(zoneIconStem(n, z) + QStringLiteral("Blue.png"), 25, 25)));
        // CIE76 is the straight distance in Lab: differences of 2.0, 0 and 1.5 give a ΔE of 2.5.
        head->addWidget(plainLabel(QStringLiteral("ΔE= %1").arg(lab
                ? QString::number(double(colours.deltaE76(b.L, b.a, b.b, a.L, a.a, a.b)), 'f', 1)
                : QStringLiteral("-"))));
        head->addStretch();
        auto* headWidget = new QWidget;
        headWidget->setLayout(head);
        // Same width as the gauges, so the heading lines up with them. Three such columns take 720
        // of the page's 800 pixels.
        headWidget->setFixedWidth(240);
        column->addWidget(headWidget);
        if (lab) {
            auto* gauges = new ComparatorLabSliders;
            // Second minus first, which keeps the first acquisition at the centre: L of 70 and
            // then 72 gives +2.0, a lighter second one.
            gauges->setValues(QString::number(number1), QString::number(number2), b.L - a.L, b.a - a.a, b.b - a.b);
            column->addWidget(gauges);
        }
        analyses->addLayout(column);
    }
    // Together with the stretch before the loop, this centres the columns whatever the zone count.
    analyses->addStretch();
    auto* analysesBox = new NorvaGroupBox(tr("Rapport d'analyses colorimétriques (%1)").arg(zoneCaption(n)), analyses);
    pageLayout->addWidget(analysesBox);
    return page;
}
