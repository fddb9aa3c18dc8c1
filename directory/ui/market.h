#pragma once

#include "directory/directorylogic.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QStringList>

#include <functional>

class QListWidgetItem;
class SQL_tools;
class mapApi;
class societe;
class utilisateur;

namespace Ui
{
class market;
}

// Where the finder's searches go: the cloud directory by area (south-west
// then north-east corner, degrees) and by name or id, each restricted to the
// collaboration logins when there are some.
struct LaboratorySearch {
    // What a search found; failure says why the directory was not read
    // (empty when it was), as the person is told.
    struct Found {
        LaboratoryColumns columns;
        QString failure;
    };
    std::function<Found(float, float, float, float, const QStringList&)> inBounds;
    std::function<Found(const QString&, const QStringList&)> byFilter;
    // The cloud directory queries of tools, each on the network pool while
    // the windows answer.
    static LaboratorySearch cloud(SQL_tools* tools);
};

// The laboratory finder: the cloud laboratories around the company (or
// another address, or by name) on a map and in a list; a double click or
// "Ajouter" copies one into the user's contacts and closes the window.
class market : public QMainWindow
{
    Q_OBJECT
public:
    market(SQL_tools* tools, societe* company, utilisateur* user, QStringList collaborationLogins,
        QWidget* parent = nullptr);
    ~market() override;

    mapApi* maps() const { return m_maps; }
    // Tests search a seeded directory through another search.
    void setSearch(const LaboratorySearch& search) { m_search = search; }

signals:
    void quit();
    void selectCloudCol(uint);

public slots:
    void mapBoundsChanged(float SWlat, float SWlon, float NElat, float NElon);
    void laboSelectedWithMapClick(uint id);
    void laboSelected(QListWidgetItem* mItem);
    void clickRadioMonAdresse();
    void findWithUserInput();
    void textFindMode(bool b);
    void clearLoboratoriesMapAndList();
    void itemSelected(QListWidgetItem* tmpIndex);
    void enableButAutreAdresse();
    void disableButAutreAdresse();
    void findAndSetMapCustomAdresse();
    void editTextChanged(QString txt);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Search { None, Bounds, Filter };
    void showLogoPage();
    void fill(const LaboratorySearch::Found& found);
    void connectBounds();
    // Runs the search asked (one at a time: one asked meanwhile runs next,
    // with the latest bounds or text) and shows what it found.
    void runSearch(Search kind);

    Ui::market* ui;
    SQL_tools* m_tools;
    societe* m_company;
    utilisateur* m_user;
    mapApi* m_maps;
    float m_bounds[4] = { 0, 0, 0, 0 };
    QStringList m_logins;
    LaboratorySearch m_search;
    QString m_filter;
    bool m_searching = false;
    Search m_pending = Search::None;
};
