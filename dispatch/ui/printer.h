#pragma once

#include "dispatch/orderprint.h"

#include <QFont>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class OpenFrames;
class QPainter;
class QPrinter;

// What an order document draws with widgets (its order form and tooth chart)
// and reads of the application (its font, the maker's web address): gathered
// on the window's thread, so that the pages themselves can be painted on any.
struct OrderPageParts {
    QImage orderForm; // null when no order page is printed
    QImage toothChart; // null without a production tooth
    QFont font;
    QString makerWebAddress;
};

// Paints the order documents of a case (A4 at 300 dpi, full page) and writes the archive,
// export and mail copies. Its own QPrinter is native output except while one of the copies
// is being written. Each print answers whether the document was written.
class printer : public QObject
{
    Q_OBJECT

public:
    printer();
    ~printer() override;

    QPrinter* ownPrinter() const { return mPrinter; }
    QString archivePath() const { return mArchivePath; }

    // "PDF simple": the order and analysis pages.
    bool printCommande(QPrinter* device, const OrderPrintData& data, bool sendName);
    // "PDF détaillé": the same, then with withPhotos the photo pages.
    bool printCommandeAvecPhotos(QPrinter* device, const OrderPrintData& data, bool sendName, bool withPhotos);

    // The widget-drawn parts of data's document. Window's thread.
    static OrderPageParts pageParts(const OrderPrintData& data);
    // printCommandeAvecPhotos from parts gathered before: any thread, with a
    // device that thread alone uses. Once *stop is set (from any thread) the
    // painting ends at its next page or picture and answers false.
    static bool paintCommande(QPrinter* device, const OrderPrintData& data, const OrderPageParts& parts, bool sendName,
        bool withPhotos, const std::atomic<bool>* stop = nullptr);

public slots:
    void setOutputNativeFormat();
    void setOutputPdfFormat();

    void updateArchivePath();
    // One archive copy into the archive tree with the own printer; the path written, empty
    // when nothing was.
    QString Archive(const OrderPrintData& data);
    bool printArchiveForExport(QPrinter* device, const OrderPrintData& data, const QString& filePath, bool sendName);
    // The document's bytes into *pdf; false, *pdf emptied, when it could not be written.
    bool printArchiveForMail(
        QPrinter* device, const OrderPrintData& data, QByteArray* pdf, bool sendName, bool sendPhotos);

private:
    // One painting of a document's pages.
    struct PageRun {
        QPainter* painter;
        QPrinter* device;
        const OrderPrintData& data;
        const OrderPageParts& parts;
        bool sendName;
        const std::atomic<bool>* stop;
        bool stopped() const { return stop && stop->load(); }
    };
    static QImage orderFormPicture(const QByteArray& typeCommande);
    static QImage toothChartPicture(const OrderPrintData& data);
    // The page frame, the two addresses, dates, number, patient and footer.
    static void paintBasePage(const PageRun& run);
    // The order page (unless not required) and the analysis page; false once stopped.
    static bool paintBaseCommande(const PageRun& run);
    static bool paintPhotoPages(const PageRun& run);

    QString mArchivePath;
    QPrinter* mPrinter = nullptr;
};

// One archive copy of a case. Made on the window's thread, which draws the
// document's widget parts and chooses its name in the archive tree; paint()
// then runs once, on any thread, into a file of its own beside that name, and
// renames it once whole, so that no half document ever stands in the tree.
// cancel(), from any thread, ends the painting at its next page or picture;
// its file is removed and nothing is written then.
class ArchiveCopy
{
public:
    // A copy is painted under its archive's name with this ending, and renamed
    // once whole: such a file is no archive yet.
    static constexpr const char* PaintingEnding = ".part";
    // What a copy draws into its data first, on the painting's thread; it
    // returns early once the flag given is set.
    using Completion = std::function<void(OrderPrintData&, const std::atomic<bool>&)>;
    ArchiveCopy(const printer& documents, const OrderPrintData& data, Completion complete = {});
    ~ArchiveCopy();
    ArchiveCopy(const ArchiveCopy&) = delete;
    ArchiveCopy& operator=(const ArchiveCopy&) = delete;

    // The archive's path, empty when nothing was written (cancelled included).
    QString paint();
    void cancel() { mCancelled = true; }
    uint idFiche() const { return mData.idFiche; }

    // Paints copy on the global pool, the future giving paint()'s answer.
    // Until it has ended the copy is among those under way: the application's
    // end cancels them and waits for them.
    static QFuture<QString> start(const std::shared_ptr<ArchiveCopy>& copy);
    // Cancels every copy under way and waits until none runs.
    static void cancelAllAndWait();
    // Paints copy on the pool and waits for it, the windows answering, a
    // frame of frames (may be null) open meanwhile; the archive's path, empty
    // when nothing was written. The program's close gives the wait up: the
    // painting is then cancelled and has ended when this returns, with
    // *abandoned set and nothing written. Window's thread.
    static QString paintAnswering(const std::shared_ptr<ArchiveCopy>& copy, OpenFrames* frames, bool* abandoned);

private:
    OrderPrintData mData;
    Completion mComplete;
    const OrderPageParts mParts;
    QString mPath;
    std::unique_ptr<QPrinter> mDevice;
    std::atomic<bool> mCancelled { false };
};
