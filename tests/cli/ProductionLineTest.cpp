// Serial numbers from a shared database, as a production line uses them: what is refused
// before anything is sent, the number on the chip, two stations at once, a station killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "DatabaseProxy.h"
#include "QvusbProcess.h"

namespace {

using Args = std::vector<std::string>;
using nlohmann::json;

const std::string kFormat = "QVUA{yy}{mm}{seq:06}";

class ProductionLineTest : public ::testing::Test {
protected:
    QvusbResult Run(Args args) { return RunQvusb(args, folder.Path()); }
    // The databases a line may share, each empty: a SQLite file, and the PostgreSQL server the
    // test script started (QV_TEST_POSTGRES), when there is one.
    std::vector<std::string> EmptyDatabases() {
        std::vector<std::string> urls{"sqlite:" + (folder / ("line" + std::to_string(++made_) + ".db")).string()};
        if (const char* postgres = std::getenv("QV_TEST_POSTGRES")) {
            Query(postgres, "DROP TABLE IF EXISTS runs, serials, schema_version, stations");
            urls.push_back(postgres);
        }
        return urls;
    }
    // serial -> status, from the database as `serials --json` lists it.
    std::map<std::string, std::string> Serials(const std::string& url = "sqlite:line.db") {
        const QvusbResult listed = Run({"--json", "--db", url, "serials"});
        std::map<std::string, std::string> serials;
        std::istringstream lines(listed.out);
        for (std::string line; std::getline(lines, line);) {
            const json row = json::parse(line);
            serials[row["serial"]] = row["status"];
        }
        return serials;
    }
    // The first line a query prints, through the database's own client.
    std::string Query(const std::string& url, const std::string& sql) {
        const QvusbResult result =
            url.starts_with("sqlite:") ? RunCommand({"sqlite3", url.substr(7), sql}, folder.Path())
                                       : RunCommand({"psql", "-qtA", url, "-c", sql}, folder.Path());
        return result.out.substr(0, result.out.find('\n'));
    }
    TestFolder folder;
    int made_ = 0;
};

TEST_F(ProductionLineTest, WhatCannotGiveANumberIsRefusedBeforeAnythingIsSent) {
    folder.Write("no-table.bin", std::string(4096, '\x5A'));
    folder.Write("big.bin", std::string(5000, '\x5A'));
    // A job, one cut short and one whose image is not the one it names.
    ASSERT_EQ(Run({"job", "create", "line.qvjob", "--image", DEMO_FIRMWARE}).exitCode, 0);
    std::string job = folder.Read("line.qvjob");
    folder.Write("cut.qvjob", job.substr(0, job.find("[end]")));
    const std::size_t digest = job.find("sha256 = ") + 9;
    job.replace(digest, 64, std::string(64, job[digest] == '0' ? '1' : '0'));
    folder.Write("changed.qvjob", job);
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"--db", "sqlite:line.db", "flash", DEMO_FIRMWARE, "--serial", "QV{seq}{seq}"},
         "{seq} may appear once"},
        {{"--db", "sqlite:line.db", "flash", DEMO_FIRMWARE, "--serial", "QV{yy}"}, "needs {seq}"},
        {{"--db", "sqlite:line.db", "flash", DEMO_FIRMWARE, "--serial", "QV {seq}"},
         "printable ASCII"},
        {{"--db", "sqlite:line.db", "flash", DEMO_FIRMWARE, "--serial",
          "QUORVEX-AUDIO-BRIDGE-{yyyy}{mm}{seq:06}"},
         "the image keeps 31"},
        {{"flash", DEMO_FIRMWARE, "--serial", kFormat}, "needs --db"},
        {{"--db", "sqlite:line.db", "flash", "no-table.bin", "--serial", kFormat},
         "no parameter table"},
        {{"--db", "sqlite:line.db", "flash", DEMO_FIRMWARE, "--all", "--serial", kFormat},
         "excludes"},
        {{"--db", "postgresql:///line?host=/nowhere", "flash", DEMO_FIRMWARE},
         "Cannot use the database"},
        {{"--db", "mysql://line", "flash", DEMO_FIRMWARE}, "sqlite:PATH or postgresql"},
        {{"flash", "big.bin", "--range", "32:4"}, "runs past the assigned range"},
        {{"job", "create", "big.qvjob", "--image", "big.bin", "--range", "32:4"},
         "runs past the assigned range"},
        // The database is never an output, nor made by reading it.
        {{"--db", "sqlite:line.db", "report", "--html", "line.db"}, "name the same file"},
        {{"--db", "sqlite:line.db", "--log", "line.db-wal", "list"}, "name the same file"},
        {{"--db", "sqlite:none.db", "serials"}, "Cannot use the database sqlite:none.db"},
        {{"--db", "sqlite:line.db", "report", "--since", "2026-13-45"}, "not a UTC date"},
        {{"--db", "postgresql://line:s3cret@127.0.0.1:1/qv", "flash", DEMO_FIRMWARE},
         "Cannot use the database postgresql://line:***@127.0.0.1:1/qv"},
        {{"--station", "A\x1b[2J", "--db", "sqlite:line.db", "station", DEMO_FIRMWARE},
         "printable"},
        // A job is run as it was made, whole, with its own image.
        {{"station", "--job", "line.qvjob", "--range", "0:64"}, "--range is fixed by the job"},
        {{"station", "--job", "cut.qvjob"}, "line 13: the job ends without [end]"},
        {{"station", "--job", "changed.qvjob"}, "is not the job's (SHA-256"},
    };
    for (const auto& c : cases) {
        Args args{"--sim", "--trace", "trace.log"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const QvusbResult result = Run(args);
        EXPECT_EQ(result.exitCode, 2) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(folder.Read("trace.log").find(" 84 "), std::string::npos) << c.says;
        EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "none.db"));
}

// The verdict, the number's state, the run's row and the log line agree when a record cannot
// be written; a password never reaches a stored or printed command line.
TEST_F(ProductionLineTest, VerdictNumberRowAndLogAgreeWhenARecordFails) {
    for (std::string url : EmptyDatabases()) {
        if (url.starts_with("postgresql")) url += "&password=s3cret";  // the test server trusts
        const Args flash{"--sim", "--db", url, "--order", "WO-17", "--operator", "anna",
                         "flash", DEMO_FIRMWARE, "--serial", kFormat};
        Args unlogged = flash;
        unlogged.insert(unlogged.begin(), {"--log", "/dev/full"});
        EXPECT_EQ(Run(unlogged).exitCode, 1) << url;
        Args withLog = flash;
        withLog.insert(withLog.begin(), {"--log", "line.log"});
        EXPECT_EQ(Run(withLog).exitCode, 0) << url;

        const auto serials = Serials(url);
        ASSERT_EQ(serials.size(), 2u) << url;
        EXPECT_EQ(serials.begin()->second, "void") << url;
        EXPECT_EQ(serials.rbegin()->second, "programmed") << url;
        EXPECT_EQ(Query(url, "SELECT count(*) FROM runs WHERE ok = 0"), "1") << url;
        EXPECT_EQ(Query(url, "SELECT count(*) FROM runs WHERE ok = 1"), "1") << url;
        EXPECT_EQ(Query(url, "SELECT count(*) FROM runs WHERE work_order = 'WO-17' AND"
                             " operator = 'anna'"),
                  "2")
            << url;
        for (const auto& [who, runs] : {std::pair{"anna", 2}, std::pair{"bob", 0}}) {
            const QvusbResult report = Run({"--json", "--db", url, "report", "--operator", who});
            EXPECT_NE(report.out.find("\"report_total\",\"runs\":" + std::to_string(runs)),
                      std::string::npos)
                << who << ": " << report.out;
        }
        const std::string stored = Query(url, "SELECT command_line FROM runs WHERE ok = 1");
        const std::string logged = folder.Read("line.log");
        for (const std::string& text : {stored, logged})
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        std::filesystem::remove(folder / "line.log");
    }
}

// The number is on the chip, a new one is the next, a board that failed voids its number, a
// board reworked keeps the number it was programmed with, and the runs table has a row per run.
TEST_F(ProductionLineTest, EachBoardGetsTheNextNumberOnItsChipAndAFailureVoidsIt) {
    const Args flash{"--sim", "--sim-flash", "chip.img", "--db", "sqlite:line.db",
                     "--on-result", "echo \"$QV_RESULT $QV_SERIAL $QV_PORT\" >> hook.txt",
                     "flash", DEMO_FIRMWARE, "--serial", kFormat};
    Args anew = flash;
    anew.push_back("--new-serial");
    const QvusbResult first = Run(flash);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    Args failing = anew;
    failing.insert(failing.begin() + 1, {"--sim-fault", "stays-busy@400"});
    EXPECT_EQ(Run(failing).exitCode, 1);
    EXPECT_EQ(Run(anew).exitCode, 0);
    const QvusbResult reworked = Run(flash);
    EXPECT_EQ(reworked.exitCode, 0) << reworked.err;

    const auto serials = Serials();
    ASSERT_EQ(serials.size(), 3u);
    std::vector<std::string> statuses;
    for (const auto& [serial, status] : serials) statuses.push_back(status);
    EXPECT_EQ(statuses, (std::vector<std::string>{"programmed", "void", "programmed"}));
    const std::string last = serials.rbegin()->first;
    EXPECT_TRUE(last.ends_with("000003")) << last;
    EXPECT_NE(reworked.out.find(last), std::string::npos) << reworked.out;
    std::ifstream image(folder / "chip.img", std::ios::binary);
    const std::string chip(std::istreambuf_iterator<char>(image), {});
    EXPECT_NE(chip.find(last), std::string::npos);
    EXPECT_NE(first.out.find(serials.begin()->first), std::string::npos) << first.out;  // verdict
    EXPECT_EQ(Query("sqlite:line.db", "SELECT count(*) FROM runs WHERE serial <> ''"), "4");
    // The command after each verdict was told it; one that fails is said, and the board's
    // verdict stays.
    std::vector<std::string> told;
    for (const auto& [serial, status] : serials)
        told.push_back((status == "programmed" ? "PASS " : "FAIL ") + serial + " 1-1");
    told.push_back(told.back());
    EXPECT_EQ(folder.Lines("hook.txt"), told);
    const QvusbResult hookFails = Run({"--sim", "--log", "line.log", "--on-result", "exit 3",
                                       "flash", DEMO_FIRMWARE});
    EXPECT_EQ(hookFails.exitCode, 0);
    EXPECT_NE(hookFails.err.find("--on-result for 1-1 exited with status 3"), std::string::npos)
        << hookFails.err;
    EXPECT_NE(folder.Read("line.log").find("\"event\":\"on_result\""), std::string::npos);
}

// The report of the two stations below: its JSON figures, and the same figures on the HTML
// page as a browser shows it.
void ExpectReportOfTheTwoStations(const std::string& url) {
    TestFolder folder;
    const QvusbResult report = RunQvusb(
        {"--json", "--db", url, "report", "--html", "report.html", "--csv", "runs.csv"},
        folder.Path());
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(folder.Lines("runs.csv").size(), 1u + 24u);  // the header, a row per run
    std::vector<std::string> figures;  // of every group, then the total, in the page's order
    json total, failing;
    std::istringstream lines(report.out);
    for (std::string line; std::getline(lines, line);) {
        const json object = json::parse(line);
        if (object["event"] == "report_total") total = object;
        if (object["event"] == "failing_step") failing = object;
        const std::set<std::string> tables = {"report_group", "report_total", "report_station",
                                              "report_day"};
        if (!tables.contains(object["event"])) continue;
        for (const char* figure : {"runs", "passed", "failed", "boards", "first_pass_yield"}) {
            std::ostringstream text;
            if (object[figure].is_number_float())
                text << std::fixed << std::setprecision(1) << object[figure].get<double>();
            else
                text << object[figure];
            figures.push_back(text.str());
        }
    }
    EXPECT_EQ(total["runs"], 24);
    EXPECT_EQ(total["passed"], 21);
    EXPECT_EQ(total["first_pass_yield"], 87.5);
    EXPECT_EQ(failing["kind"], "not_answering");
    EXPECT_EQ(failing["latest"], "The chip does not answer");
    EXPECT_EQ(failing["count"], 3);

    const QvusbResult page = RunCommand(
        {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--dump-dom",
         "file://" + (folder / "report.html").string()},
        folder.Path());
    ASSERT_EQ(page.exitCode, 0) << page.err;
    std::vector<std::string> shown;
    for (std::size_t at = 0; (at = page.out.find("data-figure=\"", at)) != std::string::npos;) {
        const std::size_t name = at + 13;
        at = page.out.find('>', name) + 1;
        if (page.out.compare(name, 15, "boards_per_hour") != 0)
            shown.push_back(page.out.substr(at, page.out.find('<', at) - at));
    }
    EXPECT_EQ(shown, figures);
    EXPECT_NE(page.out.find("<svg"), std::string::npos);
}

// Two stations share one database: every number distinct, a failed board's number void, a
// row per board.
TEST_F(ProductionLineTest, TwoStationsNeverGiveANumberTwice) {
    for (const std::string& url : EmptyDatabases()) {
        const auto station = [&](const std::string& name, Args faults) {
            Args args{"--sim", "--sim-devices", "4", "--sim-replug", "3", "--db", url,
                      "--station", name};
            args.insert(args.end(), faults.begin(), faults.end());
            args.insert(args.end(), {"station", DEMO_FIRMWARE, "--units", "12", "--serial", kFormat});
            return args;
        };
        const std::filesystem::path a = folder / "a", b = folder / "b";
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
        QvusbProcess one(station("A", {}), a);
        QvusbProcess two(station("B", {"--sim-fault", "never-ready@300"}), b);
        EXPECT_EQ(one.Wait().exitCode, 0) << url;
        EXPECT_EQ(two.Wait().exitCode, 1) << url;  // its first port's three boards failed

        std::map<std::string, int> byStatus;
        for (const auto& [serial, status] : Serials(url)) ++byStatus[status];
        EXPECT_EQ(byStatus["programmed"], 21) << url;
        EXPECT_EQ(byStatus["void"], 3) << url;
        EXPECT_EQ(byStatus["allocated"], 0) << url;
        EXPECT_EQ(Query(url, "SELECT count(*) FROM runs"), "24") << url;
        EXPECT_EQ(Query(url, "SELECT count(DISTINCT serial) FROM runs"), "24") << url;
        const std::string serial = Serials(url).begin()->first;
        const QvusbResult history = Run({"--db", url, "board", serial});
        EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 1) << history.out;
        EXPECT_NE(history.out.find(serial), std::string::npos) << history.out;
        ExpectReportOfTheTwoStations(url);
    }
}

// A job made once runs as it is: its image, options, serial numbers, database and station; every
// run row names the job.
TEST_F(ProductionLineTest, AStationRunsItsJobAsMadeAndEveryRowNamesIt) {
    std::filesystem::copy_file(DEMO_FIRMWARE, folder / "fw.h00");
    const QvusbResult made =
        Run({"job", "create", "line.qvjob", "--image", "fw.h00", "--name", "fw12", "--serial",
             kFormat, "--db", "sqlite:line.db", "--station", "line1-a", "--slot", "1-1=Slot 1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const QvusbResult ran = Run({"--sim", "--sim-devices", "2", "station", "--job", "line.qvjob",
                                 "--units", "2"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_NE(ran.out.find("PASS 1-1 [Slot 1] "), std::string::npos) << ran.out;
    EXPECT_EQ(Query("sqlite:line.db", "SELECT count(*) FROM runs WHERE job = 'fw12' AND"
                                      " station = 'line1-a' AND length(job_sha256) = 64"),
              "2");
    EXPECT_EQ(Query("sqlite:line.db", "SELECT group_concat(device || '=' || slot, ' ') FROM"
                                      " (SELECT device, slot FROM runs ORDER BY device)"),
              "1-1=Slot 1 1-2=");
    const QvusbResult report = Run({"--db", "sqlite:line.db", "report"});
    EXPECT_NE(report.out.find("line1-a  1-1 [Slot 1]  fw.h00"), std::string::npos) << report.out;
    EXPECT_EQ(Serials().size(), 2u);
    const QvusbResult other = Run({"--sim", "--station", "other", "station", "--job", "line.qvjob"});
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("--station other is not the job's"), std::string::npos) << other.err;
}

// A station killed mid-run leaves numbers taken; its next start voids them, says so, and
// never gives them again.
TEST_F(ProductionLineTest, AKilledStationsNumbersAreVoidedAtItsNextStart) {
    for (const std::string& url : EmptyDatabases()) {
        const Args station{"--sim", "--sim-speed", "real", "--sim-devices", "2", "--db", url,
                           "--station", "A", "station", DEMO_FIRMWARE, "--units", "2",
                           "--serial", kFormat};
        {
            QvusbProcess killed(station, folder.Path());
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // both boards flashing
            killed.Signal(SIGKILL);
            killed.Wait();
        }
        const auto taken = Serials(url);
        ASSERT_EQ(taken.size(), 2u) << url;
        for (const auto& [serial, status] : taken) EXPECT_EQ(status, "allocated") << serial;

        const QvusbResult restarted = Run(station);
        EXPECT_EQ(restarted.exitCode, 0) << restarted.err;
        EXPECT_NE(restarted.err.find("2 serial numbers station A took in an earlier run"),
                  std::string::npos)
            << restarted.err;
        const auto after = Serials(url);
        ASSERT_EQ(after.size(), 4u) << url;
        for (const auto& [serial, status] : taken) EXPECT_EQ(after.at(serial), "void");
        for (const auto& [serial, status] : after) {
            if (!taken.contains(serial)) {
                EXPECT_EQ(status, "programmed") << serial;
            }
        }
    }
}

// A SQLite file another program keeps locked, a PostgreSQL server that never answers, stops
// answering mid-run or restarts: every run ends within the time limit, and what was recorded
// agrees with the verdicts.
TEST_F(ProductionLineTest, ADatabaseThatIsLockedStopsAnsweringOrRestartsNeverHoldsTheLine) {
    const auto seconds = [](auto since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    };
    {
        ASSERT_EQ(Run({"--db", "sqlite:locked.db", "serials"}).exitCode, 2);  // not made by reading
        ASSERT_EQ(Run({"--sim", "--db", "sqlite:locked.db", "flash", DEMO_FIRMWARE}).exitCode, 0);
        QvusbProcess holder(folder.Path(), {"sqlite3", "locked.db", "BEGIN EXCLUSIVE",
                                            ".shell sleep 4", "COMMIT"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto started = std::chrono::steady_clock::now();
        const QvusbResult locked =
            Run({"--sim", "--trace", "locked.trace", "--db", "sqlite:locked.db", "--db-timeout",
                 "1", "flash", DEMO_FIRMWARE, "--serial", kFormat});
        EXPECT_EQ(locked.exitCode, 1) << locked.err;
        EXPECT_NE(locked.err.find("No serial number could be taken: database is locked"),
                  std::string::npos)
            << locked.err;
        // The board was identified, and nothing written: no write enable went to its flash.
        EXPECT_EQ(folder.Read("locked.trace").find(" 80 0000 0001 1 OK 06"), std::string::npos);
        EXPECT_LT(seconds(started), 3.0);
        holder.Wait();
        // No room left on the disk for the database (the process may write 1 KiB a file): it
        // cannot be used, which is said before anything is sent.
        const QvusbResult full = RunCommand(
            {"sh", "-c", "ulimit -f 2; trap '' XFSZ; exec \"$0\" \"$@\"", QVUSB_PATH, "--sim",
             "--db", "sqlite:locked.db", "flash", DEMO_FIRMWARE, "--serial", kFormat},
            folder.Path());
        EXPECT_EQ(full.exitCode, 2) << full.err;
        EXPECT_NE(full.err.find("Cannot use the database sqlite:locked.db"), std::string::npos)
            << full.err;
    }
    const char* postgres = std::getenv("QV_TEST_POSTGRES");
    if (postgres == nullptr) GTEST_SKIP() << "no PostgreSQL server (QV_TEST_POSTGRES)";
    EmptyDatabases();
    const std::string url(postgres);
    const std::size_t host = url.find("host=") + 5;
    const std::string socket = url.substr(host, url.find('&', host) - host) + "/.s.PGSQL.5432";
    const auto through = [](const DatabaseProxy& proxy) {
        return "postgresql://postgres:s3cret@127.0.0.1:" + std::to_string(proxy.Port()) +
               "/qvusb_test";
    };
    const Args station{"--sim", "--sim-speed", "real", "--sim-devices", "2", "--db-timeout", "2",
                       "--station", "A", "station", DEMO_FIRMWARE, "--units", "2",
                       "--serial", kFormat, "--new-serial"};
    const auto withDatabase = [&](const std::string& database) {
        Args args{"--db", database};
        args.insert(args.end(), station.begin(), station.end());
        return args;
    };

    {  // accepts, never answers
        const DatabaseProxy silent("");
        const auto started = std::chrono::steady_clock::now();
        const QvusbResult refused = Run({"--db", through(silent), "--db-timeout", "2", "serials"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_LT(seconds(started), 6.0);
        EXPECT_NE(refused.err.find("postgres:***@"), std::string::npos) << refused.err;
    }
    {  // a role that may take numbers but not record runs, and one that may only read
        const auto as = [&](const std::string& role) {
            std::string other = url;
            other.replace(other.find("user=postgres"), 13, "user=" + role);
            return other;
        };
        for (const char* role : {"qv_norun", "qv_reader"})
            Query(url, std::string("DROP OWNED BY ") + role + "; DROP ROLE IF EXISTS " + role);
        ASSERT_EQ(Run({"--sim", "--db", url, "list"}).exitCode, 0);  // makes the tables
        Query(url, "CREATE ROLE qv_norun LOGIN; GRANT SELECT, INSERT, UPDATE ON serials,"
                   " stations, schema_version TO qv_norun; GRANT SELECT ON runs TO qv_norun;"
                   " CREATE ROLE qv_reader LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public"
                   " TO qv_reader");
        const QvusbResult unrecorded =
            Run({"--sim", "--db", as("qv_norun"), "flash", DEMO_FIRMWARE, "--serial", kFormat});
        EXPECT_EQ(unrecorded.exitCode, 1) << unrecorded.err;
        EXPECT_NE(unrecorded.out.find("the run was not recorded in the database"), std::string::npos)
            << unrecorded.out;
        EXPECT_EQ(Query(url, "SELECT status FROM serials"), "allocated");
        EXPECT_EQ(Query(url, "SELECT count(*) FROM runs"), "0");
        EXPECT_EQ(Run({"--db", as("qv_reader"), "report"}).exitCode, 0);
        Query(url, "DELETE FROM serials");
    }
    DatabaseProxy proxy(socket);
    {  // restarted while the boards flash: their records are written on a new connection
        QvusbProcess running(withDatabase(through(proxy)), folder.Path());
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        proxy.CutConnections();
        const QvusbResult result = running.Wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        for (const auto& [serial, status] : Serials(url)) EXPECT_EQ(status, "programmed") << serial;
    }
    {  // stops answering while the boards flash: their records wait until it answers again
        QvusbProcess running(withDatabase(through(proxy)), folder.Path());
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        proxy.Freeze(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(7000));
        proxy.Freeze(false);
        const QvusbResult result = running.Wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("the database cannot be reached"), std::string::npos)
            << result.err;
        EXPECT_EQ(Query(url, "SELECT count(*) FROM runs WHERE ok = 1"), "4");
        EXPECT_EQ(Query(url, "SELECT count(*) FROM serials WHERE status = 'programmed'"), "4");
    }
    {  // Ctrl-C while it does not answer: a verdict within the time limits, the numbers left
       // allocated for the station's next start
        QvusbProcess running(withDatabase(through(proxy)), folder.Path());
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        proxy.Freeze(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        running.Signal(SIGINT);
        const auto stopped = std::chrono::steady_clock::now();
        const QvusbResult result = running.Wait();
        EXPECT_LT(seconds(stopped), 12.0);
        proxy.Freeze(false);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.out.find("the run was not recorded in the database"), std::string::npos)
            << result.out;
        EXPECT_EQ(Query(url, "SELECT count(*) FROM runs"), "4");
        EXPECT_EQ(Query(url, "SELECT count(*) FROM serials WHERE status = 'allocated'"), "2");
    }
}

}  // namespace
