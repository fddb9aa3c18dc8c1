#pragma once

#include <QObject>

// Client of the cloud storage: signed URLs for putting, getting and deleting
// case pictures, and the installer download.
class cloud_storage : public QObject {
    Q_OBJECT
public:
    explicit cloud_storage(QObject* parent = nullptr);
    ~cloud_storage() override;
};
