#include "cloud/cloudexchange.h"
#include "cloud/cloudrefresh.h"
#include "store/sql_tools.h"

#include <QDebug>
#include <QSqlRecord>
#include <QThread>
#include <QtConcurrent>

#include <atomic>

CloudRefresh::CloudRefresh(SQL_tools* tools, uint idCloudSociete, uint idCloudUser, uint idUser, QObject* parent)
    : QObject(parent)
    , m_tools(tools)
    , m_company(idCloudSociete)
    , m_user(idCloudUser)
    , m_localUser(idUser)
{
}

template <typename F> auto CloudRefresh::onPool(F task) -> decltype(task())
{
    auto future = QtConcurrent::run(task);
    future.waitForFinished();
    return future.result();
}

uint CloudRefresh::listCloudChanges(QList<QPair<uint, uint>>* toUpdate, QList<uint>* localNotOnCloud,
    QList<uint>* cloudNotOnLocal, QList<uint>* deletedFromCloud)
{
    emit loadingStartPrincipal();
    SQL_tools* tools = m_tools;
    const uint c = m_company;
    const uint u = m_user;
    QFuture<uint> compare = QtConcurrent::run([=] {
        return CloudExchange(tools).compareCloudFiches(
            c, u, toUpdate, localNotOnCloud, cloudNotOnLocal, deletedFromCloud);
    });
    while (!compare.isFinished()) {
        emit loadingIncPrincipal(1);
        QThread::msleep(10);
    }
    emit loadingStopPrincipal();
    qDebug() << "nb fiche to update from cloud :" << toUpdate->size()
             << "local fiche not on cloud :" << localNotOnCloud->size()
             << "cloud fiche not on local :" << cloudNotOnLocal->size()
             << "nbFiche deleted from cloud :" << deletedFromCloud->size();
    return compare.result();
}

void CloudRefresh::runList(const QString& text, int n, const std::function<void(int)>& task)
{
    if (n == 0)
        return;
    emit loadingStartPrincipal();
    emit setUiInactive();
    for (int i = 0; i < n; ++i) {
        emit loadingTextPrincipal(text + QString::number(i + 1) + QStringLiteral(" / ") + QString::number(n));
        task(i);
        emit loadingIncPrincipal(100 / n);
    }
    emit loadingStopPrincipal();
    emit setUiActive();
}

uint CloudRefresh::refreshFromCloud(const QList<uint>& fichesInTransfer, uint* leftOut)
{
    std::atomic<uint> missing { 0 };
    QList<QPair<uint, uint>> toUpdate;
    QList<uint> localNotOnCloud, cloudNotOnLocal, deletedFromCloud;
    const uint heldBack = listCloudChanges(&toUpdate, &localNotOnCloud, &cloudNotOnLocal, &deletedFromCloud);
    emit setUiActive();
    SQL_tools* tools = m_tools;

    runList(tr("Téléchargement fiche "), toUpdate.size(), [&](int i) {
        const QPair<uint, uint> item = toUpdate.at(i);
        QtConcurrent::run([=, &missing] {
            bool noPictures = false;
            CloudExchange(tools).applyCloudFiche(item.first, item.second, &noPictures);
            if (noPictures)
                ++missing;
        }).waitForFinished();
    });

    if (!deletedFromCloud.isEmpty()) {
        if (m_box)
            m_box(tr("Rejet de la Prothèse :"), tr("Erreur"));
        else
            qWarning() << "Rejet de la Prothèse :" << deletedFromCloud;
    }

    const uint localUser = m_localUser;
    runList(tr("Mise à jour fiche Cloud "), cloudNotOnLocal.size(), [&](int i) {
        const uint id = cloudNotOnLocal.at(i);
        onPool([=, &missing] {
            bool noPictures = false;
            const bool saved = CloudExchange(tools).saveCloudFicheOnLocal(id, localUser, &noPictures);
            if (noPictures)
                ++missing;
            return saved;
        });
    });

    const uint user = m_user;
    const uint company = m_company;
    const int n = localNotOnCloud.size();
    for (int i = 0; i < n; ++i) {
        const uint id = localNotOnCloud.at(i);
        const SqlRows rows = onPool([=] { return CloudExchange(tools).getFicheByIdCloud(id, user); });
        const uint k = rows.isEmpty() ? 0u : rows.first().value(0).toUInt();
        if (fichesInTransfer.contains(k))
            break; // the rest waits for a later refresh
        if (rows.isEmpty()) {
            // Nobody here sent or accepted it: only the company's received,
            // still unaccepted copy can be there, archived by its own id.
            const uint copy = onPool([=] { return CloudExchange(tools).getUnacceptedCopy(id, company); });
            if (copy != 0)
                m_tools->archiveAndDeleteFiche(id, 0, copy).waitForFinished();
            continue;
        }
        const QSqlRecord row = rows.first();
        emit reloadFiche(k);
        Rejection rejection;
        rejection.idFiche = k;
        rejection.nomSociete2 = row.value(1).toString();
        rejection.nom = row.value(2).toString();
        rejection.prenom = row.value(3).toString();
        rejection.noteRealisation = row.value(7).toString();
        if (m_rejection)
            m_rejection(rejection);
        emit disableFiche(k);
        emit loadingStartPrincipal();
        emit loadingTextPrincipal(
            tr("Mise à jour fiche local : ") + QString::number(i + 1) + QStringLiteral(" / ") + QString::number(n));
        onPool([=] { return CloudExchange(tools).detachCloudFiche(id, user); });
        onPool([=] { return CloudExchange(tools).deleteCloudFiche(id, user); });
        emit loadingIncPrincipal(100 / n);
        emit loadingStopPrincipal();
        emit ficheCloseUpdate(k);
    }
    if (leftOut)
        *leftOut = missing;
    return heldBack;
}
