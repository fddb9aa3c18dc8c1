#pragma once

#include "dispatch/orderprint.h"

#include <QObject>
#include <QString>

class QPainter;
class QPrinter;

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

public slots:
    void setOutputNativeFormat();
    void setOutputPdfFormat();
    // The page frame, the two addresses, dates, number, patient and footer.
    void printBasePage(QPainter* painter, QPrinter* device, const OrderPrintData& data, bool sendName);
    // The order page (unless not required) and the analysis page.
    void printBaseCommande(QPainter* painter, QPrinter* device, const OrderPrintData& data, bool sendName);

    void updateArchivePath();
    // One archive copy into the archive tree with the own printer; the path written, empty
    // when nothing was.
    QString Archive(const OrderPrintData& data);
    bool printArchiveForExport(QPrinter* device, const OrderPrintData& data, const QString& filePath, bool sendName);
    // The document's bytes into *pdf; false, *pdf emptied, when it could not be written.
    bool printArchiveForMail(
        QPrinter* device, const OrderPrintData& data, QByteArray* pdf, bool sendName, bool sendPhotos);

private slots:
    QString printArchive(QPrinter* device, const OrderPrintData& data);

private:
    QImage orderFormPicture(const QByteArray& typeCommande) const;
    QImage toothChartPicture(const OrderPrintData& data) const;
    void printPhotoPages(QPainter* painter, QPrinter* device, const OrderPrintData& data, bool sendName);

    QString mArchivePath;
    QPrinter* mPrinter = nullptr;
};
