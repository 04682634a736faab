#pragma once

#include "engine.h"

#include <memory>

// A database on a PostgreSQL server, reached through libpq.
std::unique_ptr<Database> makeServerDatabase();
