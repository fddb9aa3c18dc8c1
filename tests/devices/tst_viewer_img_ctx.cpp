#include "core/logtext.h"
#include "devices/mobileappserver.h"
#include "devices/mobilephotos.h"
#include "devices/ui/viewer_img_ctx.h"
#include "resources/resources.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"
#include "widgets/dialogseams.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A set folder under MobileDataDir holding the given views as JPEG files.
void makeSet(const QString& name, const QStringList& views)
{
    QDir().mkpath(MobileDataDir() + name);
    const QColor colours[] = { Qt::red, Qt::green, Qt::blue, Qt::yellow };
    int i = 0;
    for (const QString& view : views) {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(colours[i++ % 4]);
        QVERIFY(image.save(MobileDataDir() + name + QLatin1Char('/') + view + QStringLiteral(".jpg"), "JPG"));
    }
}

QListWidget* listOf(viewer_img_ctx& picker)
{
    return picker.findChild<QListWidget*>(QStringLiteral("listAppliData"));
}

QPushButton* addButton(viewer_img_ctx& picker)
{
    return picker.findChild<QPushButton*>(QStringLiteral("pbAdd"));
}

QPushButton* deleteButton(viewer_img_ctx& picker)
{
    return picker.findChild<QPushButton*>(QStringLiteral("pbDelete"));
}

void clickRow(QListWidget* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Every file below folder (links too, as links) with its bytes, by relative path.
QMap<QString, QByteArray> contentOf(const QString& folder)
{
    QMap<QString, QByteArray> content;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QByteArray bytes;
        if (it.fileInfo().isSymLink()) {
            bytes = "link to " + it.fileInfo().symLinkTarget().toUtf8();
        } else if (it.fileInfo().isFile()) {
            QFile file(it.filePath());
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        content.insert(QDir(folder).relativeFilePath(it.filePath()), bytes);
    }
    return content;
}

// An entry that is gone from its folder, links included (QFileInfo::exists
// follows links: a dangling one "does not exist").
bool entryGone(const QString& path)
{
    const QFileInfo entry(path);
    return !entry.exists() && !entry.isSymLink();
}

// Puts into folder a chain of folders whose path is longer than the system
// takes in one call: the folder cannot be removed by its path, whoever runs.
bool makeUndeletable(const QString& folder)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    const QByteArray part(200, 'd');
    for (int depth = 0; fd >= 0 && depth < 25; ++depth) {
        const int next
            = mkdirat(fd, part.constData(), 0700) == 0 ? openat(fd, part.constData(), O_RDONLY | O_DIRECTORY) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

const QStringList AllViews { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" };
const QString SetA = QStringLiteral("Phone 09.30-14.12.2026");
const QString SetB = QStringLiteral("Phone 10.05-14.12.2026");

} // namespace

// The picker of the mobile app's photo sets: the list, the photos of a set,
// the confirmation, and the set's removal only after the editor has it.
class tst_ViewerImgCtx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestHome::setUp();
        kvInitResources();
    }
    void init() { QDir(MobileDataDir()).removeRecursively(); }

    void listsSetFolders();
    void noFolderGivesTheMessageRow();
    void partialSetSendsEmptyEntries();
    void cancelKeepsTheFolder();
    void okEmitsThenDeletes();
    void aSetTheReceiverKeepsStays();
    void keyboardSelectionAttachesThatSet();
    void setWithoutPhotoCannotBeAttached();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deletingTheLastSetLeavesTheMessageRow();
    void linksAreNotListed_data();
    void linksAreNotListed();
    void setsBeingWrittenAreNotListed_data();
    void setsBeingWrittenAreNotListed();
    void deleteSetRemovesOnlyTheLibraryEntry_data();
    void deleteSetRemovesOnlyTheLibraryEntry();
    void aPhotoLinkedOutsideIsNotRead();
    void aSetBecomingALinkLeavesItsTarget_data();
    void aSetBecomingALinkLeavesItsTarget();
    void undeletedSetLoggedOnOneLine_data();
    void undeletedSetLoggedOnOneLine();

private:
    // Outside the library: a folder holding a whole set of photos and a
    // loose picture, which no road of the library may touch.
    QScopedPointer<QTemporaryDir> outside;
    QMap<QString, QByteArray> outsideBefore;
    QString outsideFolder() const { return outside->filePath(QStringLiteral("photos")); }
    QString outsideFile() const { return outside->filePath(QStringLiteral("loose.jpg")); }
    void makeOutside();
    // A link named name in the library to target ("folder", "file" or "nothing").
    void linkInLibrary(const QString& name, const QString& target);
};

void tst_ViewerImgCtx::makeOutside()
{
    outside.reset(new QTemporaryDir);
    QVERIFY(outside->isValid());
    QVERIFY(QDir().mkpath(outsideFolder()));
    for (const QString& view : AllViews) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QVERIFY(image.save(outsideFolder() + QLatin1Char('/') + view + QStringLiteral(".jpg"), "JPG"));
    }
    QImage loose(40, 30, QImage::Format_RGB32);
    loose.fill(Qt::cyan);
    QVERIFY(loose.save(outsideFile(), "JPG"));
    outsideBefore = contentOf(outside->path());
    QCOMPARE(outsideBefore.size(), AllViews.size() + 2);
}

void tst_ViewerImgCtx::linkInLibrary(const QString& name, const QString& target)
{
    QVERIFY(QDir().mkpath(MobileDataDir()));
    const QString to = target == QLatin1String("folder") ? outsideFolder()
        : target == QLatin1String("file")                ? outsideFile()
                                                         : outside->filePath(QStringLiteral("gone"));
    QVERIFY(QFile::link(to, MobileDataDir() + name));
}

// A link in the library is none of its sets, wherever it points.
void tst_ViewerImgCtx::linksAreNotListed_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("a link to a folder") << "folder";
    QTest::newRow("a link to a file") << "file";
    QTest::newRow("a dangling link") << "nothing";
}

void tst_ViewerImgCtx::linksAreNotListed()
{
    QFETCH(QString, target);
    makeOutside();
    makeSet(SetB, { "VISAGE" });
    linkInLibrary(SetA, target);
    QCOMPARE(MobilePhotos::listSets(MobileDataDir()), QStringList({ SetB }));
    viewer_img_ctx picker;
    QCOMPARE(listOf(picker)->count(), 1);
    QCOMPARE(listOf(picker)->item(0)->text(), SetB);
    QCOMPARE(contentOf(outside->path()), outsideBefore);
}

// A set the store is still writing, or left unfinished when it was killed,
// or any entry whose name begins like the store's, is none of the library's
// sets; a set whose client's name begins with another period is one.
void tst_ViewerImgCtx::setsBeingWrittenAreNotListed_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("listed");
    QTest::newRow("a set being written") << ".kv-storing-Ab12Cd" << false;
    QTest::newRow("a client's name that begins with a period") << ".Phone 10.05-14.12.2026" << true;
    // The store's prefix is the program's own, whatever follows it.
    QTest::newRow("a name beginning like the store's") << ".kv-storing-Ab12Cd 10.05-14.12.2026" << false;
    QTest::newRow("the store's prefix and a longer name") << ".kv-storing-something" << false;
}

void tst_ViewerImgCtx::setsBeingWrittenAreNotListed()
{
    QFETCH(QString, entry);
    QFETCH(bool, listed);
    makeSet(SetB, { "VISAGE" });
    makeSet(entry, { "VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2" });
    const QStringList expected = listed ? QStringList { entry, SetB } : QStringList { SetB };
    QCOMPARE(MobilePhotos::listSets(MobileDataDir()), expected);
    viewer_img_ctx picker;
    QCOMPARE(listOf(picker)->count(), expected.size());
    QCOMPARE(listOf(picker)->item(0)->text(), expected.first());
}

// Whatever an entry of the library is, removing it removes that entry: a link
// goes as a link, a set's own links as links, and what they point to stays.
void tst_ViewerImgCtx::deleteSetRemovesOnlyTheLibraryEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("a link to a folder") << "folder";
    QTest::newRow("a link to a file") << "file";
    QTest::newRow("a dangling link") << "nothing";
    QTest::newRow("a set holding a link to a folder") << "set with folder";
    QTest::newRow("a set holding a link to a file") << "set with file";
}

void tst_ViewerImgCtx::deleteSetRemovesOnlyTheLibraryEntry()
{
    QFETCH(QString, entry);
    makeOutside();
    makeSet(SetB, { "VISAGE" });
    if (entry.startsWith(QLatin1String("set with "))) {
        makeSet(SetA, { "GROSPLAN" });
        const bool folder = entry.endsWith(QLatin1String("folder"));
        QVERIFY(QFile::link(folder ? outsideFolder() : outsideFile(),
            MobileDataDir() + SetA + (folder ? QStringLiteral("/more") : QStringLiteral("/VISAGE.jpg"))));
    } else {
        linkInLibrary(SetA, entry);
    }
    QVERIFY(MobilePhotos::deleteSet(MobileDataDir() + SetA));
    QVERIFY(entryGone(MobileDataDir() + SetA));
    QCOMPARE(contentOf(outside->path()), outsideBefore);
    QCOMPARE(contentOf(MobileDataDir() + SetB).keys(), QStringList({ "VISAGE.jpg" }));
}

// A set's photo is a file of the set: one that links elsewhere is not read.
void tst_ViewerImgCtx::aPhotoLinkedOutsideIsNotRead()
{
    makeOutside();
    makeSet(SetA, { "GROSPLAN" });
    QVERIFY(QFile::link(outsideFile(), MobileDataDir() + SetA + QStringLiteral("/VISAGE.jpg")));
    const MobilePhotos::PhotoSet set = MobilePhotos::loadSet(MobileDataDir() + SetA);
    QVERIFY(set.jpeg.at(0).isEmpty());
    QVERIFY(set.images.at(0).isNull());
    QVERIFY(!set.jpeg.at(1).isEmpty());
    // A set folder that is a link has no photo of the library.
    linkInLibrary(SetB, QStringLiteral("folder"));
    QVERIFY(!MobilePhotos::loadSet(MobileDataDir() + SetB).hasPhoto());
    QCOMPARE(contentOf(outside->path()), outsideBefore);
}

// A listed set replaced by a link while the picker is open: deleting or
// attaching it removes at most the link, never what it points to.
void tst_ViewerImgCtx::aSetBecomingALinkLeavesItsTarget_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("target");
    // What became of the row's entry: the link removed, or left (nothing done).
    QTest::addColumn<bool>("linkRemoved");
    QTest::addColumn<int>("sent");
    for (const char* target : { "folder", "file" }) {
        const QByteArray to(target);
        QTest::newRow(("deleted, link to a " + to).constData()) << "delete" << target << true << 0;
        QTest::newRow(("attached, link to a " + to).constData()) << "attach" << target << false << 0;
        QTest::newRow(("attached once loaded, link to a " + to).constData()) << "attach loaded" << target << true << 1;
    }
}

void tst_ViewerImgCtx::aSetBecomingALinkLeavesItsTarget()
{
    QFETCH(QString, road);
    QFETCH(QString, target);
    QFETCH(bool, linkRemoved);
    QFETCH(int, sent);
    makeOutside();
    makeSet(SetA, { "GROSPLAN" });
    makeSet(SetB, { "VISAGE" });
    viewer_img_ctx picker;
    picker.show();
    QListWidget* list = listOf(picker);
    QCOMPARE(list->item(0)->text(), SetA);
    QSignalSpy images(&picker, &viewer_img_ctx::sendImages);
    if (road == QLatin1String("attach loaded"))
        picker.loadContextImage(list->item(0));
    QVERIFY(QDir(MobileDataDir() + SetA).removeRecursively());
    linkInLibrary(SetA, target);

    DialogAnswers answers;
    if (road == QLatin1String("delete")) {
        clickRow(list, 0);
        answers.queueBox(QStringLiteral("Supprimer"));
        QTest::mouseClick(deleteButton(picker), Qt::LeftButton);
        QCOMPARE(answers.boxes.size(), 1);
    } else {
        answers.queueBox(QStringLiteral("Ok"));
        emit list->itemDoubleClicked(list->item(0));
    }
    QCOMPARE(contentOf(outside->path()), outsideBefore);
    QCOMPARE(entryGone(MobileDataDir() + SetA), linkRemoved);
    QCOMPARE(images.size(), sent);
    // What was sent are the photos the set held in the library.
    if (sent > 0) {
        const QList<QByteArray> photos = images.first().at(0).value<QList<QByteArray>>();
        QVERIFY(photos.at(0).isEmpty());
        QCOMPARE(QImage::fromData(photos.at(1)).size(), QSize(80, 60));
    }
    QCOMPARE(contentOf(MobileDataDir() + SetB).keys(), QStringList({ "VISAGE.jpg" }));
}

void tst_ViewerImgCtx::listsSetFolders()
{
    makeSet(SetA, AllViews);
    makeSet(SetB, { "VISAGE" });
    QDir().mkpath(MobileDataDir() + QStringLiteral("abc"));
    viewer_img_ctx picker;
    QListWidget* list = listOf(picker);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), SetA);
    QCOMPARE(list->item(1)->text(), SetB);
    QCOMPARE(list->item(1)->background().color(), QColor(200, 200, 200));
    QVERIFY(list->item(0)->background().style() == Qt::NoBrush);
    QVERIFY(list->isEnabled());
    QVERIFY(!addButton(picker)->isEnabled());
    QCOMPARE(picker.windowTitle(), QStringLiteral("Application photo"));

    // A loaded set, for a look by eye.
    picker.show();
    picker.loadContextImage(list->item(0));
    QVERIFY(addButton(picker)->isEnabled());
    QVERIFY(!picker.findChild<QLabel*>(QStringLiteral("imgVisage"))->pixmap(Qt::ReturnByValue).isNull());
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        picker.grab().save(dir + QStringLiteral("/mobile_photo_picker.png"));
}

void tst_ViewerImgCtx::noFolderGivesTheMessageRow()
{
    viewer_img_ctx picker;
    QListWidget* list = listOf(picker);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(),
        QStringLiteral("Aucune photo patient provenant de l'application mobile n'est disponible."));
    QVERIFY(!list->isEnabled());
    QVERIFY(picker.findChild<QWidget*>(QStringLiteral("widget"))->isHidden());
    // Nothing happens on the message row.
    DialogAnswers answers;
    picker.selectContextImage(list->item(0));
    QVERIFY(answers.boxes.isEmpty());
}

void tst_ViewerImgCtx::partialSetSendsEmptyEntries()
{
    makeSet(SetA, { "VISAGE", "ECARTEUR2" });
    viewer_img_ctx picker;
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    DialogAnswers answers;
    answers.queueBox(QStringLiteral("Ok"));
    picker.selectContextImage(listOf(picker)->item(0));
    QCOMPARE(sent.size(), 1);
    const QList<QByteArray> images = sent.first().at(0).value<QList<QByteArray>>();
    QCOMPARE(images.size(), 4);
    QVERIFY(!QImage::fromData(images.at(0)).isNull());
    QVERIFY(images.at(1).isEmpty());
    QVERIFY(images.at(2).isEmpty());
    QCOMPARE(QImage::fromData(images.at(3)).size(), QSize(80, 60));
    QCOMPARE(picker.result(), int(QDialog::Accepted));
}

void tst_ViewerImgCtx::cancelKeepsTheFolder()
{
    makeSet(SetA, AllViews);
    viewer_img_ctx picker;
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    DialogAnswers answers;
    answers.queueBox(QStringLiteral("Annuler"));
    emit listOf(picker)->itemDoubleClicked(listOf(picker)->item(0));
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().title, QStringLiteral("Validation"));
    QStringList buttons = answers.boxes.first().buttons;
    buttons.sort();
    QCOMPARE(buttons, QStringList({ "Annuler", "Ok" }));
    QCOMPARE(sent.size(), 0);
    QVERIFY(QDir(MobileDataDir() + SetA).exists());
    QVERIFY(picker.result() != QDialog::Accepted);
    // Closing the box without a choice counts as "Annuler" too.
    picker.selectContextImage(listOf(picker)->item(0));
    QCOMPARE(sent.size(), 0);
    QVERIFY(QDir(MobileDataDir() + SetA).exists());
}

void tst_ViewerImgCtx::okEmitsThenDeletes()
{
    makeSet(SetA, AllViews);
    viewer_img_ctx picker;
    bool folderThereWhenSent = false;
    connect(&picker, &viewer_img_ctx::sendImages, this,
        [&] { folderThereWhenSent = QDir(MobileDataDir() + SetA).exists(); });
    DialogAnswers answers;
    answers.queueBox(QStringLiteral("Ok"));
    emit listOf(picker)->itemDoubleClicked(listOf(picker)->item(0));
    QVERIFY(folderThereWhenSent);
    QVERIFY(!QDir(MobileDataDir() + SetA).exists());
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    // The next picker no longer lists it.
    viewer_img_ctx next;
    QCOMPARE(listOf(next)->count(), 1);
    QVERIFY(!listOf(next)->isEnabled());
}

// The receiver could not take the set: it stays in the library and the
// picker stays open for another choice.
void tst_ViewerImgCtx::aSetTheReceiverKeepsStays()
{
    makeSet(SetA, AllViews);
    viewer_img_ctx picker;
    picker.show();
    connect(&picker, &viewer_img_ctx::sendImages, this, [&] { picker.keepSet(); });
    DialogAnswers answers;
    answers.queueBox(QStringLiteral("Ok"));
    emit listOf(picker)->itemDoubleClicked(listOf(picker)->item(0));
    QCOMPARE(answers.boxes.size(), 1);
    QVERIFY(QDir(MobileDataDir() + SetA).exists());
    QVERIFY(picker.isVisible());
    QVERIFY(picker.result() != QDialog::Accepted);
    QCOMPARE(listOf(picker)->count(), 1);
}

void tst_ViewerImgCtx::keyboardSelectionAttachesThatSet()
{
    makeSet(SetA, { "VISAGE" });
    makeSet(SetB, { "GROSPLAN" });
    viewer_img_ctx picker;
    picker.show();
    QListWidget* list = listOf(picker);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QVERIFY(addButton(picker)->isEnabled());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->selectedItems().first()->text(), SetB);

    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    DialogAnswers answers;
    answers.queueBox(QStringLiteral("Ok"));
    QTest::mouseClick(addButton(picker), Qt::LeftButton);
    QCOMPARE(sent.size(), 1);
    const QList<QByteArray> images = sent.first().at(0).value<QList<QByteArray>>();
    QVERIFY(images.at(0).isEmpty());
    QVERIFY(!images.at(1).isEmpty());
    QVERIFY(QDir(MobileDataDir() + SetA).exists());
    QVERIFY(!QDir(MobileDataDir() + SetB).exists());
}

void tst_ViewerImgCtx::setWithoutPhotoCannotBeAttached()
{
    makeSet(SetA, {});
    QFile broken(MobileDataDir() + SetA + QStringLiteral("/VISAGE.jpg"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    viewer_img_ctx picker;
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    picker.loadContextImage(listOf(picker)->item(0));
    QVERIFY(!addButton(picker)->isEnabled());
    DialogAnswers answers;
    answers.queueBox(QStringLiteral("Ok"));
    emit listOf(picker)->itemDoubleClicked(listOf(picker)->item(0));
    QVERIFY(answers.boxes.isEmpty());
    QCOMPARE(sent.size(), 0);
    QVERIFY(QDir(MobileDataDir() + SetA).exists());
}

// A set can be deleted without being attached, once the user has confirmed;
// also a set none of whose photos can be read, which nothing could attach.
void tst_ViewerImgCtx::deleteAsksFirst_data()
{
    QTest::addColumn<QStringList>("views");
    // The button clicked in the confirmation; empty: closed without a choice.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("confirmed") << AllViews << "Supprimer" << true;
    QTest::newRow("cancelled") << AllViews << "Annuler" << false;
    QTest::newRow("closed without a choice") << AllViews << "" << false;
    QTest::newRow("no readable photo, confirmed") << QStringList() << "Supprimer" << true;
    // An entry of the library that is a file is listed like a set.
    QTest::newRow("a file, confirmed") << QStringList { "file" } << "Supprimer" << true;
}

void tst_ViewerImgCtx::deleteAsksFirst()
{
    QFETCH(QStringList, views);
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    if (views == QStringList { "file" }) {
        QDir().mkpath(MobileDataDir());
        QFile file(MobileDataDir() + SetA);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a set");
    } else {
        makeSet(SetA, views);
    }
    if (views.isEmpty()) {
        QFile broken(MobileDataDir() + SetA + QStringLiteral("/VISAGE.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    makeSet(SetB, { "VISAGE" });
    viewer_img_ctx picker;
    picker.show();
    QSignalSpy sent(&picker, &viewer_img_ctx::sendImages);
    QListWidget* list = listOf(picker);
    QVERIFY(deleteButton(picker));
    QVERIFY(!deleteButton(picker)->isEnabled());
    clickRow(list, 0);
    QVERIFY(deleteButton(picker)->isEnabled());

    DialogAnswers answers;
    if (!answer.isEmpty())
        answers.queueBox(answer);
    QTest::mouseClick(deleteButton(picker), Qt::LeftButton);
    QCOMPARE(answers.boxes.size(), 1);
    QCOMPARE(answers.boxes.first().title, QStringLiteral("Supprimer"));
    QVERIFY(answers.boxes.first().text.contains(SetA));
    QStringList buttons = answers.boxes.first().buttons;
    buttons.sort();
    QCOMPARE(buttons, QStringList({ "Annuler", "Supprimer" }));
    QCOMPARE(QFileInfo::exists(MobileDataDir() + SetA), !deleted);
    QVERIFY(QDir(MobileDataDir() + SetB).exists());
    // Nothing is attached, and the picker stays open for another choice.
    QCOMPARE(sent.size(), 0);
    QVERIFY(picker.isVisible());
    QVERIFY(picker.result() != QDialog::Accepted);
    QCOMPARE(list->count(), deleted ? 1 : 2);
    QCOMPARE(list->item(0)->text(), deleted ? SetB : SetA);
    if (!deleted)
        return;
    // The photos of the deleted set are no longer shown nor attachable.
    QVERIFY(!addButton(picker)->isEnabled());
    QVERIFY(picker.findChild<QLabel*>(QStringLiteral("imgVisage"))->pixmap(Qt::ReturnByValue).isNull());
    // The set left is picked as before.
    answers.queueBox(QStringLiteral("Ok"));
    emit list->itemDoubleClicked(list->item(0));
    QCOMPARE(sent.size(), 1);
    QVERIFY(!QDir(MobileDataDir() + SetB).exists());
}

void tst_ViewerImgCtx::deletingTheLastSetLeavesTheMessageRow()
{
    makeSet(SetA, AllViews);
    viewer_img_ctx picker;
    picker.show();
    QListWidget* list = listOf(picker);
    clickRow(list, 0);
    DialogAnswers answers;
    answers.queueBox(QStringLiteral("Supprimer"));
    QTest::mouseClick(deleteButton(picker), Qt::LeftButton);
    QVERIFY(!QDir(MobileDataDir() + SetA).exists());
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(),
        QStringLiteral("Aucune photo patient provenant de l'application mobile n'est disponible."));
    QVERIFY(!list->isEnabled());
    QVERIFY(!deleteButton(picker)->isEnabled());
    QVERIFY(!addButton(picker)->isEnabled());
}

// A set's name is the phone's text: a set that could not be removed is
// logged by its name on one line, whatever the name holds.
void tst_ViewerImgCtx::undeletedSetLoggedOnOneLine_data()
{
    QTest::addColumn<bool>("attach"); // else deleted without attaching
    QTest::addColumn<QString>("breaker");
    const QList<QPair<QString, QString>> breakers { { "line feed", "\n" }, { "line separator", QString(QChar(0x2028)) },
        { "paragraph separator", QString(QChar(0x2029)) }, { "right-to-left override", QString(QChar(0x202e)) } };
    for (const auto& breaker : breakers) {
        QTest::newRow(qPrintable(QStringLiteral("attached, ") + breaker.first)) << true << breaker.second;
        QTest::newRow(qPrintable(QStringLiteral("deleted, ") + breaker.first)) << false << breaker.second;
    }
}

void tst_ViewerImgCtx::undeletedSetLoggedOnOneLine()
{
    QFETCH(bool, attach);
    QFETCH(QString, breaker);
    const QString set
        = QStringLiteral("Phone") + breaker + QStringLiteral("2026-01-01T00:00:00Z - FORGED 09.30-14.12.2026");
    makeSet(set, AllViews);
    QVERIFY(makeUndeletable(MobileDataDir() + set));
    struct RemoveAfter {
        QString path;
        ~RemoveAfter() { QProcess::execute(QStringLiteral("rm"), { QStringLiteral("-rf"), path }); }
    } const removeAfter { MobileDataDir() + set };
    viewer_img_ctx picker;
    picker.show();
    QCOMPARE(listOf(picker)->count(), 1);
    LogCapture log;
    DialogAnswers answers;
    if (attach) {
        answers.queueBox(QStringLiteral("Ok"));
        emit listOf(picker)->itemDoubleClicked(listOf(picker)->item(0));
    } else {
        clickRow(listOf(picker), 0);
        answers.queueBox(QStringLiteral("Supprimer"));
        answers.queueBox(QStringLiteral("OK"));
        QTest::mouseClick(deleteButton(picker), Qt::LeftButton);
    }
    QVERIFY(QFileInfo::exists(MobileDataDir() + set));
    int carrying = 0;
    for (const QString& message : log.messages()) {
        QVERIFY2(LogText::firstToEscape(message) < 0, qPrintable(logExcerpt(message, 600)));
        carrying += message.contains(QLatin1String("not wholly deleted")) && message.contains(QLatin1String("FORGED"));
    }
    QCOMPARE(carrying, 1);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tst_ViewerImgCtx test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewer_img_ctx.moc"
