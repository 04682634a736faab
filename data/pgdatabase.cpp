#include "pgdatabase.h"

std::unique_ptr<Database> makeServerDatabase()
{
    throw EngineError(QStringLiteral("Datenbank-Server werden noch nicht unterstützt."));
}
