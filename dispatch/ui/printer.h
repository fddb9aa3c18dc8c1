#pragma once

#include "dispatch/orderprint.h"

#include <QFont>
#include <QFuture>
#include <QImage>
#include <QMutex>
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
//
// A copy that states a step not done yet (a ship, a finish, a deadline's
// change) is held: holdForStep() before painting, and once painted the
// document stays under its painting name, no archive yet, until the step
// that it states is known. The road's work brackets that step with
// beginStep()/endStep(done): done renames it into the tree, not done
// removes it; a step that deletes the case's local copy keeps the document
// through stepRecord() before the copy goes, and discards what it did not
// keep. The window calls giveUp() once its road is over whatever its
// outcome: a step never begun is then not begun any more and its document
// goes; a step under way is left to say. The application's end removes
// every copy not kept yet.
class ArchiveCopy
{
public:
    // A copy is painted beside its archive's name, under a name that ends so
    // (paintingPath), and renamed once whole: such a file is no archive yet.
    static constexpr const char* PaintingEnding = ".part";
    // The name a copy of path is painted under in the process pid (-1: this
    // one): path, this installation's id and the process's, PaintingEnding.
    // It says whose painting a file is, in a folder other accounts and
    // workstations may share.
    static QString paintingPath(const QString& path, qint64 pid = -1);
    // What a copy draws into its data first, on the painting's thread; it
    // returns early once the flag given is set.
    using Completion = std::function<void(OrderPrintData&, const std::atomic<bool>&)>;
    ArchiveCopy(const printer& documents, const OrderPrintData& data, Completion complete = {});
    // A copy into path rather than the archive tree (an export, a validated
    // order's PDF, a mail's attachment): the document, with the patient's
    // name and the photo pages as asked, stands at path whole or not at all
    // (what path held is replaced once the new one is whole).
    ArchiveCopy(
        const OrderPrintData& data, const QString& path, bool sendName, bool withPhotos, Completion complete = {});
    ~ArchiveCopy();
    ArchiveCopy(const ArchiveCopy&) = delete;
    ArchiveCopy& operator=(const ArchiveCopy&) = delete;

    // Tests: called with the name a copy is about to be renamed to, once
    // that name was found free, before the rename.
    inline static std::function<void(const QString& name)> beforeRenameStandIn;
    // The archive's path, empty when nothing was written (cancelled included);
    // for a held copy its painting's path, the document whole there.
    QString paint();
    void cancel() { mCancelled = true; }
    uint idFiche() const { return mData.idFiche; }

    // Before painting: the document waits for its step (above).
    void holdForStep();
    // The step's work, any thread. false: the copy was given up (or never
    // painted) and the step must not begin.
    bool beginStep();
    // The archive's path once the step was done and the document renamed
    // into the tree; empty, the document removed, when it was not.
    QString endStep(bool done);
    // A held document kept now, its step done without a road: endStep(true).
    QString keep();
    // keep() for the step's work to call once its step is done and before
    // the local copy of the case goes: true once the document stands whole
    // in the tree. The copy must outlive the call.
    std::function<bool()> stepRecord();
    // The road is over: a copy whose step never began goes. Any thread.
    void giveUp();
    // The document removed whatever its state (its painting stopped); a kept
    // archive stays. Any thread.
    void discard();
    // Whether the document now stands in the tree under its archive's name.
    bool isKept() const;

    // Paints copy on the global pool, the future giving paint()'s answer.
    // Until it has ended the copy is among those under way: the application's
    // end cancels them and waits for them.
    static QFuture<QString> start(const std::shared_ptr<ArchiveCopy>& copy);
    // Cancels every copy under way and waits until none runs; removes every
    // held document not kept.
    static void cancelAllAndWait();
    // Paints copy on the pool and waits for it, the windows answering, a
    // frame of frames (may be null) open meanwhile; the archive's path, empty
    // when nothing was written. The program's close gives the wait up: the
    // painting is then cancelled and has ended when this returns, with
    // *abandoned set and nothing written. Window's thread.
    static QString paintAnswering(const std::shared_ptr<ArchiveCopy>& copy, OpenFrames* frames, bool* abandoned);
    // Removes the documents that this installation left under their painting
    // names below root while painting or holding them: those of its runs
    // that have ended (none of this run's copies, none of a run still going).
    // Only regular files of this account; no link followed, no other file
    // touched. Walks root: any thread but the window's. The count removed.
    static int removeLeftovers(const QString& root);

private:
    enum class State { Unpainted, Painting, Held, Kept, Discarded };
    // Makes the painting's file and its device; false when it cannot be written.
    bool makePart();
    void makeDevice();
    // Renames the painted document into the tree; mutex held.
    QString keepLocked();
    void discardLocked();

    OrderPrintData mData;
    Completion mComplete;
    const OrderPageParts mParts;
    QString mPath;
    QString mPart;
    // The painting's file as made, open until the copy goes: the painting
    // writes into it through this descriptor, never by its name again.
    int mPartFd = -1;
    const bool mInTree = true;
    const bool mSendName = true;
    const bool mWithPhotos = true;
    std::unique_ptr<QPrinter> mDevice;
    std::atomic<bool> mCancelled { false };
    mutable QMutex mMutex;
    State mState = State::Unpainted;
    bool mHold = false;
    bool mStepBegun = false;
};
