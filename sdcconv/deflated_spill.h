// Deflated pieces kept aside until their part can be written: in memory up
// to a bound, then in a temporary file of no name (it goes with the
// process), each byte of it counted against --max-output as written. For a
// part whose order puts what is known last first (an ODF document's styles
// before its sheets), so that the sheets are streamed still.
#pragma once

#include "xml_out.h"

#include "host/values/memory_budget.h"

#include <cstdint>
#include <string>

namespace sdc::conv {

class OutputBudget;
class ZipArchive;

class DeflatedSpill final : public PieceSink {
public:
    DeflatedSpill(host::MemoryBudget& memory, OutputBudget* budget);
    ~DeflatedSpill() override;
    DeflatedSpill(const DeflatedSpill&) = delete;
    DeflatedSpill& operator=(const DeflatedSpill&) = delete;

    void take(DeflatedPiece& piece) override;
    uint32_t crc() const { return crc_; }
    uint64_t size() const { return size_; } // what the pieces inflate to
    // The pieces' bytes, in order, into the archive's open part.
    void writeTo(ZipArchive& archive);

private:
    void spill();
    void write(std::string_view bytes);

    host::MemoryBudget& memory_;
    OutputBudget* budget_;
    std::string held_;  // while it fits in memory
    int fd_ = -1;       // once it does not
    uint64_t fileBytes_ = 0;
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
};

} // namespace sdc::conv
