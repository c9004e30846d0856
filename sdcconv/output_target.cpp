#include "output_target.h"

#include <cerrno>
#include <cstring>

namespace sdc::conv {

namespace {

class FileTarget final : public OutputTarget {
public:
    explicit FileTarget(const std::filesystem::path& path) : file_(path) {}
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
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw standardOutputError(errno);
    }
    std::string name() const override { return "standard output"; }
};

class SpooledTarget final : public OutputTarget {
public:
    SpooledTarget() : spool_(std::tmpfile()) {
        if (!spool_) throw OutputError(std::string("cannot make a temporary file: ") + std::strerror(errno));
    }
    ~SpooledTarget() override { std::fclose(spool_); }
    std::FILE* file() override { return spool_; }
    void commit() override {
        if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0)
            throw OutputError(std::string("cannot write a temporary file: ") + std::strerror(errno));
        char buffer[64 * 1024];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, spool_)) > 0)
            if (std::fwrite(buffer, 1, n, stdout) != n) throw standardOutputError(errno);
        if (std::ferror(spool_)) throw OutputError("cannot read back a temporary file");
        if (std::fflush(stdout) != 0) throw standardOutputError(errno);
    }
    std::string name() const override { return "standard output"; }

private:
    std::FILE* spool_;
};

} // namespace

OutputError writeError(const OutputTarget& target, int error) {
    return OutputError("cannot write " + target.name() + (error ? std::string(": ") + std::strerror(error) : ""));
}

std::unique_ptr<OutputTarget> OutputTarget::toFile(const std::filesystem::path& path) {
    return std::make_unique<FileTarget>(path);
}

std::unique_ptr<OutputTarget> OutputTarget::toStandardOutput() {
    return std::make_unique<StandardOutputTarget>();
}

std::unique_ptr<OutputTarget> OutputTarget::spooledToStandardOutput() {
    return std::make_unique<SpooledTarget>();
}

} // namespace sdc::conv
