#pragma once
// The commit of a run's output files (videos, snapshots, probe files).
//
// Until the run's first frame is complete everywhere, each output is written
// under a temporary name beside it, in its own folder, with its own extension
// (so an encoder picks the same format): ".<name>.unfinished-<pid>-<n><ext>".
// commit() renames every temporary over its output, at once, so the outputs of
// an earlier run are replaced only by a run that got that far; discard()
// removes the temporaries of a run that stopped before, leaving the earlier
// files as they were. After the commit every output is written at its own
// path. rename(2) replaces a file in one step and the temporary lies on the
// output's file system, so no moment leaves the output missing or half-made.
//
// An output reached through symbolic links is staged beside the file the links
// lead to, and that file is replaced. An output that names something other
// than a regular file (a folder, a device, a FIFO) or "-" is not staged: it is
// written where it is, as it would be without staging.
//
// Safe to use from the simulation thread and the render loop at once.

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
    // staged (see above).
    std::string open(const std::string& output);
    // Where `output` is written now: its temporary while it has one, else
    // `output`.
    std::string location(const std::string& output) const;

    // Renames each temporary over its output. One that does not exist yet
    // (its writer has not made it, or removed it after a failure) waits for
    // the next call, which the run makes once its encoders are closed; one
    // that never comes leaves its output as it was. A rename that fails leaves
    // that temporary in place, holding what the run wrote, and is reported
    // once all the others are done: std::runtime_error "The output <output>
    // could not be replaced by the new file (<reason>); what the run wrote to
    // it is kept in <temporary>" (one clause per failure). Does nothing after
    // discard().
    void commit();
    // Removes every temporary (a folder an encoder may have made there is
    // left). Does nothing after the commit.
    void discard();
    bool committed() const;

    // The render loop reports that the run's first frame went out to every
    // output; the run decides with it whether to commit when it ends.
    void firstFrameOut();
    bool isFirstFrameOut() const;

private:
    struct Staged {
        std::string output;     // as the run names it
        std::string target;     // the file replaced: output with its links followed
        std::string temporary;  // beside target
    };

    mutable std::mutex mutex_;
    std::vector<Staged> staged_;
    bool committed_ = false;
    bool discarded_ = false;
    bool first_frame_out_ = false;
};
