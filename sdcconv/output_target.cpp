/*
 * Implements the places an output can go: an atomic file, standard output, or either one behind a
 * byte counter. Callers write to file() and then call commit(). Behind the counter, bytes pass
 * from the counting stream into the inner target's stream, so the outer must be flushed before the
 * inner is committed.
 */
#include "output_target.h"

#include <cerrno>
#include <cstring>

namespace sdc::conv {

namespace {

class FileTarget final : public OutputTarget {
public:
    FileTarget(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing)
        : file_(std::move(directory), std::move(name), existing) {}
    std::FILE* file() override { return file_.file(); }
    void commit() override { file_.commit(); }
    std::string name() const override { return file_.target().string(); }

private:
    AtomicFile file_;
};

OutputError standardOutputError(int error) {
    return OutputError(std::string("cannot write standard output: ") + std::strerror(error));
}

class StandardOutputTarget final : public OutputTarget {
public:
    std::FILE* file() override { return stdout; }
    void commit() override {
        // ferror catches an earlier failed write that this flush alone would not report.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw standardOutputError(errno);
    }
    std::string name() const override { return "standard output"; }
};

class BudgetedTarget final : public OutputTarget {
public:
    BudgetedTarget(std::unique_ptr<OutputTarget> inner, OutputBudget& budget)
        : inner_(std::move(inner)), counted_(inner_->file(), budget) {}
    std::FILE* file() override { return counted_.file(); }
    void commit() override {
        // Bytes still buffered here are not yet counted. Flushing first lets a last block over the
        // limit fail before the inner target is committed.
        if (std::fflush(counted_.file()) != 0) throw writeError(*this, errno);
        inner_->commit();
    }
    std::string name() const override { return inner_->name(); }

private:
    // Must stay declared before counted_, which is built on its file and, being destroyed first,
    // flushes into it while it still exists.
    std::unique_ptr<OutputTarget> inner_;
    BudgetedFile counted_;
};

} // namespace

// The budget is kept by reference and must outlive the target; targets given the same budget draw
// on one total.
std::unique_ptr<OutputTarget> OutputTarget::withBudget(std::unique_ptr<OutputTarget> target, OutputBudget& budget) {
    return std::make_unique<BudgetedTarget>(std::move(target), budget);
}

OutputError writeError(const OutputTarget& target, int error) {
    // An error of 0 leaves the reason out, so the message ends with the name.
    return OutputError("cannot write " + target.name() + (error ? std::string(": ") + std::strerror(error) : ""));
}

std::unique_ptr<OutputTarget> OutputTarget::toFile(std::shared_ptr<const OutputDirectory> directory,
                                                   std::string name, Existing existing) {
    return std::make_unique<FileTarget>(std::move(directory), std::move(name), existing);
}

std::unique_ptr<OutputTarget> OutputTarget::toStandardOutput() {
    return std::make_unique<StandardOutputTarget>();
}

} // namespace sdc::conv
