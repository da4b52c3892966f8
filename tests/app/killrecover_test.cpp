// The whole program in its own process: edited through its commands, killed with SIGKILL at a
// random moment, started again, and the recovery question answered Yes through its prompts.
#include "dbfile/dbformat.h"
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A child process whose standard output is read line by line.
class Child {
  public:
    Child(const std::vector<std::string>& args, const fs::path& dataHome)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            // Qt's notes on the offscreen platform would crowd the test's output.
            const int errors = ::open((dataHome / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(errors, STDERR_FILENO);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", dataHome.c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child()
    {
        kill();
        if (out_ >= 0)
            ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line, or nullopt at the end of the output or after `seconds`.
    std::optional<std::string> line(int seconds = 60)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string l = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return l;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // The exit status once it ends by itself; -1 when it had to be killed after `seconds`.
    int wait(int seconds = 60)
    {
        for (int i = 0; i < seconds * 10; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(100000);
        }
        kill();
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table file, with the password the sessions give every protected table.
std::optional<CellStore> readTable(const fs::path& file)
{
    CellStore s;
    dbfile::ReadOptions o;
    o.acceptPassword = [](const std::string& stored) { return stored == "pw" || !dbfile::needsPassword(stored); };
    o.askSealPassword = [](const std::function<bool(const std::string&)>& tryPassword) { tryPassword("pw"); };
    if (!fs::exists(file) || !dbfile::readDatabase(file, s, o).opened())
        return std::nullopt;
    return s;
}

void writeStartingTable(const fs::path& file)
{
    CellStore s;
    s.setHeader(1, "Name");
    s.appendColumn(90, "City");
    s.addRows(5);
    for (int r = 1; r <= 6; ++r)
        s.setCell(r, 1 + r % 2, Cell{"start " + std::to_string(r)});
    dbfile::WriteOptions o;
    o.password = std::string(dbfile::NoPasswordSentinel);
    ASSERT_TRUE(dbfile::writeDatabase(file, s, o).ok);
}

} // namespace

TEST(KillAndRecoverTest, AKilledProgramGivesBackAllButItsLastTurnAtTheNextStart)
{
    std::mt19937 rng(20261213);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempFolder temp("qelkill");
        const fs::path data = temp.path() / "data";
        const fs::path out = temp.path() / "out";
        fs::create_directories(data);
        fs::create_directories(out);
        const fs::path file = temp.path() / "Contacts.QEL";
        writeStartingTable(file);
        const std::string fileBefore = bytesOf(file);

        // Killed a random number of turns after the first whole copy: mid-turn, mid-write.
        int lastTurn = 0;
        {
            Child editing({QEL_RECOVERY_DRIVER, "edit", std::to_string(seed), out.string(), file.string()}, data);
            int turnsAfterCopy = 0;
            const int killAfter = static_cast<int>(rng() % 40);
            while (const std::optional<std::string> l = editing.line()) {
                lastTurn = std::stoi(l->substr(5));
                if (l->ends_with(" copy") && ++turnsAfterCopy > killAfter)
                    break;
            }
            ::usleep(static_cast<useconds_t>(rng() % 25000)); // anywhere in the next turn
            editing.kill();
            ASSERT_GT(turnsAfterCopy, killAfter) << "the program never kept a whole copy";
        }

        Child again({QEL_RECOVERY_DRIVER, "recover", out.string()}, data);
        std::vector<std::string> said;
        while (const std::optional<std::string> l = again.line())
            said.push_back(*l);
        EXPECT_EQ(again.wait(), 0);
        ASSERT_EQ(said.size(), 3U) << "one question, the title, the changed mark";
        EXPECT_TRUE(said[0].starts_with("asked: QeL Desktop ended without saving the changes to " + file.string() +
                                        ".||They were last recorded on "))
            << said[0];
        EXPECT_EQ(said[1], "title: Database [ Contacts.QEL ]");
        EXPECT_EQ(said[2], "changed: 1");
        EXPECT_EQ(bytesOf(file), fileBefore) << "nothing is written over the file until the user saves";

        // The last turn's changes may not have been written when the kill came.
        const std::optional<CellStore> recovered = readTable(out / "recovered.QEL");
        ASSERT_TRUE(recovered);
        bool matched = false;
        for (int turn = lastTurn - 1; turn <= lastTurn + 1 && !matched; ++turn) {
            const std::optional<CellStore> then = readTable(out / ("turn-" + std::to_string(turn) + ".QEL"));
            matched = then && tableDifference(*then, *recovered, {.empty = EmptyCells::AsStored}).empty();
        }
        EXPECT_TRUE(matched) << "the recovered table is none of turns " << lastTurn - 1 << " to " << lastTurn + 1;
    }
}

namespace {

// What the killer knows of the tables on disk and of the tables left behind.
class SessionModel {
  public:
    SessionModel(fs::path folder, fs::path out) : folder_(std::move(folder)), out_(std::move(out))
    {
        for (const char* name : {"A.QEL", "B.QEL", "C.QEL"}) {
            const fs::path file = folder_ / name;
            files_[file.string()] = fs::exists(file) ? std::optional<fs::path>(file.string() + ".orig") : std::nullopt;
            if (fs::exists(file))
                fs::copy_file(file, file.string() + ".orig");
        }
    }

    struct Turn {
        long long ms = 0;
        bool changed = false;
        std::string file;
        fs::path snapshot;
    };
    struct Leftover {
        std::string file;
        std::vector<fs::path> acceptable; // what giving it back may show
        bool mustOffer = false;
    };
    struct Run {
        std::vector<std::string> lines;
        long long killedAt = 0; // 0: it ended by itself
    };

    // Judges one round's output; failures are added to `problems`. Several tables may be left
    // for one file, and an offer names only the file: offers are counted by file, and a table
    // taken back is told apart by what it shows.
    void judge(const std::vector<Run>& runs, std::vector<std::string>& problems)
    {
        std::map<std::string, int> offeredOf;
        std::map<std::string, int> deletedOf;
        bool anyYes = false;
        std::vector<Leftover> born;
        for (const Run& run : runs)
            judgeRun(run, offeredOf, deletedOf, anyYes, born, problems);
        std::map<std::string, int> leftOf;
        std::map<std::string, int> mustOf;
        for (const Leftover& l : leftovers_) {
            ++leftOf[l.file];
            mustOf[l.file] += l.mustOffer ? 1 : 0;
        }
        for (const auto& [file, count] : offeredOf)
            if (count > leftOf[file])
                problems.push_back("offered " + std::to_string(count) + " tables of " + file + ", " +
                                   std::to_string(leftOf[file]) + " were left behind");
        for (const auto& [file, must] : mustOf) {
            if (must == 0 || anyYes || !started_)
                continue;
            mustOffers += must;
            if (offeredOf[file] < must)
                problems.push_back("a table left behind for " + file + " was not offered");
        }
        std::erase_if(leftovers_, [&](const Leftover& l) { return removed_.count(&l) != 0; });
        removed_.clear();
        forgetDeleted(deletedOf);
        for (Leftover& l : born) {
            // Two programs on one file: the other may write it in the last second before the
            // kill, and a log made against the file as it was cannot be put on the new one.
            l.mustOffer = l.mustOffer && runs.size() == 1;
            leftovers_.push_back(std::move(l));
        }
        checkFiles(problems);
    }

    // Deleted after No: which of a file's tables is not known, so which must still be offered
    // is not known either.
    void forgetDeleted(const std::map<std::string, int>& deletedOf)
    {
        for (const auto& [file, count] : deletedOf) {
            int left = count;
            for (auto it = leftovers_.begin(); it != leftovers_.end() && left > 0;) {
                if (it->file == file) {
                    maybeGone_.splice(maybeGone_.end(), leftovers_, it++);
                    --left;
                } else {
                    ++it;
                }
            }
            for (Leftover& l : leftovers_)
                l.mustOffer = l.mustOffer && l.file != file;
        }
    }

    bool started_ = false; // the runs got as far as their first turn
    // What the runs did, so that a test that offered nothing cannot pass unseen.
    int offers = 0;
    int recoveries = 0;
    int mustOffers = 0;

  private:
    void judgeRun(const Run& run, std::map<std::string, int>& offeredOf, std::map<std::string, int>& deletedOf,
                  bool& anyYes, std::vector<Leftover>& born, std::vector<std::string>& problems)
    {
        std::vector<Turn> turns;
        std::vector<fs::path> recovered;
        std::string lastFile = "-";
        bool holding = false; // a recovered table is on screen, not yet saved or closed
        bool ended = false;
        for (const std::string& line : run.lines) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "offer") {
                std::string file, answer;
                in >> file >> answer;
                if (holding)
                    problems.push_back("offered before the table recovered was saved or closed: " + line);
                lastFile = file;
                ++offers;
                ++offeredOf[file];
                // Taken back only once it is on screen: a kill may come before.
                anyYes = anyYes || answer == "Y";
            } else if (word == "delete") {
                std::string yes;
                in >> yes;
                if (yes == "Y")
                    ++deletedOf[lastFile];
            } else if (word == "recovered") {
                std::string name;
                in >> name;
                recovered.push_back(out_ / name);
                ++recoveries;
                holding = true;
                {
                    const Leftover* shown = matchShown(lastFile, out_ / name);
                    if (shown == nullptr) {
                        std::string candidates;
                        for (const Leftover& l : leftovers_)
                            for (const fs::path& a : l.acceptable)
                                candidates += " " + l.file + ":" + a.filename().string();
                        problems.push_back("recovered a table that was never on screen: " + name +
                                           "; left:" + candidates);
                    } else {
                        removed_.insert(shown);
                    }
                }
                turns.push_back({0, true, lastFile, out_ / name});
            } else if (word == "saving") {
                std::string file, name;
                in >> file >> name;
                pending_[file].push_back(out_ / name);
            } else if (word == "saved") {
                holding = false;
                std::string file;
                in >> file;
                if (!pending_[file].empty()) {
                    files_[file] = pending_[file].back();
                    savedThisRound_[file].push_back(pending_[file].back());
                }
                pending_[file].clear();
            } else if (word == "turn") {
                Turn t;
                std::string number, name, changed;
                in >> number >> t.ms >> changed >> t.file >> name;
                t.changed = changed == "1";
                holding = holding && t.changed;
                t.snapshot = out_ / name;
                turns.push_back(t);
                started_ = true;
            } else if (word == "note") {
                if (line.find("could not be read") != std::string::npos ||
                    line.find("cannot be kept safe") != std::string::npos ||
                    line.find("could be recovered") != std::string::npos)
                    problems.push_back(line);
            } else if (word == "end") {
                ended = true;
            }
        }
        if (ended || run.killedAt == 0)
            return;
        bornOf(turns, run.killedAt, born);
    }

    // The table a killed run leaves behind, judged from its turns and the moment of the kill:
    // the last table it changed, shown as any of its turns since the last one more than a
    // second before the kill; that one must be offered when it was still unsaved then.
    void bornOf(const std::vector<Turn>& turns, long long killedAt, std::vector<Leftover>& born)
    {
        if (turns.empty() || !turns.back().changed)
            return;
        std::size_t safe = turns.size();
        for (std::size_t i = 0; i < turns.size(); ++i)
            if (turns[i].ms <= killedAt - 1000)
                safe = i;
        Leftover l;
        l.file = turns.back().file;
        // The turns back to the last one that was saved, closed or of another table.
        std::size_t first = turns.size() - 1;
        while (first > 0 && turns[first - 1].changed && turns[first - 1].file == l.file)
            --first;
        for (std::size_t i = first; i < turns.size(); ++i)
            if (safe == turns.size() || i >= safe)
                l.acceptable.push_back(turns[i].snapshot);
        l.mustOffer = safe < turns.size() && safe >= first;
        // Marked changed with nothing changed since the save (an undo, a sort of a sorted
        // table) leaves nothing to lose.
        const auto saved = files_.find(l.file);
        if (l.mustOffer && saved != files_.end() && saved->second && matchesAny(turns[safe].snapshot, {*saved->second}))
            l.mustOffer = false;
        born.push_back(std::move(l));
    }

    // The table taken back: one of the file's, or one of those a No deleted when it was not
    // known which (it is then the one still left, and one of the others is gone instead).
    const Leftover* matchShown(const std::string& file, const fs::path& shown)
    {
        for (const Leftover& l : leftovers_)
            if (l.file == file && removed_.count(&l) == 0 && matchesAny(shown, l.acceptable))
                return &l;
        for (auto it = maybeGone_.begin(); it != maybeGone_.end(); ++it) {
            if (it->file != file || !matchesAny(shown, it->acceptable))
                continue;
            for (auto other = leftovers_.begin(); other != leftovers_.end(); ++other) {
                if (other->file == file && removed_.count(&*other) == 0) {
                    std::swap(*other, *it);
                    return &*other;
                }
            }
        }
        return nullptr;
    }

    static bool matchesAny(const fs::path& table, const std::vector<fs::path>& acceptable)
    {
        const std::optional<CellStore> shown = readTable(table);
        for (const fs::path& a : acceptable) {
            const std::optional<CellStore> then = readTable(a);
            if (shown && then && tableDifference(*then, *shown, {.empty = EmptyCells::AsStored}).empty())
                return true;
        }
        return false;
    }

    // Each file holds a table saved to it: the last one before, or one of this round's (two
    // programs at once may save one file in either order).
    void checkFiles(std::vector<std::string>& problems)
    {
        for (auto& [file, expected] : files_) {
            std::vector<fs::path> acceptable = pending_[file];
            acceptable.insert(acceptable.end(), savedThisRound_[file].begin(), savedThisRound_[file].end());
            savedThisRound_[file].clear();
            if (expected)
                acceptable.push_back(*expected);
            if (!fs::exists(file)) {
                if (expected)
                    problems.push_back(file + " is gone");
                continue;
            }
            bool found = false;
            for (const fs::path& a : acceptable) {
                if (matchesAny(file, {a})) {
                    expected = a;
                    found = true;
                    break;
                }
            }
            if (!found)
                problems.push_back(file + " holds a table that was never saved to it");
            pending_[file].clear();
        }
    }

    fs::path folder_;
    fs::path out_;
    std::map<std::string, std::optional<fs::path>> files_;
    std::map<std::string, std::vector<fs::path>> pending_;
    std::map<std::string, std::vector<fs::path>> savedThisRound_;
    std::list<Leftover> leftovers_;
    std::list<Leftover> maybeGone_;
    std::set<const Leftover*> removed_;
};

} // namespace

// Sessions of a person's work through the program's real start, killed at random moments,
// one or two programs at once, every question answered at random: no file ever holds a table
// that was not saved to it, whatever was changed more than a second before a kill is offered
// at the next start, No with its confirmation deletes, Cancel keeps, nothing is offered twice.
TEST(KillAndRecoverTest, RandomSessionsKilledAtRandomNeverLoseOrMixUpTables)
{
    std::mt19937 rng(20261214);
    TempFolder temp("qelsessions");
    const fs::path data = temp.path() / "data";
    const fs::path out = temp.path() / "out";
    const fs::path folder = temp.path() / "tables";
    for (const fs::path& f : {data, out, folder})
        fs::create_directories(f);
    writeStartingTable(folder / "A.QEL");
    writeStartingTable(folder / "B.QEL");
    SessionModel model(folder, out);
    std::vector<std::string> problems;
    for (int round = 0; round < 16 && problems.empty(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int programs = rng() % 5 == 0 ? 2 : 1;
        std::vector<std::unique_ptr<Child>> children;
        std::vector<SessionModel::Run> runs(static_cast<std::size_t>(programs));
        for (int p = 0; p < programs; ++p) {
            std::vector<std::string> args = {QEL_RECOVERY_DRIVER,
                                             "session",
                                             std::to_string(rng() % 100000),
                                             out.string(),
                                             "r" + std::to_string(round) + "p" + std::to_string(p),
                                             folder.string()};
            if (rng() % 3 == 0)
                args.push_back((folder / (rng() % 2 == 0 ? "A.QEL" : "C.QEL")).string());
            children.push_back(std::make_unique<Child>(args, data));
        }
        // Each is killed at a random moment once it has played a turn, unless it ends first.
        const auto killAfter = std::chrono::milliseconds(200 + rng() % 2500);
        model.started_ = false;
        for (int p = 0; p < programs; ++p) {
            SessionModel::Run& run = runs[static_cast<std::size_t>(p)];
            Child& child = *children[static_cast<std::size_t>(p)];
            std::optional<std::chrono::steady_clock::time_point> firstTurn;
            bool toKill = false;
            while (const std::optional<std::string> l = child.line(30)) {
                run.lines.push_back(*l);
                if (*l == "end")
                    break;
                if (!firstTurn && l->starts_with("turn "))
                    firstTurn = std::chrono::steady_clock::now();
                toKill = firstTurn && std::chrono::steady_clock::now() - *firstTurn > killAfter;
                if (toKill)
                    break;
            }
            if (!toKill && (run.lines.empty() || run.lines.back() != "end"))
                problems.push_back("program " + std::to_string(p) + " of round " + std::to_string(round) +
                                   " died or hung by itself: see " + (data / "stderr.txt").string());
            if (run.lines.empty() || run.lines.back() != "end") {
                child.kill();
                run.killedAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
                // What it said before it died is still in the pipe.
                while (const std::optional<std::string> l = child.line(2))
                    run.lines.push_back(*l);
            }
        }
        model.judge(runs, problems);
        for (std::size_t p = 0; p < runs.size() && !problems.empty(); ++p) {
            std::printf("program %zu, killed at %lld:\n", p, runs[p].killedAt);
            for (const std::string& l : runs[p].lines)
                std::printf("  %s\n", l.c_str());
        }
    }
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    // QEL_KEEP_FAILED=FOLDER keeps the tables and what the programs wrote of a failed run.
    if (!problems.empty() && std::getenv("QEL_KEEP_FAILED") != nullptr)
        fs::copy(temp.path(), std::getenv("QEL_KEEP_FAILED"), fs::copy_options::recursive);
    EXPECT_GT(model.mustOffers, 0) << "no kill left a table that had to be offered";
    EXPECT_GT(model.recoveries, 0) << "nothing was recovered";
    std::printf("%d offers, %d recovered, %d that had to be offered\n", model.offers, model.recoveries,
                model.mustOffers);
}
