/*
 * Wraps a document handle so that calls on its child streams are counted on their way to the real
 * host. Opening a child opens the inner one first, then returns a record whose operations find
 * their Child through the owner pointer, add to the document's shared counts and forward. The
 * CountingDocument must outlive the handles it gives out.
 */
#include "counting_handles.h"

namespace sdc::bench {

CountingDocument::CountingDocument(StreamHandle inner) : inner_(inner) {
    using R = StreamHandleRecord;
    document_.operations = R{ToDocument<&R::close>::call, ToDocument<&R::read>::call,  ToDocument<&R::write>::call,
                             ToDocument<&R::seek>::call,  ToDocument<&R::tell>::call,  ToDocument<&R::query>::call,
                             openChild,                   nullptr,                     nullptr};
    document_.owner = this;
}

int32_t CountingDocument::openChild(StreamHandle* out, int32_t request, ChildStreamSpec* spec, int32_t flag) {
    CountingDocument& self = documentOf(spec->parent);
    ChildStreamSpec forwarded = *spec;
    // The inner host must find its own handle as parent, not this wrapper; the caller's spec stays
    // unchanged.
    forwarded.parent = self.inner_;
    StreamHandle inner = nullptr;
    int32_t result = self.inner_->openChild(&inner, request, &forwarded, flag);
    if (result != 0) {
        *out = nullptr;
        return result;
    }
    auto child = std::make_unique<Child>();
    using R = StreamHandleRecord;
    using C = HostCallCounts;
    child->record.operations =
        R{ToChild<&R::close, &C::other>::call,   read,
          ToChild<&R::write, &C::other>::call,   ToChild<&R::seek, &C::seeks>::call,
          ToChild<&R::tell, &C::tells>::call,    ToChild<&R::query, &C::queries>::call,
          nullptr,
          inner->seekWide ? ToChild<&R::seekWide, &C::seeks>::call : nullptr,
          inner->tellWide ? ToChild<&R::tellWide, &C::tells>::call : nullptr};
    child->record.owner = child.get();
    child->owner = &self;
    child->inner = inner;
    // Each Child is a separate heap object, so its handle stays valid when the vector grows.
    self.children_.push_back(std::move(child));
    *out = asHandle(self.children_.back()->record);
    return 0;
}

int32_t CountingDocument::read(StreamHandle h, void* b, uint32_t n, uint32_t* got) {
    Child& c = childOf(h);
    ++c.owner->counts_.reads;
    int32_t result = c.inner->read(c.inner, b, n, got);
    // Bytes count only for successful reads, while the call itself is counted either way.
    if (result == 0) c.owner->counts_.bytesRead += *got;
    return result;
}

}  // namespace sdc::bench
