// The objects on a document's sheets as the host rebuilds them: where the
// filter's drawing-layer calls place them (option 118), what their storages
// say they are (read by the host), and for charts the cells they draw.
#pragma once

#include "host/objects/chart_settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdc::host {

class TextDecoder;

enum class ObjectKind { Chart, Formula, Drawing, Other };
// "chart", "formula", "drawing", "other".
const char* objectKindName(ObjectKind kind);

// Hundredths of a millimetre from the sheet's top left corner.
struct ObjectRectangle {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct CellRange {
    uint32_t sheet = 0, firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
};

struct DocumentObject {
    ObjectKind kind = ObjectKind::Other;
    std::string name; // its storage's name, UTF-8; empty for a drawing
    uint32_t sheet = 0; // from 0; SDC_OBJECT_NO_SHEET: on a page past the last sheet
    bool onSheet() const;
    ObjectRectangle rectangle;
    uint32_t pageWidth = 0, pageHeight = 0; // the sheet's extent in the same units; 0 where not given
    std::optional<std::string> formula;     // a formula object's text, UTF-8
    std::optional<CellRange> range;         // a chart's cells
    std::optional<ChartSettings> chart;     // a chart's settings, its titles in UTF-8
    // What could not be read of it, for a note; empty when it read whole.
    std::string problem;
};

// What an embedded object's storage holds: its kind and its content, or why
// that could not be read. Read by the host from the file (object_storages.h).
struct StoredObject {
    ObjectKind kind = ObjectKind::Other;
    std::optional<std::string> formula; // the document's bytes
    std::optional<ChartSettings> chart; // titles as the document's bytes
    std::string problem;
};
// The storage of that name, or nullopt when the file has none.
using StoredObjectLookup = std::function<std::optional<StoredObject>(std::string_view name)>;

struct DocumentObjects {
    std::vector<DocumentObject> objects;
    // Objects past the most that are kept (kMostObjects), only counted.
    uint64_t leftOut = 0;
    // Said once per document: charts the list names that no object is, ...
    std::vector<std::string> notes;

    bool empty() const { return objects.empty() && leftOut == 0 && notes.empty(); }
};

// A document keeps at most this many objects; the rest are counted.
constexpr size_t kMostObjects = 10000;
// Of the file's storages that no object names, at most this many are read
// to learn whether they hold a chart or a formula (the rest are counted).
constexpr size_t kMostUnplacedStorages = 64;

// Collects the filter's OutDrawingObject and OutChartRange calls, and makes
// the document's objects of them once they are all in.
class ObjectCollector {
public:
    void drawingObject(const uint32_t* values, int32_t count, const char* name);
    void chartRange(const uint32_t* values, int32_t count, const char* name);
    bool any() const { return !calls_.empty() || !ranges_.empty() || leftOut_ != 0; }
    // Names and texts decoded from the document's character set; lookup
    // reads each named storage once (none: every embedded object is of kind
    // other, its storage not read). sheetCount: the document's sheets, which
    // a chart's range must lie on (0: not known). storages: the file's
    // storages, of which a chart or formula that no object places gets a
    // note (a drawing layer damaged or cut short loses them).
    DocumentObjects assemble(TextDecoder& decoder, const StoredObjectLookup& lookup, size_t sheetCount = 0,
                             const std::vector<std::string>& storages = {}) const;

private:
    struct Call {
        uint32_t values[9];
        std::optional<std::string> name;
    };
    struct Range {
        CellRange cells;
        std::string name;
    };
    std::vector<Call> calls_;
    std::vector<Range> ranges_;
    uint64_t leftOut_ = 0, rangesLeftOut_ = 0;
};

// "2 charts and 1 formula object", counting the objects for which keep is
// true (text empty when there is none).
struct ObjectCount {
    std::string text;
    uint64_t count = 0;
};
ObjectCount countObjects(const DocumentObjects& objects, const std::function<bool(const DocumentObject&)>& keep);

} // namespace sdc::host
