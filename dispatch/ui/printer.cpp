#include "dispatch/ui/printer.h"

#include "core/config.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "core/privatefiles.h"
#include "core/threadpool.h"
#include "dispatch/archivepath.h"
#include "order/commanderecord.h"
#include "order/ui/adjointe.h"
#include "order/ui/conjointe.h"
#include "order/ui/toothselectionwidget.h"
#include "widgets/openframes.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTextOption>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

QFont pageFont(const QFont& base, int weight)
{
    QFont font = base;
    font.setPixelSize(40);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

QImage fitted(const QImage& picture, int width, int height, Qt::TransformationMode mode)
{
    return picture.isNull() ? picture : picture.scaled(width, height, Qt::KeepAspectRatio, mode);
}

void drawBox(
    QPainter* painter, const QRect& box, const QString& text, QTextOption::WrapMode wrap = QTextOption::WordWrap)
{
    QTextOption option;
    option.setWrapMode(wrap);
    painter->drawText(QRectF(box), text, option);
}

// Translucency pictures and photos drawn at their top-left corner.
void drawAt(QPainter* painter, int x, int y, const QImage& picture)
{
    if (!picture.isNull())
        painter->drawImage(QPoint(x, y), picture);
}

// The page frame's picture at size, scaled once per size for the program:
// the same picture on every page is stored once in a document. Any thread.
QImage pageFrame(const QSize& size)
{
    static QMutex mutex;
    static QImage scaled;
    const QMutexLocker lock(&mutex);
    if (scaled.size() != size) {
        const QImage background(QStringLiteral(":/BackGround/images/Background/PDF_Page.png"));
        scaled = background.isNull() ? background
                                     : background.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return scaled;
}

const QString PaintingEnding = QString::fromLatin1(ArchiveCopy::PaintingEnding);

// Whether a process runs with that id (one that another account runs too).
bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether anything stands at path: a link, even one to nothing, takes a name.
bool nameTaken(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// path, or the first of "<stem> (2).pdf", "<stem> (3).pdf"… that neither a
// document nor a copy under way holds.
QString freeArchiveName(const QString& path)
{
    static const QRegularExpression numbered(QStringLiteral(" \\(\\d+\\)$"));
    QString stem = path;
    stem.chop(4); // ".pdf"
    stem.remove(numbered);
    QString free = path;
    for (int n = 2; nameTaken(free) || nameTaken(ArchiveCopy::paintingPath(free)); ++n)
        free = stem + QStringLiteral(" (%1).pdf").arg(n);
    return free;
}

// Whether the name part still holds the file open as fd: not removed, nor
// replaced by another file or a link since it was made.
bool nameHoldsFile(const QString& part, int fd)
{
    struct stat named;
    struct stat held;
    return fd >= 0 && ::lstat(QFile::encodeName(part).constData(), &named) == 0 && ::fstat(fd, &held) == 0
        && S_ISREG(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Whether the document written into fd ends as a whole PDF does: the
// painter tells no failed write, and one cut short (a full disk, a size
// limit) leaves the document without its end mark.
bool documentWhole(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    char tail[64];
    const qint64 from = qMax<qint64>(0, qint64(st.st_size) - qint64(sizeof tail));
    const ssize_t n = ::pread(fd, tail, size_t(qint64(st.st_size) - from), off_t(from));
    return n > 0 && QByteArray(tail, int(n)).trimmed().endsWith("%%EOF");
}

// Removes the painting's name only while it holds the file made for it:
// what another account put there goes on standing.
void removePart(const QString& part, int fd)
{
    if (nameHoldsFile(part, fd))
        QFile::remove(part);
}

// The wait for a copy's painting: local work, that ends; the wait turns every
// slice, so that nothing bounds it.
constexpr int PaintingWaitSliceMs = 60 * 1000;
constexpr int PaintingWaitTickMs = 100;

// The archive copies painted on the pool now, with their futures.
struct CopiesUnderWay {
    QMutex mutex;
    QList<QPair<std::shared_ptr<ArchiveCopy>, QFuture<QString>>> copies;
};
CopiesUnderWay& copiesUnderWay()
{
    // Never destroyed: the application's end still reads it.
    static auto* const underWay = new CopiesUnderWay;
    return *underWay;
}

// Every archive copy alive in the program, with the painting's file each holds.
struct LiveCopies {
    QMutex mutex;
    QSet<ArchiveCopy*> copies;
};
LiveCopies& liveCopies()
{
    static auto* const live = new LiveCopies;
    return *live;
}

QString partyBlock(const QString& address, const QString& zip, const QString& town, const QString& phone)
{
    return address + QLatin1Char('\n') + zip + QLatin1Char(' ') + town + QLatin1Char('\n') + phone;
}

} // namespace

static void initPageResource()
{
    Q_INIT_RESOURCE(kv_pdfpage);
}

printer::printer()
    : QObject(nullptr)
{
    initPageResource();
    updateArchivePath();
    mPrinter = new QPrinter(QPrinter::HighResolution);
    mPrinter->setOutputFormat(QPrinter::NativeFormat);
    mPrinter->setPageSize(QPageSize(QPageSize::A4));
    mPrinter->setFullPage(true);
}

printer::~printer()
{
    delete mPrinter;
}

void printer::setOutputNativeFormat()
{
    mPrinter->setOutputFormat(QPrinter::NativeFormat);
}

void printer::setOutputPdfFormat()
{
    mPrinter->setOutputFormat(QPrinter::PdfFormat);
}

// ---- Pages ------------------------------------------------------------------

void printer::paintBasePage(const PageRun& run)
{
    QPainter* painter = run.painter;
    const OrderPrintData& data = run.data;
    const QRect paper = run.device->paperRect(QPrinter::DevicePixel).toRect();
    const OrderAddressLines& a = data.address;

    const QImage background = pageFrame(paper.size() - QSize(150, 150));
    if (!background.isNull())
        painter->drawImage(QPoint(30, 30), background);

    const QFont bold = pageFont(run.parts.font, QFont::Bold);
    const QFont normal = pageFont(run.parts.font, QFont::Normal);
    painter->setPen(Qt::black);

    painter->setFont(bold);
    drawBox(painter, QRect(175, 250, 1000, 250), a.senderName);
    drawBox(painter, QRect(1230, 250, 1000, 1000), a.recipientName);
    painter->setFont(normal);
    drawBox(painter, QRect(175, 300, 1000, 250), a.senderComplement);
    drawBox(painter, QRect(1230, 300, 1000, 250), a.recipientComplement);
    drawBox(
        painter, QRect(175, 500, 1000, 1000), partyBlock(a.senderAddress, a.senderZip, a.senderTown, a.senderPhone));
    drawBox(painter, QRect(1230, 500, 1000, 1000),
        partyBlock(a.recipientAddress, a.recipientZip, a.recipientTown, a.recipientPhone));

    painter->setFont(bold);
    painter->drawText(QPoint(175, 940), tr("Date de livraison :"));
    painter->setFont(normal);
    painter->drawText(QPoint(600, 940), data.dateDeliver.toLocalTime().toString(DateFormat));
    painter->setFont(bold);
    painter->drawText(QPoint(1230, 940),
        tr("Bon de commande N° ") + (a.orderNumber.isEmpty() ? QString::number(data.idFiche) : a.orderNumber));

    if (run.sendName) {
        painter->setFont(bold);
        painter->drawText(QPoint(175, 1075), tr("Patient :"));
        painter->setFont(normal);
        drawBox(painter, QRect(600, 1033, 600, 50), data.prenom + QLatin1Char(' ') + data.nom);
    }
    if (data.sexe != 0 && !a.sexLabel.isEmpty()) {
        painter->setFont(bold);
        painter->drawText(QPoint(175, 1125), tr("Genre :"));
        painter->setFont(normal);
        painter->drawText(QPoint(600, 1125), a.sexLabel);
    }
    if (a.ageText != QLatin1String("0") && !a.ageText.isEmpty()) {
        painter->setFont(bold);
        painter->drawText(QPoint(175, 1175), tr("Âge :"));
        painter->setFont(normal);
        painter->drawText(QPoint(600, 1175), a.ageText);
    }
    if (!data.orderNotRequired && data.productionTooth != 0) {
        painter->setFont(bold);
        painter->drawText(QPoint(1230, 1075), tr("Type de commande  :"));
        painter->setFont(normal);
        painter->drawText(QPoint(1325, 1125), data.commandeKindLabel);
    }

    QFont footer = pageFont(run.parts.font, QFont::Normal);
    footer.setItalic(true);
    footer.setPixelSize(30);
    painter->setFont(footer);
    painter->setPen(Qt::gray);
    QTextOption left(Qt::AlignLeft);
    left.setWrapMode(QTextOption::WordWrap);
    painter->drawText(QRectF(127, 3350, 2000, 60),
        tr("Cette commande a été réalisée à l'aide du système Kelvorante™.") + QLatin1Char(' ')
            + tr("Plus d'informations sur '") + run.parts.makerWebAddress + QStringLiteral("'."),
        left);
    painter->setPen(Qt::black);
    painter->setFont(normal);
}

QImage printer::orderFormPicture(const QByteArray& typeCommande)
{
    const QStringList items = CommandeRecord::fromBytes(typeCommande).items();
    bool ok = false;
    const int kind = items.isEmpty() ? -1 : items.first().toInt(&ok);
    QWidget* form = nullptr;
    if (kind == 2 || kind == 22) {
        auto* removable = new adjointe(nullptr);
        if (kind == 2)
            removable->setComplete();
        else
            removable->setMinimum();
        removable->fromStringList(items);
        removable->hideSlideButtons();
        removable->setFixedSize(618, 520);
        form = removable;
    } else {
        auto* fixed = new conjointe(nullptr);
        if (kind == 1)
            fixed->setComplete();
        else
            fixed->setMinimum();
        fixed->fromStringList(items);
        fixed->hideSlideButtons();
        fixed->setFixedSize(558, 520);
        form = fixed;
    }
    form->setStyleSheet(QString());
    QPalette palette = form->palette();
    palette.setBrush(QPalette::All, QPalette::Window, Qt::transparent);
    form->setPalette(palette);
    form->setAutoFillBackground(true);
    form->setAttribute(Qt::WA_DontShowOnScreen);
    if (form->layout())
        form->layout()->activate();
    const QImage picture = form->grab().toImage();
    form->deleteLater();
    return picture;
}

QImage printer::toothChartPicture(const OrderPrintData& data)
{
    ToothSelectionWidget chart(1, 600, 220, data.usToothChart, true, nullptr);
    chart.setStyleSheet(QStringLiteral("background: transparent;"));
    chart.setSelectedTeeth(data.productionTeeth);
    return chart.grab().toImage();
}

bool printer::paintBaseCommande(const PageRun& run)
{
    QPainter* painter = run.painter;
    const OrderPrintData& data = run.data;
    painter->setFont(pageFont(run.parts.font, QFont::Normal));
    paintBasePage(run);
    const QRect paper = run.device->paperRect(QPrinter::DevicePixel).toRect();
    const QFont bold = pageFont(run.parts.font, QFont::Bold);
    const QFont normal = pageFont(run.parts.font, QFont::Normal);

    if (!data.orderNotRequired) {
        if (!data.preview.isNull()) {
            painter->setFont(bold);
            painter->drawText(QPoint(1525, 1300), data.address.shadeGuideName);
            drawAt(painter, 1425, 1300, fitted(data.preview, 500, 500, Qt::FastTransformation));
            drawAt(painter, 1900, 1400, fitted(data.echelleTranslu, 70, 250, Qt::FastTransformation));
        }
        painter->setFont(bold);
        const QImage form = fitted(run.parts.orderForm, 1750, 1250, Qt::FastTransformation);
        const int left = (paper.width() / 2 - form.width() / 2) - 50;
        if (data.productionTooth != 0) {
            drawAt(painter, left, 1800, form);
            painter->drawLine(left, 1800, left + form.width(), 1800);
            painter->drawText(QPoint(left, 1300), tr("Dent(s) de production  :"));
            drawAt(painter, left, 1350, fitted(run.parts.toothChart, 900, 330, Qt::FastTransformation));
        }
        if (!data.note.isEmpty()) {
            painter->setFont(bold);
            drawBox(painter, QRect(left, 3050, 2000, 100), tr("Observations :"));
            painter->setFont(normal);
            drawBox(painter, QRect(left + 100, 3100, 1750, 150), data.note, QTextOption::WrapAtWordBoundaryOrAnywhere);
        }
        if (run.stopped())
            return false;
        run.device->newPage();
        paintBasePage(run);
    }

    const auto place = [painter, &run](int x, int y, const QImage& picture) {
        if (!run.stopped())
            drawAt(painter, x, y, fitted(picture, 500, 500, Qt::SmoothTransformation));
    };
    place(220, 1500, data.echelleTranslu);
    place(300, 1500, data.transluMap);
    place(950, 1500, data.toothPicture);
    place(1600, 1500, data.zoneMaps[0]);
    place(300, 2200, data.zoneMaps[1]);
    place(950, 2200, data.zoneMaps[2]);
    place(1600, 2200, data.zoneMaps[3]);
    place(1520, 2200, data.echelleTeinte);
    if (run.stopped())
        return false;
    painter->drawText(QPoint(1525, 2750), data.address.shadeGuideName);

    if (!data.shadeComment.isEmpty()) {
        painter->setFont(bold);
        painter->drawText(QPoint(300, 3000), tr("Commentaire :"));
        painter->setFont(normal);
        drawBox(painter, QRect(350, 3050, 1750, 200), data.shadeComment, QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    return true;
}

bool printer::paintPhotoPages(const PageRun& run)
{
    const OrderPrintData& data = run.data;
    const int paperWidth = run.device->paperRect(QPrinter::DevicePixel).toRect().width();
    const auto photo = [&](int index, int top) {
        if (run.stopped())
            return;
        const QImage picture = QImage::fromData(data.photos[index]);
        if (picture.isNull() || run.stopped())
            return;
        const QImage scaled = picture.scaled(2000, 750, Qt::KeepAspectRatio, Qt::FastTransformation);
        run.painter->drawImage(QPoint(paperWidth / 2 - scaled.width() / 2, top), scaled);
    };
    for (int first : { 0, 2 }) {
        if (data.photos[first].isEmpty() && data.photos[first + 1].isEmpty())
            continue;
        if (run.stopped())
            return false;
        run.device->newPage();
        paintBasePage(run);
        photo(first, 1400);
        photo(first + 1, 2400);
    }
    return !run.stopped();
}

OrderPageParts printer::pageParts(const OrderPrintData& data)
{
    OrderPageParts parts;
    if (!data.orderNotRequired) {
        parts.orderForm = orderFormPicture(data.typeCommande);
        if (data.productionTooth != 0)
            parts.toothChart = toothChartPicture(data);
    }
    parts.font = QApplication::font();
    parts.makerWebAddress = KvConfig::getString(KvConfig::Key::MakerWebAddress);
    return parts;
}

bool printer::paintCommande(QPrinter* device, const OrderPrintData& data, const OrderPageParts& parts, bool sendName,
    bool withPhotos, const std::atomic<bool>* stop)
{
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setFullPage(true);
    device->setResolution(300);
    QPainter painter;
    if (!painter.begin(device)) {
        qWarning().noquote() << "printer : could not open the document"
                             << logExcerpt(device->outputFileName(), MaxLoggedTextChars);
        return false;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const PageRun run { &painter, device, data, parts, sendName, stop };
    bool painted = paintBaseCommande(run);
    if (painted && withPhotos)
        painted = paintPhotoPages(run);
    return painter.end() && painted;
}

bool printer::printCommande(QPrinter* device, const OrderPrintData& data, bool sendName)
{
    return printCommandeAvecPhotos(device, data, sendName, false);
}

bool printer::printCommandeAvecPhotos(QPrinter* device, const OrderPrintData& data, bool sendName, bool withPhotos)
{
    return paintCommande(device, data, pageParts(data), sendName, withPhotos);
}

// ---- Archive, export and mail copies -----------------------------------------

void printer::updateArchivePath()
{
    mArchivePath = ArchivePath::root(KvConfig::getString(KvConfig::Key::ArchivePath));
    if (!QDir(mArchivePath).exists())
        QDir().mkdir(mArchivePath);
    // What a run of this installation killed while painting left is swept
    // once per folder, at the first look at it, on the pool: the folder may
    // be a big one, shared over the network.
    static QMutex sweptMutex;
    static QSet<QString> swept;
    {
        QMutexLocker lock(&sweptMutex);
        const QString canonical = QFileInfo(mArchivePath).absoluteFilePath();
        if (swept.contains(canonical))
            return;
        swept.insert(canonical);
    }
    const QString root = mArchivePath;
    kvRunAsync(
        this, [root] { return ArchiveCopy::removeLeftovers(root); },
        [](int removed) {
            if (removed > 0)
                qDebug() << "printer :" << removed << "half-painted archive(s) of an earlier run removed";
        });
}

QString printer::Archive(const OrderPrintData& data)
{
    return ArchiveCopy(*this, data).paint();
}

bool printer::printArchiveForExport(
    QPrinter* device, const OrderPrintData& data, const QString& filePath, bool sendName)
{
    setOutputPdfFormat();
    {
        QFile file(filePath);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    device->setOutputFileName(filePath);
    const bool written = printCommandeAvecPhotos(device, data, sendName, true);
    setOutputNativeFormat();
    return written;
}

bool printer::printArchiveForMail(
    QPrinter* device, const OrderPrintData& data, QByteArray* pdf, bool sendName, bool sendPhotos)
{
    setOutputPdfFormat();
    bool written = false;
    QTemporaryFile file;
    if (file.open()) {
        file.close();
        device->setOutputFileName(file.fileName());
        written = printCommandeAvecPhotos(device, data, sendName, sendPhotos);
        if (written && pdf && file.open()) {
            *pdf = file.readAll();
            file.close();
        } else {
            written = false;
        }
    }
    if (!written && pdf)
        pdf->clear();
    setOutputNativeFormat();
    return written && pdf && pdf->startsWith("%PDF-");
}

// ---- Archive copies painted off the window's thread --------------------------

ArchiveCopy::ArchiveCopy(const printer& documents, const OrderPrintData& data, Completion complete)
    : mData(data)
    , mComplete(std::move(complete))
    , mParts(printer::pageParts(data))
{
    const QString person = ArchivePath::personFolder(data.laboratory, data.nomSociete1, data.prenom, data.nom);
    {
        // The name is chosen and its painting's file made at once: no other
        // copy of this program takes it meanwhile, nor the leftovers' sweep.
        LiveCopies& live = liveCopies();
        QMutexLocker lock(&live.mutex);
        live.copies.insert(this);
        mPath = freeArchiveName(ArchivePath::filePath(
            documents.archivePath(), data.userCloudId, person, QDateTime::currentDateTime(), data.nom, data.prenom));
        if (!makePart())
            return;
    }
    makeDevice();
}

ArchiveCopy::ArchiveCopy(
    const OrderPrintData& data, const QString& path, bool sendName, bool withPhotos, Completion complete)
    : mData(data)
    , mComplete(std::move(complete))
    , mParts(printer::pageParts(data))
    , mPath(path)
    , mInTree(false)
    , mSendName(sendName)
    , mWithPhotos(withPhotos)
{
    {
        LiveCopies& live = liveCopies();
        QMutexLocker lock(&live.mutex);
        live.copies.insert(this);
        if (!makePart())
            return;
    }
    makeDevice();
}

bool ArchiveCopy::makePart()
{
    if (!QDir().mkpath(QFileInfo(mPath).absolutePath()))
        return false;
    // The painting's own file holds the name from now on. Its name is one
    // anybody can foresee, in a folder other accounts may share: it is made
    // new, owner-only until kept, never through a link nor over a file that
    // stands there. The tree's copy then takes the next free name; a copy to
    // a path asked for is refused.
    constexpr int Tries = 8;
    for (int tried = 0; tried < Tries; ++tried) {
        const QString part = paintingPath(mPath);
        const int fd
            = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            mPartFd = fd;
            mPart = part;
            qDebug() << "printer : painting's file made for case" << mData.idFiche;
            return true;
        }
        const int error = errno;
        if (error != EEXIST || !mInTree) {
            qWarning().noquote() << "printer : painting's file not made" << logExcerpt(part, MaxLoggedTextChars)
                                 << ": errno" << error;
            return false;
        }
        qWarning().noquote() << "printer : something else stands at the painting's name"
                             << logExcerpt(part, MaxLoggedTextChars) << ", another name is taken";
        mPath = freeArchiveName(mPath);
    }
    return false;
}

void ArchiveCopy::makeDevice()
{
    // Made here: a printer's making asks the platform, which only this thread may.
    mDevice = std::make_unique<QPrinter>(QPrinter::HighResolution);
    mDevice->setOutputFormat(QPrinter::PdfFormat);
    // The printer opens its output by name when the painting begins: the
    // descriptor's own name reaches the file made above whatever stands at
    // its name by then.
    mDevice->setOutputFileName(QStringLiteral("/proc/self/fd/%1").arg(mPartFd));
}

ArchiveCopy::~ArchiveCopy()
{
    {
        LiveCopies& live = liveCopies();
        QMutexLocker lock(&live.mutex);
        live.copies.remove(this);
    }
    // Never painted, or painted and never kept: its file goes.
    if (!mPart.isEmpty() && mState != State::Kept)
        removePart(mPart, mPartFd);
    if (mPartFd >= 0)
        ::close(mPartFd);
}

QString ArchiveCopy::paint()
{
    std::unique_ptr<QPrinter> device;
    {
        QMutexLocker lock(&mMutex);
        if (mState == State::Unpainted && mDevice) {
            device = std::move(mDevice);
            mState = State::Painting;
        }
    }
    if (!device) {
        if (mPart.isEmpty())
            qWarning().noquote() << "printer : document folder not writable"
                                 << logExcerpt(QFileInfo(mPath).absolutePath(), MaxLoggedTextChars);
        return QString();
    }
    if (mComplete && !mCancelled)
        std::exchange(mComplete, {})(mData, mCancelled);
    bool painted
        = printer::paintCommande(device.get(), mData, mParts, mSendName, mWithPhotos, &mCancelled) && !mCancelled;
    device.reset();
    if (painted && !documentWhole(mPartFd)) {
        qWarning() << "printer : document of case" << mData.idFiche << "written short (disk full?)";
        painted = false;
    }
    QMutexLocker lock(&mMutex);
    if (painted && mState == State::Painting) {
        if (mHold) {
            mState = State::Held;
            return mPart;
        }
        const QString kept = keepLocked();
        if (!kept.isEmpty())
            return kept;
    }
    const bool givenUp = mCancelled || mState == State::Discarded;
    // The painting has stopped: its file goes now.
    mState = State::Discarded;
    removePart(mPart, mPartFd);
    if (givenUp)
        qDebug() << "printer : archive of case" << mData.idFiche << "given up, nothing written";
    else
        qWarning() << "printer : archive of case" << mData.idFiche << "not written";
    return QString();
}

QString ArchiveCopy::keepLocked()
{
    // Only the file this copy made and painted is renamed, never what was
    // put at its name meanwhile; it then takes the mode of the person's files.
    const bool own = nameHoldsFile(mPart, mPartFd);
    // A folder whose file system keeps no modes of its own (a network
    // share, a removable disk) refuses the change: the archive goes in all
    // the same, with the mode that folder gives.
    if (own && ::fchmod(mPartFd, mode_t(kvNewFileMode(KvFileAccess::UserPlaced))) != 0)
        qDebug().noquote() << "printer : the archive keeps the mode its folder gives"
                           << logExcerpt(mPath, MaxLoggedTextChars);
    // The tree's copy takes a name nothing stands at, and the next one when
    // another copy or account put something there meanwhile (a link to
    // nothing included); a file asked for by its path is replaced whole, a
    // link there replaced. Neither is ever written through a link.
    bool renamed = false;
    if (own && mInTree) {
        constexpr int Tries = 8;
        for (int tried = 0; tried < Tries && !renamed; ++tried) {
            if (nameTaken(mPath))
                mPath = freeArchiveName(mPath);
            if (beforeRenameStandIn)
                beforeRenameStandIn(mPath);
            renamed = kvRenameToFreeName(mPart, mPath);
            if (!renamed && !nameTaken(mPath))
                break;
        }
    } else if (own) {
        if (beforeRenameStandIn)
            beforeRenameStandIn(mPath);
        renamed = kvRenameOver(mPart, mPath);
    }
    if (!renamed) {
        const char* why = own ? "printer : archive not renamed into" : "printer : painting's file replaced, no archive";
        qWarning().noquote() << why << logExcerpt(mPath, MaxLoggedTextChars);
        mCancelled = true;
        mState = State::Discarded;
        removePart(mPart, mPartFd);
        return QString();
    }
    mState = State::Kept;
    return mPath;
}

void ArchiveCopy::discardLocked()
{
    mCancelled = true;
    // A painting under way removes its file once it stops.
    if (mState != State::Painting && mState != State::Kept && !mPart.isEmpty())
        removePart(mPart, mPartFd);
    if (mState != State::Kept)
        mState = State::Discarded;
}

void ArchiveCopy::holdForStep()
{
    QMutexLocker lock(&mMutex);
    mHold = true;
}

bool ArchiveCopy::beginStep()
{
    QMutexLocker lock(&mMutex);
    if (mState != State::Held)
        return false;
    mStepBegun = true;
    return true;
}

QString ArchiveCopy::endStep(bool done)
{
    QMutexLocker lock(&mMutex);
    if (done && mState == State::Held)
        return keepLocked();
    if (done)
        qWarning() << "printer : archive of case" << mData.idFiche << "given up before its step was done";
    discardLocked();
    return QString();
}

QString ArchiveCopy::keep()
{
    return endStep(true);
}

std::function<bool()> ArchiveCopy::stepRecord()
{
    return [this] { return !keep().isEmpty(); };
}

void ArchiveCopy::giveUp()
{
    QMutexLocker lock(&mMutex);
    if (mState == State::Held && mStepBegun)
        return;
    discardLocked();
}

void ArchiveCopy::discard()
{
    QMutexLocker lock(&mMutex);
    discardLocked();
}

bool ArchiveCopy::isKept() const
{
    QMutexLocker lock(&mMutex);
    return mState == State::Kept;
}

QFuture<QString> ArchiveCopy::start(const std::shared_ptr<ArchiveCopy>& copy)
{
    // The application's end (its loop's, then its object's) stops what runs.
    static const bool hooked = [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &ArchiveCopy::cancelAllAndWait);
        qAddPostRoutine(&ArchiveCopy::cancelAllAndWait);
        return true;
    }();
    Q_UNUSED(hooked)
    CopiesUnderWay& underWay = copiesUnderWay();
    QMutexLocker lock(&underWay.mutex);
    const QFuture<QString> painted = kvPoolRun("an archive's painting", [copy] { return copy->paint(); });
    underWay.copies.erase(std::remove_if(underWay.copies.begin(), underWay.copies.end(),
                              [](const auto& running) { return running.second.isFinished(); }),
        underWay.copies.end());
    underWay.copies.append({ copy, painted });
    return painted;
}

void ArchiveCopy::cancelAllAndWait()
{
    CopiesUnderWay& underWay = copiesUnderWay();
    QList<QPair<std::shared_ptr<ArchiveCopy>, QFuture<QString>>> copies;
    {
        QMutexLocker lock(&underWay.mutex);
        copies = std::exchange(underWay.copies, {});
    }
    for (const auto& running : copies)
        running.first->cancel();
    for (auto& running : copies)
        running.second.waitForFinished();
    // What the program ends with states no step: the steps under way are
    // given up with it, and one that lands keeps its case's local copy for
    // the next start to complete.
    LiveCopies& live = liveCopies();
    QMutexLocker lock(&live.mutex);
    for (ArchiveCopy* copy : qAsConst(live.copies))
        copy->discard();
}

QString ArchiveCopy::paintAnswering(const std::shared_ptr<ArchiveCopy>& copy, OpenFrames* frames, bool* abandoned)
{
    const OpenFrames::Scope frame(frames);
    QFuture<QString> painted = start(copy);
    bool givenUp = false;
    while (!givenUp && !kvWaitAnswering(nullptr, painted, PaintingWaitSliceMs, PaintingWaitTickMs, nullptr, &givenUp)) {
    }
    if (abandoned)
        *abandoned = givenUp;
    if (givenUp) {
        // The close goes on once the painting has stopped: nothing of it is
        // left to run past the application.
        copy->discard();
        painted.waitForFinished();
        return QString();
    }
    return painted.result();
}

QString ArchiveCopy::paintingPath(const QString& path, qint64 pid)
{
    return path + QStringLiteral(".%1-%2").arg(kvInstallationId()).arg(pid < 0 ? QCoreApplication::applicationPid() : pid)
        + PaintingEnding;
}

int ArchiveCopy::removeLeftovers(const QString& root)
{
    const QString ours = QLatin1Char('.') + kvInstallationId() + QLatin1Char('-');
    const QRegularExpression named(QStringLiteral("\\.pdf") + QRegularExpression::escape(ours)
        + QStringLiteral("(\\d+)") + QRegularExpression::escape(PaintingEnding) + QStringLiteral("$"));
    const qint64 thisRun = QCoreApplication::applicationPid();
    const auto same = [](const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
    int removed = 0;
    // Neither a link to a folder nor one to a file is followed.
    QDirIterator files(root, { QStringLiteral("*.pdf") + ours + QLatin1Char('*') + PaintingEnding },
        QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QRegularExpressionMatch name = named.match(files.fileName());
        const qint64 pid = name.hasMatch() ? name.captured(1).toLongLong() : 0;
        // Another run of this installation still going paints it.
        if (pid <= 0 || (pid != thisRun && processRuns(pid)))
            continue;
        // This run's copies make their paintings with this lock held.
        LiveCopies& live = liveCopies();
        QMutexLocker lock(&live.mutex);
        const QString here = same(path);
        const bool painting = pid == thisRun
            && std::any_of(live.copies.cbegin(), live.copies.cend(),
                [&](const ArchiveCopy* copy) { return !copy->mPart.isEmpty() && same(copy->mPart) == here; });
        if (!painting && kvRemoveOwnFile(path)) {
            ++removed;
            qDebug().noquote() << "printer : half-painted archive removed" << logExcerpt(path, MaxLoggedTextChars);
        }
    }
    return removed;
}
