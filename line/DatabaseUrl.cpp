#include "line/DatabaseUrl.h"

#include <algorithm>
#include <cctype>

#include "line/RecordErrors.h"

namespace qv {
namespace {

constexpr std::string_view kMask = "***";

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    return std::equal(word.begin(), word.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// "scheme://user:password@host...": the password between the first ':' and the last '@' of the
// part before the host's path.
std::string MaskedUserInfo(std::string text) {
    for (std::size_t scheme = text.find("://"); scheme != std::string::npos;
         scheme = text.find("://", scheme + 3)) {
        const std::size_t start = scheme + 3;
        const std::size_t authorityEnd = std::min(text.find_first_of("/?#", start), text.size());
        const std::size_t at = text.rfind('@', authorityEnd);
        if (at == std::string::npos || at < start) continue;
        const std::size_t colon = text.find(':', start);
        if (colon == std::string::npos || colon > at) continue;
        text.replace(colon + 1, at - colon - 1, kMask);
    }
    return text;
}

// password=VALUE, password = 'quoted value' (a connection string) or ...&password=VALUE (a URL).
std::string MaskedPasswordFields(std::string text) {
    constexpr std::string_view kKey = "password";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!StartsWithNoCase(text, i, kKey)) continue;
        const bool keyStarts =
            i == 0 || std::string_view(" \t?&;'\"").find(text[i - 1]) != std::string_view::npos;
        std::size_t at = i + kKey.size();
        while (at < text.size() && text[at] == ' ') ++at;
        if (!keyStarts || at >= text.size() || text[at] != '=') continue;
        ++at;
        while (at < text.size() && text[at] == ' ') ++at;
        std::size_t end = at;
        if (end < text.size() && text[end] == '\'') {
            for (++end; end < text.size() && text[end] != '\''; ++end)
                if (text[end] == '\\') ++end;
            end = std::min(end + 1, text.size());
        } else {
            while (end < text.size() &&
                   std::string_view(" \t&#").find(text[end]) == std::string_view::npos)
                ++end;
        }
        text.replace(at, end - at, kMask);
        i = at + kMask.size() - 1;
    }
    return text;
}

}  // namespace

std::string MaskedSecrets(std::string_view text) {
    return MaskedPasswordFields(MaskedUserInfo(std::string(text)));
}

DatabaseUrl ParseDatabaseUrl(const std::string& url) {
    constexpr std::string_view kSqlite = "sqlite:";
    DatabaseUrl parsed;
    parsed.shown = MaskedSecrets(url);
    if (url.starts_with(kSqlite) && url.size() > kSqlite.size()) {
        parsed.kind = DatabaseUrl::Kind::Sqlite;
        parsed.path = url.substr(kSqlite.size());
        return parsed;
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        parsed.kind = DatabaseUrl::Kind::Postgres;
        parsed.connection = url;
        return parsed;
    }
    throw RecordsRefused("--db " + parsed.shown +
                         ": not a database this qvusb knows (sqlite:PATH or postgresql://...)");
}

}  // namespace qv
