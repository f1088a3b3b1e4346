#pragma once

#include <string>
#include <string_view>

namespace qv {

// A --db URL read once: which database, where, and the text to show for it. A password given in
// the URL stays in `connection`, which only the database connection reads; every message, log
// line and stored row uses `shown`.
struct DatabaseUrl {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    std::string path;        // sqlite:PATH: the file
    std::string connection;  // postgresql://...: libpq's connection URI, as given
    std::string shown;       // the URL with any password as ***
};

// Throws RecordsRefused (naming the URL as shown) when it names no database this tool knows.
DatabaseUrl ParseDatabaseUrl(const std::string& url);

// The text with every password it may carry replaced by ***: the user information of a URL
// ("postgresql://user:secret@host" gives "postgresql://user:***@host") and password=VALUE as a
// URL parameter or in a libpq connection string.
std::string MaskedSecrets(std::string_view text);

}  // namespace qv
