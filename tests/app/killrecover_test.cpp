// The whole program in its own process: edited through its commands, killed with SIGKILL at a
// random moment, started again, and the recovery question answered Yes through its prompts.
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
#include <poll.h>
#include <random>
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

std::optional<CellStore> readTable(const fs::path& file)
{
    CellStore s;
    if (!fs::exists(file) || !dbfile::readDatabase(file, s).opened())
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
        EXPECT_TRUE(said[0].starts_with(
            "asked: QeL Desktop ended without saving the changes to Contacts.QEL.||They were last recorded on "))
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
