// Qt's own dialogs that the seams open (the file dialogs, the print dialog and
// the text box): their labels stand out from their background whatever the
// style sheet of the window that asks for them, and the program can close
// them: each is a window of its own, never the desktop's, counted as a frame
// of the asking window while it runs, and a close ends it as a cancel.
#include "widgets/darkstyle.h"
#include "widgets/dialogseams.h"
#include "widgets/openframes.h"

#include <QApplication>
#include <QFileDialog>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

namespace
{

// Relative luminance of an sRGB colour.
double luminance(QRgb colour)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// Contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How a label is drawn: its background is the colour most of its pixels
// have, its text the colour that differs most from that.
double drawnContrast(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

using Opener = std::function<void(QWidget* parent, const QString& dir)>;

Opener opener(const QString& kind)
{
    if (kind == QLatin1String("open"))
        return [](QWidget* parent, const QString& dir) {
            DialogSeams::getOpenFileName(parent, QStringLiteral("Ouvrir"), dir, QStringLiteral("Images (*.png)"));
        };
    if (kind == QLatin1String("open many"))
        return [](QWidget* parent, const QString& dir) {
            DialogSeams::getOpenFileNames(parent, QString(), dir, QStringLiteral("Fichiers (*.file-user-NORVA)"));
        };
    if (kind == QLatin1String("save"))
        return [](QWidget* parent, const QString& dir) {
            DialogSeams::getSaveFileName(parent, QStringLiteral("Export PDF"), dir + QStringLiteral("/Durand Léa"),
                QStringLiteral("Fichier PDF (*.pdf)"));
        };
    if (kind == QLatin1String("folder"))
        return [](QWidget* parent, const QString& dir) {
            DialogSeams::getExistingDirectory(parent, QStringLiteral("Sélection :"), dir);
        };
    if (kind == QLatin1String("print"))
        return [](QWidget* parent, const QString&) {
            QPrinter printer;
            DialogSeams::execPrintDialog(&printer, parent);
        };
    return [](QWidget* parent, const QString&) {
        DialogSeams::getText(parent, QStringLiteral("Nom du patient"), QStringLiteral("Entrez le nom du patient"));
    };
}

} // namespace

class TestSeamDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without glyphs no label would show any contrast and prove nothing.
        QLabel label(QStringLiteral("Nom de fichier"));
        label.setStyleSheet(QStringLiteral("QLabel {background: white; color: black;}"));
        label.resize(200, 30);
        QVERIFY(drawnContrast(label.grab().toImage(), label.rect()) > 4.5);
    }

    void labelsStandOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<QString>("parentStyle");
        const QStringList kinds { "open", "open many", "save", "folder", "print", "text" };
        // The program's windows: dark panels; the case editor's white labels
        // on a light field; and a style whose text is the colour of its panels.
        const QList<QPair<QString, QString>> styles {
            { QStringLiteral("dark dialog"), darkDialogStyle() + darkButtonStyle() },
            { QStringLiteral("white labels, white fields"),
                QStringLiteral("QWidget#window {background: rgb(72,72,72);} QLabel, QRadioButton {color: white;} "
                               "QLineEdit, QComboBox, QToolButton, QPushButton {background: white; color: black;}") },
            { QStringLiteral("grey on grey"),
                QStringLiteral("QWidget {background: rgb(72,72,72); color: rgb(80,80,80);}") },
        };
        for (const QString& kind : kinds) {
            QTest::addRow("%s, no parent", qPrintable(kind)) << kind << false << QString();
            for (const auto& style : styles)
                QTest::addRow("%s, %s", qPrintable(kind), qPrintable(style.first)) << kind << true << style.second;
        }
    }

    // Each label of the dialog (for a file dialog: the folder, the file name,
    // the file type) reads against its background at a contrast of at least 4.5.
    void labelsStandOut()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withParent);
        QFETCH(QString, parentStyle);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.setStyleSheet(parentStyle);
        window.resize(800, 600);
        if (withParent)
            window.show();

        QStringList checked;
        QStringList faint;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            const QImage image = dialog->grab().toImage();
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                const QRect rect(label->mapTo(dialog, QPoint(0, 0)), label->size());
                const double ratio = drawnContrast(image, rect);
                checked << label->text();
                if (ratio < 4.5)
                    faint << QStringLiteral("%1 (%2)").arg(label->text()).arg(ratio, 0, 'f', 2);
            }
            dialog->reject();
        });
        opener(kind)(withParent ? &window : nullptr, dir.path());
        QVERIFY(seen);
        QVERIFY2(!checked.isEmpty(), qPrintable(kind));
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
    }

    void closedByTheProgram_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("options");
        for (const char* kind : { "open", "open many", "save", "folder", "print", "text" })
            QTest::addRow("%s", kind) << QString::fromLatin1(kind) << 0;
        // Options asked by the caller are kept beside the program's own.
        QTest::newRow("folder, links not resolved") << "folder" << int(QFileDialog::DontResolveSymlinks);
    }

    // Under a desktop that offers its own file dialogs, the seams still run
    // Qt's: the program sees it as the active modal window and closes it.
    void closedByTheProgram()
    {
        QFETCH(QString, kind);
        QFETCH(int, options);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QWidget window;
        window.show();
        bool seen = false;
        bool ownDialog = true;
        int framesWhileOpen = -1;
        int anywhereWhileOpen = -1;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                ownDialog = files->testOption(QFileDialog::DontUseNativeDialog);
                if (options)
                    QVERIFY(files->testOption(QFileDialog::Option(options)));
            }
            framesWhileOpen = OpenFrames::of(&window).count();
            anywhereWhileOpen = OpenFrames::openAnywhere();
            dialog->close();
        });
        QString chosen = QStringLiteral("not asked");
        if (kind == QLatin1String("folder"))
            chosen = DialogSeams::getExistingDirectory(
                &window, QString(), dir.path(), QFileDialog::ShowDirsOnly | QFileDialog::Option(options));
        else if (kind == QLatin1String("save"))
            chosen = DialogSeams::getSaveFileName(&window, QString(), dir.filePath(QStringLiteral("a.pdf")));
        else if (kind == QLatin1String("open many"))
            chosen = DialogSeams::getOpenFileNames(&window, QString(), dir.path()).join(QLatin1Char('|'));
        else if (kind == QLatin1String("open"))
            chosen = DialogSeams::getOpenFileName(&window, QString(), dir.path());
        else if (kind == QLatin1String("text"))
            chosen = DialogSeams::getText(&window, QStringLiteral("Nom"), QStringLiteral("Nom"), QStringLiteral("Dur"));
        else {
            QPrinter printer;
            chosen = DialogSeams::execPrintDialog(&printer, &window) ? QStringLiteral("printed") : QString();
        }
        QVERIFY(seen);
        QVERIFY(ownDialog);
        QCOMPARE(chosen, QString());
        QCOMPARE(framesWhileOpen, 1);
        QCOMPARE(anywhereWhileOpen, 1);
        QCOMPARE(OpenFrames::of(&window).count(), 0);
    }
};

QTEST_MAIN(TestSeamDialogs)
#include "tst_seamdialogs.moc"
