// Raw bytes as a file: opened through the host's compound file reader (or as
// a plain file when it is no compound file) and driven through the host's
// standard driver loop; then as a salvage reads it. The input's length
// chooses the other filter options.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/driver/document_file.h"
#include "host/driver/driver.h"
#include "host/objects/object_storages.h"
#include "host/services/host_control.h"
#include "host/streams/storage_error.h"

using namespace sdc;
using namespace sdc::fuzz;

namespace {

int g_file = -1;  // one memory file, rewritten for every input
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = memfd_create("sdcfuzz-input", 0);
    if (g_file < 0) Fail("memfd_create failed");
    g_path = "/proc/self/fd/" + std::to_string(g_file);
    Filter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(g_file, 0) != 0 || lseek(g_file, 0, SEEK_SET) != 0) Fail("cannot reset the input file");
    for (size_t at = 0; at < size;) {
        ssize_t put = write(g_file, data + at, size - at);
        if (put <= 0) Fail("cannot write the input file");
        at += size_t(put);
    }
    static std::string trace;
    trace.clear();
    const HostMemoryMark mark = HostMemoryMark::Now();
    // The input's length chooses the other options, so that the mutations
    // reach every mix of them: cell formats, full time stamps, workbook calls.
    host::setOption(kOptionCellFormats, (size & 1) != 0 ? 1 : 0);
    host::setOption(kOptionFullTimeStamps, (size & 2) != 0 ? 1 : 0);
    host::setOption(kOptionWorkbookCalls, (size & 4) != 0 ? 1 : 0);
    host::setOption(kOptionEmbeddedObjects, (size & 4) != 0 ? 1 : 0);
    // As it is, then as what a salvage gives back of it; what reading the
    // file takes bounded, as sdcconv bounds it, so that its limit is met too.
    for (bool salvage : {false, true}) {
        host::setOption(kOptionSalvage, salvage ? 1 : 0);
        host::MemoryBudget memory(64 << 20);
        try {
            host::DocumentFile file(g_path, salvage, &memory);
            {
                AnsweringSink sink(trace, 0, true);
                host::DriverOptions options;
                options.silentReadLimit = 1;  // VwStreamRead never returns without output
                host::DriveResult result = host::runDocument(Filter(), file.handle(), sink, options);
                if (result.damaged()) Fail("VwStreamRead returned without output");
                sink.flush();
            }
            file.rethrowFailure();
            if (file.storage() != nullptr && file.storage()->childrenOpen() != 0) Fail("a child stream was left open");
            // The embedded objects' storages, as sdcconv reads them beside the filter.
            if (file.storage() != nullptr) {
                const host::StoredObjectLookup lookup = host::storageLookup(file.storage()->file());
                for (const std::string& name : file.storage()->file().rootStorageNames()) lookup(name);
            }
        } catch (const host::StorageError&) {
            // not a file the host can open at all
        } catch (const host::MemoryLimitError&) {
            // a file whose tables need more than the limit
        }
        if (memory.held() != 0) Fail("memory a document held was not given back");
    }
    mark.CheckUnchanged();
    return 0;
}

extern "C" const char* __asan_default_options() { return SDC_FUZZ_ASAN_OPTIONS; }
