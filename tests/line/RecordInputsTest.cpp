// What the record keeping reads from the command line: database URLs (and the passwords in
// them), report bounds and serial formats.
#include <gtest/gtest.h>

#include "line/DatabaseUrl.h"
#include "line/RecordErrors.h"
#include "line/SerialFormat.h"
#include "line/UtcBound.h"

namespace {

TEST(RecordInputs, PasswordsAreMaskedWhereverAUrlOrConnectionStringCarriesThem) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"postgresql://line:s3cret@db.local:5432/qv", "postgresql://line:***@db.local:5432/qv"},
        {"--db=postgres://line:p@ss@db/qv?sslmode=require",
         "--db=postgres://line:***@db/qv?sslmode=require"},
        {"postgresql://db/qv?user=line&password=s3cret&sslmode=require",
         "postgresql://db/qv?user=line&password=***&sslmode=require"},
        {"host=db password='a b\\' c' user=line", "host=db password=*** user=line"},
        {"PASSWORD = s3cret dbname=qv", "PASSWORD = *** dbname=qv"},
        {"postgresql://line@db/qv", "postgresql://line@db/qv"},
        {"sqlite:/var/lib/line:2.db", "sqlite:/var/lib/line:2.db"},
        {"nopassword=1", "nopassword=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(qv::MaskedSecrets(c.text), c.shown) << c.text;

    const qv::DatabaseUrl url = qv::ParseDatabaseUrl("postgresql://line:s3cret@db/qv");
    EXPECT_EQ(url.connection, "postgresql://line:s3cret@db/qv");
    EXPECT_EQ(url.shown, "postgresql://line:***@db/qv");
    EXPECT_EQ(qv::ParseDatabaseUrl("sqlite:line.db").path, "line.db");
    try {
        (void)qv::ParseDatabaseUrl("mysql://line:s3cret@db/qv");
        FAIL() << "taken";
    } catch (const qv::RecordsRefused& refused) {
        EXPECT_EQ(std::string(refused.what()).find("s3cret"), std::string::npos) << refused.what();
    }
}

TEST(RecordInputs, ReportBoundsAreIsoDatesAndTimesThatExist) {
    const struct {
        const char* text;
        const char* bound;  // nullptr: refused
    } cases[] = {
        {"2026-12-07", "2026-12-07"},
        {"2026-12-07T22:31", "2026-12-07T22:31"},
        {"2026-12-07 22:31:45Z", "2026-12-07T22:31:45"},
        {"2024-02-29", "2024-02-29"},
        {"2026-02-29", nullptr},
        {"2026-13-45", nullptr},
        {"12/31/2026", nullptr},
        {"2026-12-07T24:00", nullptr},
        {"2026-12-07T22:31:60", nullptr},
        {"2026-12-07T22", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto bound = qv::ParseUtcBound(c.text);
        if (c.bound)
            EXPECT_EQ(bound.value_or("refused"), c.bound) << c.text;
        else
            EXPECT_FALSE(bound) << c.text << " gave " << *bound;
    }
}

TEST(RecordInputs, SerialFormatsExpandTheirFieldsAndRefuseWhatTheyCannotHold) {
    const qv::SerialFormat format = qv::SerialFormat::Parse("QV{yyyy}{mm}{dd}-{seq:05}");
    EXPECT_EQ(format.Expand({2026, 1, 9}, 42), "QV20260109-00042");
    EXPECT_EQ(format.LastSequence(), 99999u);
    EXPECT_EQ(qv::SerialFormat::Parse("Q{yy}{seq}").Expand({2031, 12, 31}, 7), "Q317");
    for (const char* refused : {"QV{seq:099999999999999}", "QV{seq:019}", "QV{seq:00}", "QV{mm}"})
        EXPECT_THROW(qv::SerialFormat::Parse(refused), qv::RecordsRefused) << refused;
}

}  // namespace
