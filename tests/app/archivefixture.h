#pragma once

// The archive folder of a laboratory's real main window and the steps that
// write into it: its documents, a case opened in its editor, and the refresh
// button's refresh run to its end.

#include "cloud/ui/rejectiondialog.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/ui/fiche.h"
#include "store/cloudroad.h"
#include "tests/app/casesfixture.h"
#include "tests/support/dialogpoller.h"
#include "widgets/dialogseams.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace ArchiveFixture
{

// The files under folder whose names end with ending.
inline QStringList filesEndingWith(const QString& folder, const QString& ending)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(ending))
            found << path;
    }
    return found;
}

// count whole documents under folder, and no painting's file left.
inline void verifyArchives(const QString& folder, int count)
{
    QCOMPARE(filesEndingWith(folder, QStringLiteral(".part")), QStringList());
    const QStringList documents = filesEndingWith(folder, QStringLiteral(".pdf"));
    QCOMPARE(documents.size(), count);
    for (const QString& path : documents) {
        QFile document(path);
        QVERIFY(document.open(QIODevice::ReadOnly));
        const QByteArray bytes = document.readAll();
        QVERIFY2(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF"), qPrintable(path));
    }
}

// Case id opened from its button in its editor; null when it did not open.
inline fiche* openEditor(Orvel_Tane& window, uint id)
{
    FicheButton* button = CasesFixture::buttonOf(window, id);
    if (!button)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return window.openedFiches.contains(id); }, 20000))
        return nullptr;
    return window.openedFiches.value(id);
}

// The ship or the finish asked from case id's open editor, its question
// answered; returns once it is told not done (a box) or gone() says the case
// has left this computer.
inline void askShipOrFinish(Orvel_Tane& window, fiche* editor, const QString& road, DialogAnswers& answers, uint id,
    const std::function<bool()>& gone)
{
    QVERIFY(editor);
    const int before = answers.boxes.size();
    DialogPoller<ShipDateDialog> shipDates;
    shipDates.queue([](ShipDateDialog& dialog) { dialog.accept(); });
    const int asked = road == QLatin1String("finish") ? 1 : 0;
    if (asked)
        answers.queueBox(QMessageBox::Ok);
    QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("butVal")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answers.boxes.size() > before + asked || gone(), 60000);
    QTRY_VERIFY(!window.transfersRunning().contains(id));
}

// The refresh button's refresh, until it has ended; it finds no returned case.
inline void refreshOnce(Orvel_Tane& window)
{
    auto* refresh = window.findChild<QAbstractButton*>(QStringLiteral("refreshFiches"));
    QVERIFY(refresh);
    DialogPoller<RejectionDialog> rejections;
    QMetaObject::invokeMethod(refresh, "click", Qt::QueuedConnection);
    QTest::qWait(100);
    QTRY_VERIFY_WITH_TIMEOUT(!CloudRoad::anyRunning() && window.isEnabled(), 30000);
    QCOMPARE(rejections.shown, 0);
}

} // namespace ArchiveFixture
