#include "counting_handles.h"

namespace sdc::bench {

CountingDocument::CountingDocument(StreamHandle inner) : inner_(inner) {
    document_.operations =
        StreamHandleRecord{docClose, docRead, docWrite, docSeek, docTell, docQuery, openChild, nullptr, nullptr};
    document_.owner = this;
}

int32_t CountingDocument::docClose(StreamHandle h) {
    StreamHandle in = documentOf(h).inner_;
    return in->close(in);
}
int32_t CountingDocument::docRead(StreamHandle h, void* b, uint32_t n, uint32_t* got) {
    StreamHandle in = documentOf(h).inner_;
    return in->read(in, b, n, got);
}
int32_t CountingDocument::docWrite(StreamHandle h, const void* b, uint32_t n, uint32_t* put) {
    StreamHandle in = documentOf(h).inner_;
    return in->write(in, b, n, put);
}
int32_t CountingDocument::docSeek(StreamHandle h, int32_t whence, int32_t offset) {
    StreamHandle in = documentOf(h).inner_;
    return in->seek(in, whence, offset);
}
int32_t CountingDocument::docTell(StreamHandle h, uint32_t* at) {
    StreamHandle in = documentOf(h).inner_;
    return in->tell(in, at);
}
int32_t CountingDocument::docQuery(StreamHandle h, int32_t q, intptr_t a) {
    StreamHandle in = documentOf(h).inner_;
    return in->query(in, q, a);
}

int32_t CountingDocument::openChild(StreamHandle* out, int32_t request, ChildStreamSpec* spec, int32_t flag) {
    CountingDocument& self = documentOf(spec->parent);
    ChildStreamSpec forwarded = *spec;
    forwarded.parent = self.inner_;
    StreamHandle inner = nullptr;
    int32_t result = self.inner_->openChild(&inner, request, &forwarded, flag);
    if (result != 0) {
        *out = nullptr;
        return result;
    }
    auto child = std::make_unique<Child>();
    child->record.operations = StreamHandleRecord{close, read, write, seek, tell, query, nullptr,
                                                  inner->seekWide ? seekWide : nullptr,
                                                  inner->tellWide ? tellWide : nullptr};
    child->record.owner = child.get();
    child->owner = &self;
    child->inner = inner;
    self.children_.push_back(std::move(child));
    *out = asHandle(self.children_.back()->record);
    return 0;
}

int32_t CountingDocument::close(StreamHandle h) {
    Child& c = childOf(h);
    ++c.owner->counts_.other;
    return c.inner->close(c.inner);
}
int32_t CountingDocument::read(StreamHandle h, void* b, uint32_t n, uint32_t* got) {
    Child& c = childOf(h);
    ++c.owner->counts_.reads;
    int32_t result = c.inner->read(c.inner, b, n, got);
    if (result == 0) c.owner->counts_.bytesRead += *got;
    return result;
}
int32_t CountingDocument::write(StreamHandle h, const void* b, uint32_t n, uint32_t* put) {
    Child& c = childOf(h);
    ++c.owner->counts_.other;
    return c.inner->write(c.inner, b, n, put);
}
int32_t CountingDocument::seek(StreamHandle h, int32_t whence, int32_t offset) {
    Child& c = childOf(h);
    ++c.owner->counts_.seeks;
    return c.inner->seek(c.inner, whence, offset);
}
int32_t CountingDocument::tell(StreamHandle h, uint32_t* at) {
    Child& c = childOf(h);
    ++c.owner->counts_.tells;
    return c.inner->tell(c.inner, at);
}
int32_t CountingDocument::query(StreamHandle h, int32_t q, intptr_t a) {
    Child& c = childOf(h);
    ++c.owner->counts_.queries;
    return c.inner->query(c.inner, q, a);
}
int32_t CountingDocument::seekWide(StreamHandle h, int32_t whence, int64_t offset) {
    Child& c = childOf(h);
    ++c.owner->counts_.seeks;
    return c.inner->seekWide(c.inner, whence, offset);
}
int32_t CountingDocument::tellWide(StreamHandle h, int64_t* at) {
    Child& c = childOf(h);
    ++c.owner->counts_.tells;
    return c.inner->tellWide(c.inner, at);
}

}  // namespace sdc::bench
