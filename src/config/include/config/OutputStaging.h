#pragma once
// The commit of a run's output files (videos, snapshots, probe files).
//
// Until the run's first frame is complete everywhere, each output is written
// under a temporary name beside it, in its own folder, with its own extension
// (so an encoder picks the same format): ".<name>.unfinished-<pid>-<n><ext>".
// A name that would make that longer than a file name may be (255 bytes) is
// shortened in it, keeping the extension (dropped only when it alone would
// not fit).
// commit() renames every temporary over its output, at once, so the outputs of
// an earlier run are replaced only by a run that got that far; discard()
// removes the temporaries of a run that stopped before, leaving the earlier
// files as they were. The run decides once: the first of commit() and stop()
// (a run that is stopping: an interrupt, an error, an encoder that failed)
// decides, and nothing changes that decision afterwards. After the commit
// every output is written at its own path. rename(2) replaces a file in one
// step and the temporary lies on the output's file system, so no moment
// leaves the output missing or half-made.
//
// An output reached through symbolic links is staged beside the file the links
// lead to, and that file is replaced. An output that names something other
// than a regular file (a folder, a device, a FIFO) or "-" is not staged: it is
// written where it is, as it would be without staging.
//
// The first open() of an output in a run (staged, or after the commit)
// removes the temporaries of that output that a run killed before its commit
// left (named exactly as above, by a process that no longer runs), and
// reports each through onNote().
//
// Safe to use from the simulation thread and the render loop at once.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class OutputStaging {
public:
    OutputStaging() = default;
    // discard(), unless the run committed or discarded already.
    ~OutputStaging();
    OutputStaging(const OutputStaging&) = delete;
    OutputStaging& operator=(const OutputStaging&) = delete;

    // The path to write `output` at from now: before the commit a new
    // temporary (a name no file has), registered for commit() and discard();
    // `output` itself after the commit, after a discard, or when it is not
    // staged (see above). The folder of the file that links lead to is made
    // when missing. `what` names the output in messages, with its key where
    // it has one (e.g. "fields_to_rasterize.pressure.output ('p.mp4')"; by
    // default "the output '<output>'"). A temporary name that the file
    // system cannot answer for (other than that no such file exists) throws
    // std::runtime_error "<what> cannot be written: looking up its temporary
    // name <temporary> failed: <reason>"; when 1000 names in a row are taken
    // by files, "<what> cannot be written: 1000 temporary names beside it
    // were tried, and each is taken by a file".
    std::string open(const std::string& output, const std::string& what = {});
    // Where `output` is written now: its temporary while it has one, else
    // `output`.
    std::string location(const std::string& output) const;

    // Renames each temporary over its output. One that does not exist yet
    // (its writer has not made it, or removed it after a failure) waits for
    // the next call, which the run makes once its encoders are closed; one
    // that never comes leaves its output as it was. A rename that fails leaves
    // that temporary in place, holding what the run wrote, and is reported
    // once all the others are done: std::runtime_error "<what> could not be
    // replaced by the new file (<reason>); what the run wrote to it is kept in
    // <temporary>" (one clause per failure; `what` as given to open(), "The
    // output '<output>'" by default). Does nothing after stop() or
    // discard() (unless the run had committed before).
    void commit();
    // The run is stopping (an interrupt, an error on either loop, an encoder
    // that failed): unless it has committed already, it never does. Its
    // temporaries stay registered (an output opened later is staged too)
    // until discard() removes them. Does nothing after the commit.
    void stop();
    // Removes every temporary (a folder an encoder may have made there is
    // left). Does nothing after the commit.
    void discard();
    bool committed() const;
    // Whether the run has decided not to commit: stop() or discard() came
    // first.
    bool stopped() const;

    // Where the removal of a killed run's temporary is reported (a line for
    // the run's Events.log); called without the lock held.
    void onNote(std::function<void(const std::string&)> note);

    // `output` with its symbolic links followed, also a last one whose target
    // does not exist yet (a writer creates it through the link); a chain
    // longer than the system follows is given back as it stands.
    static std::string fileOf(const std::string& output);

    // The temporary name of the file `name` (extension `extension`) for
    // process `pid`, number `n`, fitted to `limit` bytes.
    static std::string temporaryName(const std::string& name, const std::string& extension, long pid,
                                     unsigned long n, std::size_t limit = 255);
    // The most bytes the path of a temporary of `file` may have, in any
    // process and for any number: `file`'s folder, then a temporary name with
    // the longest process id and number.
    static std::size_t longestTemporaryPath(const std::string& file);

    // The render loop reports that the run's first frame went out to every
    // output; the run decides with it whether to commit when it ends.
    void firstFrameOut();
    bool isFirstFrameOut() const;

private:
    struct Staged {
        std::string output;     // as the run names it
        std::string what;       // as messages name it
        std::string target;     // the file replaced: output with its links followed
        std::string temporary;  // beside target
    };

    std::string openLocked(const std::string& output, const std::string& what, std::vector<std::string>& notes);

    mutable std::mutex mutex_;
    std::vector<Staged> staged_;
    bool committed_ = false;
    bool stopped_ = false;  // before the commit: it never comes
    bool discarded_ = false;
    bool first_frame_out_ = false;
    std::function<void(const std::string&)> note_;
    std::vector<std::string> swept_;  // files whose killed runs' temporaries were looked for
};
