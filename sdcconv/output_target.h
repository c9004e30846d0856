// Where one output goes: a file that appears whole on commit, or standard
// output, written as it goes.
#pragma once

#include "atomic_file.h"
#include "output_budget.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace sdc::conv {

class OutputTarget {
public:
    virtual ~OutputTarget() = default;
    static std::unique_ptr<OutputTarget> toFile(std::shared_ptr<const OutputDirectory> directory,
                                                std::string name, Existing existing);
    static std::unique_ptr<OutputTarget> toStandardOutput();
    // target, with what is written counted against budget.
    static std::unique_ptr<OutputTarget> withBudget(std::unique_ptr<OutputTarget> target, OutputBudget& budget);

    virtual std::FILE* file() = 0;
    // The output is complete; throws OutputError.
    virtual void commit() = 0;
    // For messages: the path, or "standard output".
    virtual std::string name() const = 0;
};

// "cannot write NAME: reason", for an error number from writing to target.
OutputError writeError(const OutputTarget& target, int error);

} // namespace sdc::conv
