#pragma once

#include "analysis/capture.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class image;
class QGraphicsScene;

// The tables one compared acquisition owns: its analysis object, the six
// planes as stored and normalised, the gum vector and the two coefficient maps.
struct FileInfoTables {
    FileInfoTables();
    ~FileInfoTables();
    FileInfoTables(const FileInfoTables&) = delete;
    FileInfoTables& operator=(const FileInfoTables&) = delete;

    std::unique_ptr<image> analysis;
    LambdaPlanes lambdas;
    LambdaPlanes lambdasNormalised;
    CaptureTable<int> carteCoef;
    CaptureTable<int> carteCoefRaw;
    int vecteurGencive[PlaneCount] = {};
};

// One compared acquisition, passed by value between the comparison dialog, its
// slots and the report. Copies share the owned tables: releasing them through
// any copy releases them for every copy, once, and a copy then reads null
// tables instead of freed ones.
struct FileInfoStruct {
    static constexpr uint NoFiche = 4294967295u;

    uint idFiche = NoFiche;
    int tooth = 0;
    QString nom;
    QString prenom;
    QDate date;
    QImage picture; // mirrored left to right against the planes, colour-corrected
    QByteArray matriceAlpha;
    QByteArray calibration;
    QGraphicsScene* scene = nullptr; // the dialog's view of this acquisition
    int index = 0;

    // Allocates the owned tables (a new analysis object, zeroed planes and maps).
    void allocateTables();
    // Frees the owned tables for every copy; a second call does nothing.
    void releaseTables();
    bool hasTables() const;

    // Null or empty once released (or before allocation).
    image* analysis() const;
    QList<quint16**> lambdas() const;
    QList<quint16**> lambdasNormalised() const;
    int** carteCoef() const;
    int** carteCoefRaw() const;
    int* vecteurGencive() const;
    // The owned tables themselves, for the loaders.
    FileInfoTables* tables() const;

private:
    // The one holder of the tables, shared by every copy.
    struct Holder {
        std::unique_ptr<FileInfoTables> tables;
    };
    std::shared_ptr<Holder> m_holder;
};
