/*
 * Manages the tables of a compared acquisition through one holder that copies of the record share.
 * The accessors go through tables(), so after a release they give null or an empty list in every
 * copy.
 */
#include "compare/fileinfo.h"

#include "analysis/image.h"

// Constructor and destructor stand here because the header only declares image, and unique_ptr
// needs the full type to delete it.
FileInfoTables::FileInfoTables()
    : analysis(new image)
{
}

FileInfoTables::~FileInfoTables() = default;

void FileInfoStruct::allocateTables()
{
    // An existing holder is kept, so copies made earlier see the new tables too.
    if (!m_holder)
        m_holder = std::make_shared<Holder>();
    m_holder->tables.reset(new FileInfoTables);
}

void FileInfoStruct::releaseTables()
{
    if (m_holder)
        m_holder->tables.reset();
}

bool FileInfoStruct::hasTables() const
{
    return tables() != nullptr;
}

FileInfoTables* FileInfoStruct::tables() const
{
    return m_holder ? m_holder->tables.get() : nullptr;
}

image* FileInfoStruct::analysis() const
{
    FileInfoTables* t = tables();
    return t ? t->analysis.get() : nullptr;
}

QList<quint16**> FileInfoStruct::lambdas() const
{
    FileInfoTables* t = tables();
    return t ? t->lambdas.list() : QList<quint16**>();
}

QList<quint16**> FileInfoStruct::lambdasNormalised() const
{
    FileInfoTables* t = tables();
    return t ? t->lambdasNormalised.list() : QList<quint16**>();
}

int** FileInfoStruct::carteCoef() const
{
    FileInfoTables* t = tables();
    return t ? t->carteCoef.rows() : nullptr;
}

int** FileInfoStruct::carteCoefRaw() const
{
    FileInfoTables* t = tables();
    return t ? t->carteCoefRaw.rows() : nullptr;
}

int* FileInfoStruct::vecteurGencive() const
{
    FileInfoTables* t = tables();
    return t ? t->vecteurGencive : nullptr;
}
