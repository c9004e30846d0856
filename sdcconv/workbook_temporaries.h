// The workbook library keeps each sheet in a temporary file of its own until
// the workbook closes. It ignores write errors there (a full scratch disk
// gave a gutted workbook and success), holds one descriptor per sheet (a
// workbook of a thousand sheets, or a few workbooks at once, ran out of
// them), and prints its own errors. While a Scope is in force on a thread,
// the files the library opens there with fdopen() are ours instead: every
// failed read or write is remembered for the workbook, a file idle while
// too many are open gives up its descriptor (parked under a name in a
// private directory) until it is used again, and the library's messages
// are kept for ours.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <span>
#include <string>

namespace sdc::conv {

class OutputBudget;

class WorkbookTemporaries {
public:
    // budget: what the library writes counts against it, when given.
    explicit WorkbookTemporaries(OutputBudget* budget = nullptr);
    // Files the library left open are orphaned: they keep their streams, but
    // no longer a descriptor nor a name.
    ~WorkbookTemporaries();
    WorkbookTemporaries(const WorkbookTemporaries&) = delete;
    WorkbookTemporaries& operator=(const WorkbookTemporaries&) = delete;

    // Where the library is told to make them: a private directory in
    // $TMPDIR (else /tmp), or that itself when none can be made there.
    const std::string& directory() const { return directory_; }
    // errno of the first read or write that failed; 0 when none did.
    int error() const { return error_; }
    // The first error message the library printed, without its decoration.
    const std::string& libraryMessage() const { return libraryMessage_; }
    // Why the workbook is incomplete, in words, or nothing.
    std::string problem() const;

    class Scope {
    public:
        explicit Scope(WorkbookTemporaries& temporaries);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WorkbookTemporaries* previous_;
    };

    // For the program's own fdopen(): the file that stands in for fd, or
    // null when no scope is in force on this thread.
    static std::FILE* adopt(int fd, const char* mode);
    // For the program's own fprintf to standard error: true when a scope is
    // in force and took the message.
    static bool takeMessage(std::FILE* stream, const char* format, va_list arguments);

    // Makes the streams of this workbook's files again, so that closing
    // them in the order given costs the same for each (see the .cpp).
    // A stream that cannot be made again is null, and the workbook failed.
    void putInClosingOrder(std::span<std::FILE** const> streams);

    void failed(int error);
    OutputBudget* budget() const { return budget_; }

private:
    OutputBudget* budget_;
    std::string base_, directory_;
    std::atomic<int> error_{0};
    std::string libraryMessage_;
};

} // namespace sdc::conv
