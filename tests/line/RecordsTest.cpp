// What the record keeping reads from the command line (database URLs and the passwords in them,
// report bounds, serial formats), and the report it makes from the runs.
#include <gtest/gtest.h>

#include "line/DatabaseUrl.h"
#include "line/JobFile.h"
#include "line/LineReport.h"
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

qv::RunRow Row(const std::string& time, bool ok, const std::string& uid,
               const std::string& failure = "", const std::string& message = "",
               const std::string& station = "line-1") {
    return {time, station, "1-1", "f00d", "fw.bin", ok, failure, message, "", uid, ""};
}

// Boards are told apart by their flash's ID, failures counted by kind with the latest message,
// and the rate is of boards after the first over the time they took.
TEST(LineReport, CountsBoardsByTheirFlashAndFailuresByKind) {
    const qv::LineReport report = qv::Summarize({
        Row("2026-12-08T10:00:00Z", false, "A1", "verify_failed", "Verifying Fail at 0x000100"),
        Row("2026-12-08T10:10:00Z", true, "A1"),
        Row("2026-12-08T10:20:00Z", false, "B2", "verify_failed", "Verifying Fail at 0x000200"),
        Row("2026-12-08T10:30:00Z", true, "C3"),
        Row("2026-12-09T08:00:00Z", true, "D4", "", "", "line-2"),
    });
    ASSERT_EQ(report.stations.size(), 2u);
    const qv::ReportGroup& first = report.stations[0];
    EXPECT_EQ(first.station, "line-1");
    EXPECT_EQ(first.boards, 3u);
    EXPECT_EQ(first.passedFirstTime, 1u);
    ASSERT_TRUE(first.boardsPerHour);
    EXPECT_DOUBLE_EQ(*first.boardsPerHour, 6.0);
    ASSERT_EQ(report.days.size(), 2u);
    EXPECT_EQ(report.days[1].day, "2026-12-09");
    EXPECT_EQ(report.days[1].runs, 1u);
    EXPECT_EQ(report.total.boards, 4u);
    ASSERT_EQ(report.failingSteps.size(), 1u);
    EXPECT_EQ(report.failingSteps[0].kind, "verify_failed");
    EXPECT_EQ(report.failingSteps[0].count, 2u);
    EXPECT_EQ(report.failingSteps[0].latest, "Verifying Fail at 0x000200");

    const std::string empty = qv::ReportText(qv::Summarize({}));
    EXPECT_NE(empty.find("first-pass yield - %"), std::string::npos) << empty;
    EXPECT_NE(qv::ReportHtml(qv::Summarize({Row("2026-12-08T10:00:00Z", false, "", "<b>", "<i>")}))
                  .find("&lt;b&gt;"),
              std::string::npos);
}

const std::string kJob =
    "# qvusb job\n[job]\nname = fw12\nimage = fw12.h00\n"
    "sha256 = 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n"
    "range = 64:128\nsteps = erase program verify\nchanged-only = yes\nread-block = 255\n"
    "serial = QV{seq:04}\ndb = sqlite:line.db\nstation = line1-a\n"
    "[slots]\n1-3.2 = Slot 4\n1-3.3 = Slot 5\n[end]\n";

// A job reads back as written, each step it names on and the others off.
TEST(JobFile, AJobReadsBackAsItsOwnText) {
    const qv::Job job = qv::ParseJob(kJob);
    EXPECT_EQ(job.range, "64:128");
    EXPECT_TRUE(job.steps.erase && job.steps.program && job.steps.verify && job.steps.reloadFile);
    EXPECT_FALSE(job.steps.blank || job.steps.protect || job.steps.ispMode);
    EXPECT_TRUE(job.changedOnly);
    EXPECT_EQ(job.readBlock, 255u);
    ASSERT_EQ(job.fixtureSlots.size(), 2u);
    EXPECT_EQ(job.fixtureSlots[1].label, "Slot 5");
    EXPECT_EQ(qv::JobText(job), kJob);
    qv::Job unreadable = job;
    unreadable.name = std::string(65, 'n');
    EXPECT_THROW((void)qv::JobText(unreadable), qv::RecordsRefused);
}

// A job edited wrong or cut short is refused naming its line.
TEST(JobFile, AWrongOrTruncatedJobIsRefusedNamingTheLine) {
    const auto replaced = [](const std::string& from, const std::string& to) {
        std::string text = kJob;
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {kJob.substr(0, kJob.find("[slots]")), "line 13: the job ends without [end]"},
        {replaced("read-block = 255", "read-block = 256"), "line 9: read-block"},
        {replaced("steps = erase", "steps = wipe"), "line 7: steps: no such step: wipe"},
        {replaced("sha256 = 0", "sha256 = X"), "line 5: sha256"},
        {replaced("db = sqlite:line.db", "db = postgresql://u:pw@db/line"), "line 11: db: a job"},
        {replaced("serial = QV{seq:04}", "serial = QV"), "line 10: serial"},
        {replaced("1-3.3 = Slot 5", "1-3.3 = Slot 4"), "line 15: the slot"},
        {replaced("station = line1-a", "station = a\x1b[2J"), "line 12: a control character"},
        {replaced("name = fw12\n", ""), "line 15: the job has no name"},
        {kJob + "x = y\n", "line 17: nothing may follow [end]"},
        {replaced("[job]", "[slots]"), "line 2: the job begins with [job]"},
        {"x = y\n" + kJob, "line 1: a key before [job]"},
        {replaced("db = sqlite:line.db", "db = mysql://line"), "line 11: db: "},
    };
    for (const auto& c : cases) {
        try {
            (void)qv::ParseJob(c.text);
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const qv::RecordsRefused& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

}  // namespace
