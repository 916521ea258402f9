// info, read, write and set-time: one session per port, all served by one loop; each session's
// steps are decided here as the engine reports it identified or done with a job.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>

#include "base/ErrorInfo.h"
#include "cli/Commands.h"
#include "cli/FleetLoop.h"
#include "cli/InstrumentFacts.h"
#include "cli/InstrumentSession.h"
#include "cli/JsonOutput.h"
#include "cli/ListFiles.h"
#include "cli/ProgressDisplay.h"
#include "cli/Snapshot.h"
#include "lists/InstrumentFolder.h"
#include "lists/ListModel.h"
#include "lists/StorageDir.h"

namespace cli {
namespace {

using Lists = std::vector<std::vector<std::string>>;

// Strips spaces at both ends only, not tabs; "  AB " gives "AB" and an all-blank text gives "".
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Drops trailing spaces only and keeps leading ones, so padded list entries print as the
// instrument holds them.
std::string WithoutPadding(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string Port(int com) {
    return "COM" + std::to_string(com);
}

// The folder where the window keeps this instrument's lists. Raises EStorePath or EInstCode.
std::string InstrumentFolderOf(const InstrumentSession& session) {
    // The storage directory lookup can throw, so each caller wraps this in try and fails the
    // session, or records a note, on error.
    return lists::InstrumentFolder(lists::FindStorageDir(lists::SystemStorageEnvironment()),
                                   session.Serial());
}

// The files of the lists to send, under Load's rules; the problems have been said.
bool ReadFilesForSending(const std::string& folder, const std::vector<int>& chosen, Lists& files) {
    // Files are sized to every list and indexed by list number, so lists that were not chosen stay
    // empty. Notes are said per list as they come; problems are gathered and said together. Only
    // problems, not notes, make the result false.
    std::vector<ListFileProblem> problems;
    files.assign(lists::kFileListCount, {});
    for (const int list : chosen) {
        ListFileContent content = ReadListForSending(folder, list);
        problems.insert(problems.end(), content.problems.begin(), content.problems.end());
        SayFileProblems(content.notes);
        files[list] = std::move(content.entries);
    }
    SayFileProblems(problems);
    return problems.empty();
}

std::vector<std::string> ListNameArray(const std::vector<int>& chosen) {
    std::vector<std::string> names;
    for (const int list : chosen) names.push_back(ListName(list));
    return names;
}

int EntryCount(const std::vector<int>& chosen) {
    int count = 0;
    for (const int list : chosen) count += static_cast<int>(ListSize(list));
    return count;
}

// One instrument's part of a command: its session and what came of it.
struct Job {
    // Each job owns its session; Fleet holds jobs by unique_ptr, so the Job and session pointers
    // captured by callbacks stay valid while jobs_ grows.
    explicit Job(int com) : session(std::make_unique<InstrumentSession>(com)) {}
    std::unique_ptr<InstrumentSession> session;
    std::string folder;      // where the lists were saved (read) or came from (write)
    Lists files;             // write: what the files say
    bool filesGood = false;  // write: they can be sent as they stand
    Lists before;            // write: what the instrument held
    std::string snapshot;    // write: where that went
    std::vector<ChangeRecord> changes;
    std::vector<std::string> notes;  // said on standard error after the run
};

class Fleet {
  public:
    // Keeps a reference to options, which must outlive the Fleet; there is one job per port, in
    // the order the ports were given.
    Fleet(const Options& options) : options_(options) {
        for (const int com : options.ports) jobs_.push_back(std::make_unique<Job>(com));
    }

    std::vector<std::unique_ptr<Job>>& Jobs() { return jobs_; }

    // `afterRound`, when given, runs after each round of the loop (outside the engines).
    void Run(bool setClock, const std::function<void()>& afterRound = {}) {
        // The progress line is drawn only when not quiet and standard error is a terminal, so
        // redirected output is not mixed with it.
        ProgressDisplay progress(!options_.quiet && ::isatty(STDERR_FILENO) == 1);
        // The loop is made before any session starts, so each port opened by Start delivers its
        // events to this loop.
        FleetLoop loop;
        std::vector<InstrumentSession*> sessions;
        for (auto& job : jobs_) sessions.push_back(job->session.get());
        for (InstrumentSession* session : sessions) session->Start(setClock, options_.bluetooth);
        // afterRound runs before the progress update, so the display already shows any sessions
        // that afterRound started or failed.
        loop.Run(sessions, [&] {
            if (afterRound) afterRound();
            progress.Update(sessions);
        });
        progress.Clear();
    }

    // Each failure on standard error; 1 when there was one.
    int Conclude() const {
        // Notes are printed even for sessions that succeeded; only a Failed state sets the status
        // to 1.
        int status = 0;
        for (const auto& job : jobs_) {
            for (const std::string& note : job->notes)
                SayError(Port(job->session->Com()) + ": " + note);
            if (job->session->CurrentState() == InstrumentSession::State::Failed) {
                SayError(Port(job->session->Com()) + ": " + job->session->FailureReason());
                status = 1;
            }
        }
        return status;
    }

  private:
    const Options& options_;
    std::vector<std::unique_ptr<Job>> jobs_;
};

// A text the instrument gave, or null when it gave none.
void AddAnswer(JsonObject& object, const std::string& key, const std::string& text) {
    if (text.empty())
        object.AddNull(key);
    else
        object.Add(key, text);
}

JsonObject BaseJson(const InstrumentSession& session) {
    JsonObject object;
    object.Add("port", session.Com());
    AddAnswer(object, "serial", session.Serial());
    return object;
}

void AddError(JsonObject& object, const InstrumentSession& session) {
    if (session.CurrentState() == InstrumentSession::State::Failed)
        object.Add("error", Port(session.Com()) + ": " + session.FailureReason());
}

// Flushing after each line makes each result appear as soon as it is printed, even when stdout is
// a pipe.
void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// --- info and set-time --------------------------------------------------------------------------

int RunInfo(const Options& options, bool setClock) {
    // Info and set-time need only what identification gathers, so each session finishes as soon as
    // it is identified; setClock is passed on to Start.
    Fleet fleet(options);
    for (auto& job : fleet.Jobs()) {
        InstrumentSession* session = job->session.get();
        session->OnIdentified = [session] { session->Finish(); };
    }
    fleet.Run(setClock);
    // One reading of the time serves every instrument's calibration-day count.
    const std::time_t now = std::time(nullptr);
    for (auto& job : fleet.Jobs()) {
        const InstrumentSession& s = *job->session;
        const bool failed = s.CurrentState() == InstrumentSession::State::Failed;
        const auto days = CalibrationDays(s.Calibration(), now);
        std::optional<long long> offset;
        std::string clock;
        // The clock text is left empty when no clock was read; for an invalid clock, ClockText
        // returns "" and the offset is nothing.
        if (s.InstrumentClock()) {
            offset = ClockOffsetSeconds(*s.InstrumentClock(), s.ClockReadAt());
            clock = ClockText(*s.InstrumentClock());
        }
        // JSON prints one object per port, failed ones included with their error; text output
        // skips failed ports, which Conclude reports on standard error.
        if (options.json) {
            JsonObject object = BaseJson(s);
            AddAnswer(object, "type", Trimmed(s.InstrumentType()));
            AddAnswer(object, "software", Trimmed(s.Software()));
            AddAnswer(object, "calibration", Trimmed(s.Calibration()));
            AddAnswer(object, "clock", clock);
            object.Add("calibration_days", days).Add("clock_offset_s", offset);
            AddError(object, s);
            Print(object.Text());
            continue;
        }
        if (failed) continue;
        if (!setClock) {
            Print(Port(s.Com()) + "  serial " + s.Serial());
            Print("  type:         " + Trimmed(s.InstrumentType()));
            Print("  software:     " + Trimmed(s.Software()));
            // With days = -3 this prints "(overdue by 3 days)"; with 12 it prints "(12 days
            // left)"; an unparsable date adds nothing.
            Print("  calibration:  " + Trimmed(s.Calibration()) +
                  (days ? (*days < 0 ? "  (overdue by " + std::to_string(-*days) + " days)"
                                     : "  (" + std::to_string(*days) + " days left)")
                        : std::string()));
            Print("  clock:        " + (clock.empty() ? std::string("not a valid time") : clock) +
                  (offset ? "  (" + std::to_string(*offset) + " s from this computer)"
                          : std::string()));
        } else if (!options.quiet) {
            Print(Port(s.Com()) + " " + s.Serial() + ": clock set, the instrument reads " +
                  (clock.empty() ? std::string("no valid time") : clock));
        }
    }
    return fleet.Conclude();
}

// --- read ---------------------------------------------------------------------------------------

// Saves what the session read into `folder`, list by list. When a list cannot be saved the
// session fails naming that list's file and the lists saved before it: each file is whole, old
// or new, but the folder then holds a mix.
void SaveReadLists(InstrumentSession& session, const std::string& folder,
                   const std::vector<int>& chosen) {
    // Holds the lists already written, so a failure message can name them.
    std::vector<int> saved;
    for (const int list : chosen) {
        try {
            WriteList(folder, list, session.Entries(list));
        } catch (...) {
            const ErrorInfo error = DescribeCurrentException();
            session.Fail("read, but " + ListFilePath(folder, list) + " could not be saved (" +
                         error.message + "); " +
                         (saved.empty() ? std::string("no list was saved")
                                        : "saved before it: " + ListNames(saved)));
            return;
        }
        saved.push_back(list);
    }
    session.Finish();
}

int RunRead(const Options& options) {
    Fleet fleet(options);
    // With more than one port and a --dir, each instrument's lists go to a subfolder named by its
    // number, so the instruments do not share one folder.
    const bool several = options.ports.size() > 1;
    // Folder -> the port whose lists went there: two instruments answering with the same
    // number would otherwise have the second overwrite the first one's files.
    std::map<std::string, int> filled;
    for (auto& job : fleet.Jobs()) {
        InstrumentSession* session = job->session.get();
        Job* j = job.get();
        // false asks the transfer to read; OnJobDone receives the same flag when that transfer
        // ends.
        session->OnIdentified = [session, &options] { session->Transfer(options.lists, false); };
        // The folder is chosen only after the read, because it depends on the serial number the
        // instrument gave.
        session->OnJobDone = [session, j, &options, several, &filled](bool) {
            try {
                if (options.dir.empty())
                    j->folder = InstrumentFolderOf(*session);
                else if (several)
                    j->folder =
                        AsFolder(options.dir) + lists::InstrumentNumber(session->Serial()) + "/";
                else
                    j->folder = AsFolder(options.dir);
            } catch (...) {
                session->Fail("read, but there is no folder to save the lists in: " +
                              DescribeCurrentException().message);
                return;
            }
            // The first session to finish claims the folder; a later one with the same number
            // fails without saving, so the first one's files stay as they were.
            if (const auto other = filled.find(j->folder); other != filled.end()) {
                session->Fail("read, but not saved: the instrument on " + Port(other->second) +
                              " answered with the same number " + session->Serial() +
                              " and its lists are in " + j->folder);
                j->folder.clear();
                return;
            }
            filled.emplace(j->folder, session->Com());
            SaveReadLists(*session, j->folder, options.lists);
        };
    }
    fleet.Run(true);
    for (auto& job : fleet.Jobs()) {
        const InstrumentSession& s = *job->session;
        const bool done = s.CurrentState() == InstrumentSession::State::Done;
        if (options.json) {
            JsonObject object = BaseJson(s);
            object.AddJson("lists", JsonStringArray(ListNameArray(options.lists)))
                .Add("entries", done ? EntryCount(options.lists) : s.EntriesDone());
            if (done)
                object.Add("dir", job->folder);
            else
                object.AddNull("dir");
            AddError(object, s);
            Print(object.Text());
        } else if (done && !options.quiet) {
            Print(Port(s.Com()) + " " + s.Serial() + ": read " + ListNames(options.lists) + " (" +
                  std::to_string(EntryCount(options.lists)) + " entries) into " + job->folder);
        }
    }
    return fleet.Conclude();
}

// --- write --------------------------------------------------------------------------------------

void StartWrite(Job& job, const Options& options) {
    // The session's entries are overwritten with the file contents before the transfer runs with
    // true, meaning write.
    for (const int list : options.lists) job.session->Entries(list) = job.files[list];
    job.session->Transfer(options.lists, true);
}

// The read just ended, so the session's entries hold what the instrument had; they become the
// before-image. A dry run stops here. Otherwise the snapshot must be saved before any entry is
// sent; if it cannot be saved, the session fails with nothing written.
void KeepBackupAndWrite(Job& job, const Options& options) {
    InstrumentSession& session = *job.session;
    for (const int list : options.lists) job.before[list] = session.Entries(list);
    if (options.dryRun) {
        session.Finish();
        return;
    }
    try {
        job.snapshot = SaveSnapshot(InstrumentFolderOf(session), std::time(nullptr), options.lists,
                                    job.before);
    } catch (...) {
        session.Fail("nothing written: the snapshot could not be kept: " +
                     DescribeCurrentException().message);
        return;
    }
    StartWrite(job, options);
}

// Every entry the instrument took that differs from what it held goes into the change log, also
// when the write failed half-way: those entries have changed all the same.
void LogChanges(Job& job) {
    InstrumentSession& session = *job.session;
    // In list and entry order, however the transfer ran.
    std::vector<std::pair<int, int>> taken = session.TakenEntries();
    // Pairs sort by list first and entry second, so the log order does not depend on the order the
    // transfer took.
    std::sort(taken.begin(), taken.end());
    for (const auto& [list, entry] : taken) {
        const std::string& old = job.before.at(list).at(entry);
        const std::string& now = job.files.at(list).at(entry);
        if (old != now) job.changes.push_back({list, entry, old, now});
    }
    // A failure to append the change log becomes a note, not a failure, because the entries are
    // already on the instrument.
    try {
        AppendChangeLog(InstrumentFolderOf(session), std::time(nullptr),
                        lists::InstrumentNumber(session.Serial()), job.changes);
    } catch (...) {
        job.notes.push_back("written, but the change log could not be kept: " +
                            DescribeCurrentException().message);
    }
}

void WriteDone(Job& job, const Options& options) {
    InstrumentSession& session = *job.session;
    // Changes are logged before the not-taken check, so entries that were taken are recorded even
    // when the session then fails.
    if (!options.noBackup) LogChanges(job);
    const auto& notTaken = session.NotTakenEntries();
    // Entry numbers are shown counting from 1; the session holds them counting from 0.
    for (const NotTaken& n : notTaken)
        job.notes.push_back(ListName(n.list) + " entry " + std::to_string(n.entry + 1) +
                            " not taken: sent \"" + WithoutPadding(n.sent) +
                            "\", the instrument holds \"" + WithoutPadding(n.held) + "\"");
    if (!notTaken.empty()) {
        session.Fail("the instrument did not take " + std::to_string(notTaken.size()) +
                     " of the entries written");
        return;
    }
    session.Finish();
}

// With --dir, one set of files serves every instrument and is checked before the Fleet exists, so
// a bad file opens no port.
int RunWrite(const Options& options) {
    // Files from one folder for every instrument are checked before any port is opened.
    Lists shared;
    if (!options.dir.empty() && !ReadFilesForSending(options.dir, options.lists, shared)) {
        SayError(
            "refused: the list files cannot be sent as they stand; nothing was sent to any "
            "instrument");
        return 1;
    }
    Fleet fleet(options);
    // A dry run always reads first, even with noBackup, because it compares the files against what
    // the instrument holds.
    const bool backup = options.dryRun || !options.noBackup;
    // With a backup the job reads first, then OnJobDone(false) keeps the snapshot and starts the
    // write; without one it writes at once.
    auto begin = [&options, backup](Job& job) {
        if (backup)
            job.session->Transfer(options.lists, false);
        else
            StartWrite(job, options);
    };
    for (auto& job : fleet.Jobs()) {
        Job* j = job.get();
        InstrumentSession* session = job->session.get();
        // Sized to every list, so before[list] can be assigned for any chosen list.
        j->before.assign(lists::kFileListCount, {});
        session->OnIdentified = [j, session, &options, &shared, &begin] {
            if (!options.dir.empty()) {
                j->folder = AsFolder(options.dir);
                j->files = shared;
                begin(*j);
                return;
            }
            // Each instrument's own files: known once it has answered, and read at once; the
            // writes wait until every instrument's files have been read.
            try {
                j->folder = InstrumentFolderOf(*session);
                // A job whose files are read but not sendable stays Identified with filesGood
                // false, and release decides its fate.
                j->filesGood = ReadFilesForSending(j->folder, options.lists, j->files);
            } catch (...) {
                session->Fail(DescribeCurrentException().message);
            }
        };
        // Called with false after the backup read and with true after the write, so each job
        // passes through both branches in turn.
        session->OnJobDone = [j, &options](bool write) {
            if (write)
                WriteDone(*j, options);
            else
                KeepBackupAndWrite(*j, options);
        };
    }
    // Without --dir: once every instrument has answered (or failed), either all go on or, when
    // any one's files cannot be sent as they stand, none is written.
    bool released = !options.dir.empty();
    // Runs after each round. It waits while any session is neither Identified with its files read
    // nor Finished. For example, with three ports where one failed and two are Identified and one
    // of those has bad files, both Identified sessions are refused. The failed port does not block
    // or cause the refusal.
    auto release = [&] {
        if (released) return;
        bool refused = false;
        for (auto& job : fleet.Jobs()) {
            const auto state = job->session->CurrentState();
            if (state == InstrumentSession::State::Identified) {
                // ReadFilesForSending sizes files to every list, so an empty vector means this
                // job's files have not been read yet.
                if (job->files.empty()) return;  // not yet read
                refused = refused || !job->filesGood;
            } else if (!job->session->Finished()) {
                return;
            }
        }
        released = true;
        for (auto& job : fleet.Jobs()) {
            // Only sessions still waiting as Identified are started or refused; failed or finished
            // ones are left alone.
            if (job->session->CurrentState() != InstrumentSession::State::Identified) continue;
            if (refused)
                job->session->Fail(job->filesGood
                                       ? "refused: another instrument's list files cannot be "
                                         "sent as they stand; nothing was written"
                                       : "refused: the list files cannot be sent as they stand; "
                                         "nothing was written");
            else
                begin(*job);
        }
    };
    fleet.Run(true, release);
    for (auto& job : fleet.Jobs()) {
        const InstrumentSession& s = *job->session;
        // A session that failed during the write with no changes recorded is logged here, so the
        // entries it did take still reach the change log.
        const bool failedWriting = s.CurrentState() == InstrumentSession::State::Failed &&
                                   s.Writing() && job->changes.empty();
        if (failedWriting && !options.noBackup) LogChanges(*job);
    }
    for (auto& job : fleet.Jobs()) {
        const InstrumentSession& s = *job->session;
        const bool done = s.CurrentState() == InstrumentSession::State::Done;
        // A dry run compares each entry the instrument held with the file's entry and lists only
        // those that differ.
        if (options.dryRun) {
            std::vector<std::string> items;
            for (const int list : options.lists) {
                // Nothing is listed for a session that did not finish, since its before-image may
                // be incomplete.
                if (!done) break;
                for (std::size_t k = 0; k < job->files[list].size(); ++k) {
                    const std::string& held = job->before[list][k];
                    const std::string& file = job->files[list][k];
                    if (held == file) continue;
                    if (options.json) {
                        JsonObject change;
                        change.Add("list", ListName(list))
                            .Add("entry", static_cast<int>(k) + 1)
                            .Add("instrument", WithoutPadding(held))
                            .Add("file", WithoutPadding(file));
                        items.push_back(change.Text());
                    } else {
                        items.push_back(Port(s.Com()) + " " + s.Serial() + " " + ListName(list) +
                                        " " + std::to_string(k + 1) + ": \"" +
                                        WithoutPadding(held) + "\" -> \"" + WithoutPadding(file) +
                                        "\"");
                    }
                }
            }
            if (options.json) {
                JsonObject object = BaseJson(s);
                object.Add("dry_run", true).AddJson("changes", JsonArray(items));
                AddError(object, s);
                Print(object.Text());
            } else {
                for (const std::string& line : items) Print(line);
                if (done && !options.quiet)
                    Print(Port(s.Com()) + " " + s.Serial() + ": " + std::to_string(items.size()) +
                          " entries would change (dry run, nothing written)");
            }
            continue;
        }
        // Built for every port, but printed only in JSON; in text mode the same facts reach
        // standard error as notes through Conclude.
        std::vector<std::string> notTaken;
        for (const NotTaken& n : s.NotTakenEntries()) {
            JsonObject item;
            item.Add("list", ListName(n.list))
                .Add("entry", n.entry + 1)
                .Add("sent", WithoutPadding(n.sent))
                .Add("held", WithoutPadding(n.held));
            notTaken.push_back(item.Text());
        }
        if (options.json) {
            JsonObject object = BaseJson(s);
            object.AddJson("lists", JsonStringArray(ListNameArray(options.lists)))
                .Add("entries", done          ? EntryCount(options.lists)
                                : s.Writing() ? s.EntriesDone()
                                              : 0)
                .Add("changed", static_cast<int>(job->changes.size()));
            // No snapshot is kept with noBackup or after a failure before the write, and then null
            // is printed.
            if (job->snapshot.empty())
                object.AddNull("snapshot");
            else
                object.Add("snapshot", job->snapshot);
            object.AddJson("not_taken", JsonArray(notTaken));
            AddError(object, s);
            Print(object.Text());
        } else if (done && !options.quiet) {
            Print(Port(s.Com()) + " " + s.Serial() + ": wrote " + ListNames(options.lists) + " (" +
                  std::to_string(EntryCount(options.lists)) + " entries, " +
                  (options.noBackup ? std::string("no backup")
                                    : std::to_string(job->changes.size()) + " changed; snapshot " +
                                          job->snapshot) +
                  ")");
        }
    }
    return fleet.Conclude();
}

}  // namespace

// Set-time is info run with the clock set; the result is the status from Conclude.
int RunInstruments(const Options& options) {
    switch (options.command) {
        case Command::Info:
            return RunInfo(options, false);
        case Command::SetTime:
            return RunInfo(options, true);
        case Command::Read:
            return RunRead(options);
        case Command::Write:
            return RunWrite(options);
        // A command not handled here gives 2, apart from the 1 that Conclude returns for a failed
        // instrument.
        default:
            return 2;
    }
}

}  // namespace cli
