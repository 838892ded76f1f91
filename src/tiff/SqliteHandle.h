// Owners of SQLite's handles, so each is released on every path.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace lorvane {

struct SqliteCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
    void operator()(sqlite3_blob* blob) const noexcept { sqlite3_blob_close(blob); }
};

// A database, statement or BLOB handle; SQLite gives some of them out even
// when the call that makes them fails, and they must be released then too.
template <typename Handle>
using SqlitePtr = std::unique_ptr<Handle, SqliteCloser>;

}  // namespace lorvane
