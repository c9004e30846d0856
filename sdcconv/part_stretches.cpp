/*
 * Has helpers fill stretches with deflated pieces and appends these to the part in order. A
 * StretchWriter serves one stretch after another with the same deflater and buffer, and
 * KeptPieces, the buffer's sink, moves what comes out into the current Stretch. The pool's second
 * callback then empties each stretch into part and adds up the replaced characters.
 */
#include "part_stretches.h"

#include "ordered_stretch_pool.h"

#include <vector>

namespace sdc::conv {

namespace {

struct Stretch {
    std::vector<DeflatedPiece> pieces;
    uint64_t deflated = 0;
    uint64_t replaced = 0;
    uint64_t bytes() const { return deflated; }
};

// Keeps a helper's pieces in its stretch.
class KeptPieces final : public PieceSink {
public:
    Stretch* into = nullptr;
    void take(DeflatedPiece& piece) override {
        into->deflated += piece.bytes.size();
        into->pieces.push_back(std::move(piece));
        piece = DeflatedPiece{};
    }
};

// A helper's deflater and markup, kept from one stretch to the next.
class StretchWriter {
public:
    StretchWriter(Unwritable unwritable, const std::function<void(size_t stretch, XmlOut& out)>& write)
        : out_(deflater_, unwritable), write_(write) {
        out_.sendTo(&kept_);
    }
    // out_ sends to this object's own kept_, so a copy would be tied to the original's.
    StretchWriter(const StretchWriter&) = delete;
    StretchWriter& operator=(const StretchWriter&) = delete;

    void operator()(size_t i, Stretch& s) {
        // Set before any text is written, since a full buffer hands over pieces in the middle of
        // write_.
        kept_.into = &s;
        try {
            write_(i, out_);
            out_.flush();
        } catch (...) {
            // Drops the unfinished text, which would otherwise open the next stretch written here.
            out_.clear();
            countReplaced(s);
            throw;
        }
        countReplaced(s);
    }

private:
    void countReplaced(Stretch& s) {
        // The count in out_ runs on across stretches: totals of 3 and then 5 give 3 and 2.
        s.replaced = out_.unwritableReplaced() - replacedBefore_;
        replacedBefore_ = out_.unwritableReplaced();
    }

    PieceDeflater deflater_;
    XmlOut out_;
    KeptPieces kept_;
    const std::function<void(size_t stretch, XmlOut& out)>& write_;
    uint64_t replacedBefore_ = 0;
};

} // namespace

uint64_t writeStretchesAside(XmlOut& part, size_t count, unsigned helpers,
                             const std::function<void(size_t stretch, XmlOut& out)>& write) {
    const Unwritable unwritable = part.unwritable();
    uint64_t replaced = 0;
    runOrderedStretches<Stretch>(
        count, helpers, kStretchesWaitingBytes, [&] { return StretchWriter(unwritable, write); },
        [&](Stretch& s) {
            for (DeflatedPiece& piece : s.pieces) {
                part.appendPiece(piece);
                std::string().swap(piece.bytes); // given back as soon as written (assigning would keep the room)
            }
            replaced += s.replaced;
        });
    return replaced;
}

} // namespace sdc::conv
