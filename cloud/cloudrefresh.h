#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class SQL_tools;

// One pass that brings the local cases in line with the cloud for a user and
// his company: the comparison on the pool (the bar kept moving meanwhile),
// then each case of the four lists as one pool task waited for in turn, with
// the progress texts and, for a returned case, the rejection dialog. Runs on
// the GUI thread; the windows are reached through its signals and the two
// dialog functions.
class CloudRefresh : public QObject
{
    Q_OBJECT
public:
    // What the rejection dialog shows of a returned case.
    struct Rejection {
        uint idFiche = 0;
        QString nomSociete2;
        QString nom;
        QString prenom;
        QString noteRealisation;
    };
    using MessageBox = std::function<void(const QString& title, const QString& text)>;
    using RejectionDialog = std::function<void(const Rejection& rejection)>;

    // C and U: the company's and the user's cloud ids; idUser the local user.
    CloudRefresh(SQL_tools* tools, uint idCloudSociete, uint idCloudUser, uint idUser, QObject* parent = nullptr);

    void setMessageBox(MessageBox box) { m_box = std::move(box); }
    void setRejectionDialog(RejectionDialog dialog) { m_rejection = std::move(dialog); }

    // Fills the four lists through the comparison; its held-back count.
    uint listCloudChanges(QList<QPair<uint, uint>>* toUpdate, QList<uint>* localNotOnCloud,
        QList<uint>* cloudNotOnLocal, QList<uint>* deletedFromCloud);
    // The whole refresh, giving way to the cases in fichesInTransfer; the
    // number of cases held back by the version gate. leftOut: how many cloud
    // cases stay on the cloud, their pictures not received (a later refresh
    // takes them).
    uint refreshFromCloud(const QList<uint>& fichesInTransfer, uint* leftOut = nullptr);

signals:
    void loadingStartPrincipal();
    void loadingTextPrincipal(QString text);
    void loadingIncPrincipal(int value);
    void loadingStopPrincipal();
    void setUiActive();
    void setUiInactive();
    void reloadFiche(uint idFiche);
    void disableFiche(uint idFiche);
    void ficheCloseUpdate(uint idFiche);

private:
    // Runs one task on the pool and waits for it.
    template <typename F> auto onPool(F task) -> decltype(task());
    void runList(const QString& text, int n, const std::function<void(int)>& task);

    SQL_tools* m_tools = nullptr;
    uint m_company = 0;
    uint m_user = 0;
    uint m_localUser = 0;
    MessageBox m_box;
    RejectionDialog m_rejection;
};
