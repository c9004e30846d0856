/*
 * Carries a document's charts and formula objects into a workbook as additional package parts.
 * objects must come first: it keeps a copy of the objects and plans the charts. sheetEnd then
 * places the objects of one sheet, collects chart numbers from its cells, writes the references
 * into the sheet and leaves the drawing and comment parts to afterSheet. workbookEnd comes last
 * and writes the chart parts, because a chart's cells may lie on a later sheet than its frame. The
 * three steps share charts_, keyed by the object's index in objects_.
 */
#include "xlsx_objects.h"

#include <algorithm>
#include <cmath>

namespace sdc::conv {

namespace {

constexpr const char* kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// A prefix: the kind of relationship, such as "drawing" or "chart", is appended where it is used.
constexpr const char* kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kContentType = "application/vnd.openxmlformats-officedocument.";
// The values a workbook's charts cache, all charts together; past it a
// chart refers to its cells only.
constexpr uint64_t kMostCachedValues = 1 << 20;
// An inch is 914400 EMU, hence 914400 / 72 for a point and 914400 / 96 for a pixel.
constexpr uint64_t kEmuPerPoint = 12700, kEmuPerPixel = 9525;
constexpr uint32_t kDefaultColumnTwips = host::kDefaultColumnTwips, kDefaultRowTwips = host::kDefaultRowTwips;

// Both ends of a run belong to it, and the first run that holds the index wins. An index in no run
// gets the fallback.
uint32_t sizeAt(const std::vector<host::SizeRun>& runs, uint32_t index, uint32_t fallback) {
    for (const host::SizeRun& r : runs)
        if (index >= r.first && index <= r.last) return r.twips;
    return fallback;
}

// A column's width on screen as a workbook shows its width in characters
// (the twips over 127, as the sheet writes it): characters of 7 pixels.
uint64_t columnEmu(uint32_t twips) {
    // 1270 twips are 10 characters. The next line makes (2560 + 18) / 256 * 7 = 70.49, cut to 70
    // whole pixels, or 666750 EMU. The rounding to hundredths comes first, so that the pixels
    // follow from the width as the sheet states it.
    const double characters = std::round(twips * 100.0 / 127.0) / 100.0;
    return uint64_t(std::trunc((256 * characters + std::trunc(128.0 / 7)) / 256 * 7)) * kEmuPerPixel;
}

uint64_t rowEmu(uint32_t twips) {
    // There are 20 twips to a point. Multiplying in 64 bits before dividing keeps the fraction of
    // a point: 255 twips give 161925 EMU.
    return uint64_t(twips) * kEmuPerPoint / 20;
}

// element is the bare name, "from" or "to", used for both the opening and the closing tag. The
// cell numbers and offsets go out unchanged, the offsets in EMU.
void putCorner(XmlOut& out, const char* element, const XlsxCorner& c) {
    out.put("<xdr:");
    out.put(element);
    out.put("><xdr:col>");
    out.put(uint64_t(c.column));
    out.put("</xdr:col><xdr:colOff>");
    out.put(c.columnOffset);
    out.put("</xdr:colOff><xdr:row>");
    out.put(uint64_t(c.row));
    out.put("</xdr:row><xdr:rowOff>");
    out.put(c.rowOffset);
    out.put("</xdr:rowOff></xdr:");
    out.put(element);
    out.put('>');
}

std::string cellReference(uint32_t column, uint32_t row) {
    return host::cellName(column, row);
}

} // namespace

std::pair<XlsxCorner, XlsxCorner> xlsxCorners(const host::ObjectPlacement& placement,
                                              const std::vector<host::SizeRun>& columns,
                                              const std::vector<host::SizeRun>& rows) {
    auto corner = [&](const host::CellCorner& c) {
        XlsxCorner x;
        x.column = c.column;
        x.row = c.row;
        // The fraction is applied to the width the workbook will show, not to the document's own
        // twips: 0.5 in a column of 666750 EMU gives 333375. Columns and rows in no run count with
        // their default size.
        x.columnOffset = uint64_t(c.columnFraction * double(columnEmu(sizeAt(columns, c.column, kDefaultColumnTwips))));
        x.rowOffset = uint64_t(c.rowFraction * double(rowEmu(sizeAt(rows, c.row, kDefaultRowTwips))));
        return x;
    };
    return {corner(placement.from), corner(placement.to)};
}

void writeXlsxDrawing(XmlOut& out, const std::vector<XlsxChartFrame>& frames) {
    out.put(kXmlHeader);
    out.put("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
            " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
            " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">");
    for (size_t k = 0; k < frames.size(); ++k) {
        const XlsxChartFrame& f = frames[k];
        // With oneCell the chart moves with its first cell but keeps its size when columns or rows
        // are resized.
        out.put("<xdr:twoCellAnchor editAs=\"oneCell\">");
        putCorner(out, "from", f.corners.first);
        putCorner(out, "to", f.corners.second);
        out.put("<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"");
        // Ids must differ within a drawing; the frames take 2, 3, 4 and so on in list order.
        out.put(uint64_t(k) + 2);
        out.put("\" name=\"");
        out.attribute(f.name);
        // The transform is left at zero because the two anchor corners determine place and size.
        out.put("\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>"
                "<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm>"
                "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
                "<c:chart r:id=\"");
        // Must equal the Id that sheetEnd writes for this chart into the drawing's relationships.
        out.attribute(f.relationshipId);
        out.put("\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>");
    }
    out.put("</xdr:wsDr>");
}

void writeXlsxComments(XmlOut& out, const std::vector<XlsxComment>& comments) {
    out.put(kXmlHeader);
    out.put("<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors>");
    // One author entry for each comment, repeated names included, so that the position of a
    // comment is also its authorId below.
    for (const XlsxComment& c : comments) {
        out.put("<author>");
        out.text(c.author);
        out.put("</author>");
    }
    out.put("</authors><commentList>");
    for (size_t k = 0; k < comments.size(); ++k) {
        out.put("<comment ref=\"");
        out.put(cellReference(comments[k].column, comments[k].row));
        out.put("\" authorId=\"");
        out.put(uint64_t(k));
        out.put("\"><text><t xml:space=\"preserve\">");
        out.text(comments[k].text);
        out.put("</t></text></comment>");
    }
    out.put("</commentList></comments>");
}

// Writes the legacy VML drawing that gives each comment its box. Its list must be the one given to
// writeXlsxComments, as the two parts describe the same notes from two sides.
void writeXlsxCommentShapes(XmlOut& out, const std::vector<XlsxComment>& comments, uint32_t sheetNumber) {
    out.put("<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
            " xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
            "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"");
    // Names the block of shape ids that belongs to this sheet, from which the ids below are taken.
    out.put(uint64_t(sheetNumber));
    out.put("\"/></o:shapelayout>"
            "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
            "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>");
    for (size_t k = 0; k < comments.size(); ++k) {
        const XlsxComment& c = comments[k];
        out.put("<v:shape id=\"_x0000_s");
        // Each sheet has a block of 1024 ids starting at its number times 1024: the first comment
        // on sheet 2 is 2049.
        out.put(uint64_t(sheetNumber) * 1024 + k + 1);
        out.put("\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:144pt;"
                "height:40pt;z-index:");
        out.put(uint64_t(k) + 1);
        // The box is hidden until the reader points at the cell.
        out.put(";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/>"
                "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/>"
                "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
                "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>");
        // The anchor lists left column, offset, top row, offset, then right column, offset, bottom
        // row, offset. A comment at column 2, row 4 gives 3, 15, 4, 2, 5, 15, 7, 16: the box
        // starts one column to the right of its cell and ends three rows below.
        out.put(uint64_t(c.column) + 1);
        out.put(", 15, ");
        out.put(uint64_t(c.row));
        out.put(", 2, ");
        out.put(uint64_t(c.column) + 3);
        out.put(", 15, ");
        out.put(uint64_t(c.row) + 3);
        out.put(", 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>");
        // Row and Column tie the box to its cell. They are plain numbers counted from zero, where
        // the comments part uses a cell name.
        out.put(uint64_t(c.row));
        out.put("</x:Row><x:Column>");
        out.put(uint64_t(c.column));
        out.put("</x:Column></x:ClientData></v:shape>");
    }
    out.put("</xml>");
}

// The numbers of the ranges that charts draw on this sheet, for their caches.
void XlsxObjects::cacheValues(const host::Sheet& sheet) {
    for (auto& [index, chart] : charts_) {
        const host::CellRange& r = chart.plan.range;
        // Skips charts that draw on another sheet and those that already hold their numbers, so
        // none is counted twice.
        if (r.sheet != sheet.index || !chart.values.empty()) continue;
        const uint64_t count = uint64_t(chart.plan.series.size()) * chart.plan.categories.size();
        // A chart that does not fit is passed over, not the ones after it: with 1000000 values
        // cached, one of 100000 is left out and a later one of 40000 still goes in. valuesCached_
        // thus never exceeds the limit.
        if (valuesCached_ + count > kMostCachedValues) continue;
        valuesCached_ += count;
        // All places start without a number, so cells that the sheet does not hold stay gaps in
        // the chart.
        chart.values.assign(chart.plan.series.size(), SeriesValues(chart.plan.categories.size()));
        // values has one list for each series, so the rows are bounded by the last series and not
        // by the end of the range.
        const uint32_t lastRow = chart.plan.series.empty() ? r.firstRow : chart.plan.series.back().values.firstRow;
        for (const host::Cell& cell : sheet.cells()) {
            if (cell.column < r.firstColumn || cell.column > r.lastColumn || cell.row < r.firstRow || cell.row > lastRow)
                continue;
            if (cell.kind == host::CellKind::Text) continue;
            // Indexes count from the range's first cell: with a range starting at column 2, row 5,
            // the cell at column 4, row 6 goes to values[1][2].
            chart.values[cell.row - r.firstRow][cell.column - r.firstColumn] = cell.number;
        }
    }
}

// Handles one finished sheet. The order of writing matters: drawing has to stand before
// legacyDrawing in the worksheet, so charts come before comments.
void XlsxObjects::sheetEnd(const host::Sheet& sheet, XlsxSheetContext& context) {
    std::vector<host::SizeRun> columns, rows;
    // The sheet's runs are copied into the type that both SheetGrid and xlsxCorners take, so that
    // placement and offsets rest on the same sizes.
    for (const host::Sheet::SizeRun& r : sheet.columnWidths) columns.push_back({r.first, r.last, r.twips});
    for (const host::Sheet::SizeRun& r : sheet.rowHeights) rows.push_back({r.first, r.last, r.twips});

    const host::SheetGrid grid(columns, rows);
    std::vector<XlsxChartFrame> frames;
    std::vector<std::string> chartTargets;
    std::vector<size_t> formulas;
    std::vector<NoteCell> cells; // where each formula's top left corner stands
    for (size_t k = 0; k < objects_.objects.size(); ++k) {
        const host::DocumentObject& o = objects_.objects[k];
        if (o.sheet != sheet.index || !carries(o.kind)) continue;
        const host::ObjectPlacement placement = grid.place(o);
        if (o.kind == host::ObjectKind::Chart) {
            auto chart = charts_.find(k);
            if (chart == charts_.end()) continue; // its problem says why
            // Tells workbookEnd to write this chart's part, which the relationship recorded below
            // points to.
            chart->second.framed = true;
            // The id is built from the size before the push, so the first frame is rId1. Ids count
            // within this drawing, whereas the chart's number in the target counts through the
            // whole workbook.
            frames.push_back({xlsxCorners(placement, columns, rows), o.name, "rId" + std::to_string(frames.size() + 1)});
            chartTargets.push_back("../charts/chart" + std::to_string(chart->second.number) + ".xml");
        } else if (o.kind == host::ObjectKind::Formula && o.formula) {
            // formulas and cells grow in step: entry i of one belongs to entry i of the other, and
            // the loop over the comments relies on it.
            formulas.push_back(k);
            cells.push_back({placement.from.column, placement.from.row});
        }
    }
    // One comment a cell, the merged area's first where one covers it: the
    // texts of objects standing at the same cell together.
    toShownCells(cells, sheet);
    std::vector<XlsxComment> comments;
    std::map<std::pair<uint32_t, uint32_t>, size_t> commentAt; // by column and row
    for (size_t i = 0; i < cells.size(); ++i) {
        const host::DocumentObject& o = objects_.objects[formulas[i]];
        // emplace records the index the next comment would get, and does so only for a cell not
        // yet seen. Formulas at B2, C5 and B2 give two comments, the first with two lines of text
        // and the name of its first object as author.
        const auto [at, added] = commentAt.emplace(std::pair{cells[i].column, cells[i].row}, comments.size());
        if (added) comments.push_back({cells[i].column, cells[i].row, o.name, *o.formula});
        else comments[at->second].text += "\n" + *o.formula;
    }
    // Called even when nothing stands on this sheet, as a chart on another sheet may draw its
    // cells.
    cacheValues(sheet);

    const uint32_t n = context.sheetNumber();
    const std::string number = std::to_string(n);
    if (!frames.empty()) {
        const std::string id = context.relate(std::string(kRelationshipType) + "drawing", "../drawings/drawing" + number + ".xml");
        context.out().put("<drawing r:id=\"");
        context.out().put(id);
        context.out().put("\"/>");
        // The lists are captured by value, because the locals are gone once sheetEnd returns.
        context.afterSheet([frames, chartTargets, number](PackageWriter& package) {
            package.beginPart("xl/drawings/drawing" + number + ".xml", std::string(kContentType) + "drawing+xml");
            writeXlsxDrawing(package.out(), frames);
            package.endPart();
            package.beginPart("xl/drawings/_rels/drawing" + number + ".xml.rels",
                              "application/vnd.openxmlformats-package.relationships+xml");
            XmlOut& rels = package.out();
            rels.put(kXmlHeader);
            rels.put("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
            // frames and chartTargets were filled together, so k picks the id and the target of
            // the same chart.
            for (size_t k = 0; k < chartTargets.size(); ++k) {
                rels.put("<Relationship Id=\"");
                rels.put(frames[k].relationshipId);
                rels.put("\" Type=\"");
                rels.put(kRelationshipType);
                rels.put("chart\" Target=\"");
                rels.put(chartTargets[k]);
                rels.put("\"/>");
            }
            rels.put("</Relationships>");
            package.endPart();
        });
    }
    if (!comments.empty()) {
        const std::string shapes =
            context.relate(std::string(kRelationshipType) + "vmlDrawing", "../drawings/vmlDrawing" + number + ".vml");
        // The returned id is not needed: readers find the comments part by its relationship type,
        // and the sheet's XML names just the VML drawing.
        context.relate(std::string(kRelationshipType) + "comments", "../comments" + number + ".xml");
        context.out().put("<legacyDrawing r:id=\"");
        context.out().put(shapes);
        context.out().put("\"/>");
        context.afterSheet([comments, number, n](PackageWriter& package) {
            package.beginPart("xl/comments" + number + ".xml", std::string(kContentType) + "spreadsheetml.comments+xml");
            writeXlsxComments(package.out(), comments);
            package.endPart();
            package.beginPart("xl/drawings/vmlDrawing" + number + ".vml", std::string(kContentType) + "vmlDrawing");
            writeXlsxCommentShapes(package.out(), comments, n);
            package.endPart();
        });
    }
}

void XlsxObjects::objects(const host::DocumentObjects& objects) {
    // Kept as a copy, since sheetEnd and workbookEnd look objects up by the index that keys
    // charts_.
    objects_ = objects;
    // Each chart that can be drawn, numbered in the document's order; its
    // cells may lie on a sheet that ends before its own.
    for (size_t k = 0; k < objects_.objects.size(); ++k)
        if (std::optional<host::ChartPlan> plan = host::planChart(objects_.objects[k]))
            charts_.emplace(k, Chart{std::move(*plan), ++chartCount_, {}, false});
}

void XlsxObjects::workbookEnd(PackageWriter& package, const std::vector<std::string>& workbookNames) {
    // The map is ordered by object index, so the chart parts come out in document order.
    for (const auto& [index, chart] : charts_) {
        // A chart that no sheet framed is left out and its number is not reused, so the part names
        // may skip one: chart1, chart3.
        if (!chart.framed) continue;
        const host::DocumentObject& o = objects_.objects[index];
        const uint32_t sheet = chart.plan.range.sheet;
        // Null both for a sheet index past the workbook's names and for a sheet whose name is
        // empty.
        const std::string* name = sheet < workbookNames.size() && !workbookNames[sheet].empty() ? &workbookNames[sheet] : nullptr;
        if (!name) notes_.push_back("chart \"" + o.name + "\" refers to a sheet the workbook does not have; its series refer to none");
        package.beginPart("xl/charts/chart" + std::to_string(chart.number) + ".xml",
                          std::string(kContentType) + "drawingml.chart+xml");
        // The reference needs some sheet name, so "Sheet" stands in when there is none; the note
        // above reports it.
        writeXlsxChart(package.out(), chart.plan, name ? *name : std::string("Sheet"), chart.values);
        package.endPart();
    }
}

} // namespace sdc::conv
