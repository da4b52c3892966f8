// Reads the active sheet of an .xlsx/.xlsm workbook: a zip archive of XML parts.
//
//   _rels/.rels                  -> the workbook part (usually xl/workbook.xml)
//   xl/workbook.xml              <sheets><sheet name r:id/>, <workbookView activeTab>, date1904
//   xl/_rels/workbook.xml.rels   r:id -> sheet part; also the shared strings, styles, theme
//   xl/sharedStrings.xml         <si> texts referred to by index (t="s" cells)
//   xl/styles.xml                <fonts>, <numFmts> and <cellXfs>: a cell's s="n" picks an xf
//   xl/theme/theme1.xml          the twelve theme colours
//   xl/worksheets/sheetN.xml     <row r><c r s t><v>..</v> or <is><t>..</t></is></c></row>
//
// Every part is parsed with expat as it is inflated; nothing holds a whole sheet.
#include "excel/numberdisplay.h"
#include "excel/numberformatcode.h"
#include "excel/sheetreader.h"
#include "excel/xlsxcolour.h"
#include "excel/xlsxtext.h"
#include "excel/ziparchive.h"
#include "table/textrules.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace excel {

namespace {

// A text is kept up to a little more than a cell holds, so that a longer one is known and
// cut between characters when it is handed over.
constexpr std::size_t kMaxHeldTextBytes = textrules::MaxCellTextBytes + 8;

void appendCapped(std::string& to, const char* s, int len)
{
    if (to.size() < kMaxHeldTextBytes)
        to.append(s, std::min(static_cast<std::size_t>(len), kMaxHeldTextBytes - to.size()));
}

std::string_view localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// Attribute by local name ("r:id" answers to "id").
const char* attribute(const char** attrs, std::string_view name)
{
    for (int i = 0; attrs[i]; i += 2) {
        if (localName(attrs[i]) == name)
            return attrs[i + 1];
    }
    return nullptr;
}

int intAttribute(const char** attrs, std::string_view name, int fallback)
{
    const char* v = attribute(attrs, name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end && *end == '\0' && n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : fallback;
}

// An on/off element such as <b/>, <b val="0"/>, <i val="false"/>.
bool flagOn(const char** attrs)
{
    const char* v = attribute(attrs, "val");
    if (!v)
        return true;
    const std::string_view s(v);
    return !(s == "0" || s == "false" || s == "False" || s == "off");
}

// Base of every part's handler: expat callbacks with namespace prefixes taken off.
class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const char** attrs) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(const char*, int) {}
    // Set by a handler that has read all it needs.
    bool done = false;
    // The part's bytes handed to the parser so far.
    std::size_t bytesIn = 0;
};

struct ParseOutcome {
    bool found = false;
    bool ok = false;
    bool unsupported = false; // whole, but packed in a way this reader does not read
    std::string error;
};

// What a part that could not be read says to a person.
std::string partFailure(const ParseOutcome& outcome)
{
    if (outcome.unsupported)
        return "The workbook cannot be read: " + outcome.error +
               ". Open it in your spreadsheet program and save it as an Excel workbook (.xlsx), then import that file.";
    return "The workbook is damaged: " + outcome.error + ".";
}

ParseOutcome parsePart(ZipArchive& zip, const std::string& part, XmlHandler& handler)
{
    ParseOutcome outcome;
    if (!zip.contains(part))
        return outcome;
    outcome.found = true;
    XML_Parser parser = XML_ParserCreate(nullptr);
    struct Free {
        XML_Parser p;
        ~Free() { XML_ParserFree(p); }
    } freeParser{parser};
    struct Context {
        XML_Parser parser;
        XmlHandler* handler;
    } context{parser, &handler};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
            auto* c = static_cast<Context*>(data);
            c->handler->start(localName(name), attrs);
            if (c->handler->done)
                XML_StopParser(c->parser, XML_FALSE);
        },
        [](void* data, const XML_Char* name) {
            auto* c = static_cast<Context*>(data);
            c->handler->end(localName(name));
            if (c->handler->done)
                XML_StopParser(c->parser, XML_FALSE);
        });
    XML_SetCharacterDataHandler(
        parser, [](void* data, const XML_Char* s, int len) { static_cast<Context*>(data)->handler->text(s, len); });
    bool xmlFailed = false;
    const bool read = zip.read(part, [&](const char* bytes, std::size_t n) {
        handler.bytesIn += n;
        if (XML_Parse(parser, bytes, static_cast<int>(n), XML_FALSE) == XML_STATUS_ERROR) {
            xmlFailed = !handler.done;
            return false;
        }
        return true;
    });
    if (!xmlFailed && !handler.done && read && XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_ERROR)
        xmlFailed = !handler.done;
    if (xmlFailed) {
        outcome.error = part + " is not well-formed XML (" + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
        return outcome;
    }
    if (!read && !handler.done) {
        outcome.unsupported = !zip.unsupportedMethod().empty();
        outcome.error = part + (outcome.unsupported ? " is " + zip.unsupportedMethod() : " is damaged in the archive");
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

// ---- relationships -------------------------------------------------------------------

struct Relationship {
    std::string target; // a part name inside the archive
    std::string type;
};

// A relationship target relative to the folder of the part that names it, or absolute ("/xl/...").
std::string resolveTarget(const std::string& sourceFolder, std::string target)
{
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : sourceFolder + target;
    // Fold "a/../b" and "./".
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

class RelsHandler : public XmlHandler {
  public:
    explicit RelsHandler(std::string folder) : folder_(std::move(folder)) {}
    std::map<std::string, Relationship> byId;

    void start(std::string_view name, const char** attrs) override
    {
        if (name != "Relationship")
            return;
        const char* id = attribute(attrs, "Id");
        const char* target = attribute(attrs, "Target");
        const char* type = attribute(attrs, "Type");
        const char* mode = attribute(attrs, "TargetMode");
        if (!id || !target || (mode && std::string_view(mode) == "External"))
            return;
        byId[id] = {resolveTarget(folder_, target), type ? type : ""};
    }
    void end(std::string_view) override {}

    std::optional<std::string> targetOfType(std::string_view suffix) const
    {
        for (const auto& [id, rel] : byId) {
            if (rel.type.size() >= suffix.size() &&
                rel.type.compare(rel.type.size() - suffix.size(), suffix.size(), suffix) == 0)
                return rel.target;
        }
        return std::nullopt;
    }

  private:
    std::string folder_;
};

std::string folderOf(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relsOf(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + name + ".rels";
}

// ---- workbook ------------------------------------------------------------------------

class WorkbookHandler : public XmlHandler {
  public:
    struct Sheet {
        std::string name;
        std::string relId;
    };
    std::vector<Sheet> sheets;
    int activeTab = 0;
    bool date1904 = false;

    void start(std::string_view name, const char** attrs) override
    {
        if (name == "sheet") {
            const char* id = attribute(attrs, "id");
            const char* sheetName = attribute(attrs, "name");
            sheets.push_back({sheetName ? sheetName : "", id ? id : ""});
        } else if (name == "workbookView" && !viewSeen_) {
            viewSeen_ = true;
            activeTab = intAttribute(attrs, "activeTab", 0);
        } else if (name == "extLst") {
            ++extensionDepth_;
        } else if (name == "workbookPr" && extensionDepth_ == 0) {
            const char* v = attribute(attrs, "date1904");
            date1904 = v && (std::string_view(v) == "1" || std::string_view(v) == "true");
        }
    }
    void end(std::string_view name) override
    {
        if (name == "extLst" && extensionDepth_ > 0)
            --extensionDepth_;
    }

  private:
    bool viewSeen_ = false;
    // Inside an extension list elements of other vocabularies share the main one's local
    // names (Excel's x14:workbookPr): they say nothing of the workbook's own settings.
    int extensionDepth_ = 0;
};

// ---- theme ---------------------------------------------------------------------------

class ThemeHandler : public XmlHandler {
  public:
    Theme theme;

    void start(std::string_view name, const char** attrs) override
    {
        static constexpr std::string_view kSlots[12] = {"dk1",     "lt1",     "dk2",     "lt2",
                                                        "accent1", "accent2", "accent3", "accent4",
                                                        "accent5", "accent6", "hlink",   "folHlink"};
        if (name == "clrScheme") {
            inScheme_ = true;
            return;
        }
        if (!inScheme_)
            return;
        for (int i = 0; i < 12; ++i) {
            if (name == kSlots[i]) {
                slot_ = i;
                return;
            }
        }
        if (slot_ < 0)
            return;
        const char* value = nullptr;
        if (name == "srgbClr")
            value = attribute(attrs, "val");
        else if (name == "sysClr")
            value = attribute(attrs, "lastClr");
        Rgb rgb = 0;
        if (value && parseArgb(value, rgb))
            theme.scheme[static_cast<std::size_t>(slot_)] = rgb;
        slot_ = -1;
    }
    void end(std::string_view name) override
    {
        if (name == "clrScheme")
            done = true;
    }

  private:
    bool inScheme_ = false;
    int slot_ = -1;
};

// ---- styles --------------------------------------------------------------------------

// A font colour as the file gives it; resolved once the palette and theme are known.
struct ColourSpec {
    enum class Kind { Automatic, Rgb, Indexed, Theme } kind = Kind::Automatic;
    Rgb rgb = 0;
    int index = 0;
    double tint = 0;
};

struct FontInfo {
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    Colour color = 0;
    ColourSpec colourRef;
};

struct XfInfo {
    int fontId = 0;
    int numFmtId = 0;
};

class StylesHandler : public XmlHandler {
  public:
    std::vector<FontInfo> fonts;
    std::vector<XfInfo> xfs;
    std::map<int, std::string> numFmts;
    std::vector<Rgb> palette; // a workbook's own indexed colours, when it has them

    void start(std::string_view name, const char** attrs) override
    {
        if (name == "fonts" || name == "cellXfs" || name == "numFmts" || name == "indexedColors") {
            section_ = std::string(name);
        } else if (name == "dxfs" || name == "cellStyleXfs") {
            section_.clear();
        } else if (section_ == "numFmts" && name == "numFmt") {
            const char* code = attribute(attrs, "formatCode");
            numFmts[intAttribute(attrs, "numFmtId", -1)] = code ? code : "";
        } else if (section_ == "indexedColors" && name == "rgbColor") {
            Rgb rgb = 0;
            const char* v = attribute(attrs, "rgb");
            palette.push_back(v && parseArgb(v, rgb) ? rgb : 0);
        } else if (section_ == "fonts" && name == "font") {
            fonts.emplace_back();
            inFont_ = true;
        } else if (inFont_) {
            FontInfo& f = fonts.back();
            if (name == "b")
                f.bold = flagOn(attrs);
            else if (name == "i")
                f.italic = flagOn(attrs);
            else if (name == "u") {
                const char* v = attribute(attrs, "val");
                f.underlined = !v || std::string_view(v) == "single";
            } else if (name == "color")
                f.colourRef = colourRefOf(attrs);
        } else if (section_ == "cellXfs" && name == "xf") {
            xfs.push_back({intAttribute(attrs, "fontId", 0), intAttribute(attrs, "numFmtId", 0)});
        }
    }
    void end(std::string_view name) override
    {
        if (name == "font")
            inFont_ = false;
        else if (name == "fonts" || name == "cellXfs" || name == "numFmts" || name == "indexedColors")
            section_.clear();
    }

    // The fonts' colours in the table's byte order.
    void resolveColours(const Theme& theme)
    {
        for (FontInfo& f : fonts) {
            Rgb rgb = 0;
            switch (f.colourRef.kind) {
            case ColourSpec::Kind::Automatic:
                break;
            case ColourSpec::Kind::Rgb:
                rgb = f.colourRef.rgb;
                break;
            case ColourSpec::Kind::Indexed:
                rgb = f.colourRef.index >= 0 && static_cast<std::size_t>(f.colourRef.index) < palette.size() &&
                              f.colourRef.index < 64
                          ? palette[static_cast<std::size_t>(f.colourRef.index)]
                          : indexedColour(f.colourRef.index);
                break;
            case ColourSpec::Kind::Theme:
                rgb = theme.colour(f.colourRef.index);
                break;
            }
            f.color = fromRgb(applyTint(rgb, f.colourRef.tint));
        }
    }

  private:
    static ColourSpec colourRefOf(const char** attrs)
    {
        ColourSpec colourRef;
        if (const char* v = attribute(attrs, "rgb")) {
            if (parseArgb(v, colourRef.rgb))
                colourRef.kind = ColourSpec::Kind::Rgb;
        } else if (attribute(attrs, "theme")) {
            colourRef.kind = ColourSpec::Kind::Theme;
            colourRef.index = intAttribute(attrs, "theme", 1);
        } else if (attribute(attrs, "indexed")) {
            colourRef.kind = ColourSpec::Kind::Indexed;
            colourRef.index = intAttribute(attrs, "indexed", 64);
        }
        if (const char* tint = attribute(attrs, "tint"))
            colourRef.tint = std::strtod(tint, nullptr);
        return colourRef;
    }

    std::string section_;
    bool inFont_ = false;
};

// ---- shared strings ------------------------------------------------------------------

// All shared strings in one buffer: a workbook of two million texts costs their bytes
// plus eight bytes each.
class SharedStrings : public XmlHandler {
  public:
    explicit SharedStrings(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    std::string_view at(long index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= ends_.size())
            return {};
        const std::size_t begin = index == 0 ? 0 : ends_[static_cast<std::size_t>(index - 1)];
        return std::string_view(pool_).substr(begin, ends_[static_cast<std::size_t>(index)] - begin);
    }

    void start(std::string_view name, const char**) override
    {
        if (name == "si") {
            inItem_ = true;
            current_.clear();
        } else if (name == "rPh") {
            inPhonetic_ = true;
        } else if (name == "t" && inItem_ && !inPhonetic_) {
            inText_ = true;
        }
    }
    void end(std::string_view name) override
    {
        if (name == "si") {
            pool_ += unescapeText(current_);
            ends_.push_back(pool_.size());
            inItem_ = false;
            // Empty texts cost their index entry: a few megabytes of "<si/>" are millions.
            if (pool_.size() + ends_.size() * sizeof(std::size_t) > maxBytes_)
                tooLarge = done = true;
        } else if (name == "rPh") {
            inPhonetic_ = false;
        } else if (name == "t") {
            inText_ = false;
        }
    }
    void text(const char* s, int len) override
    {
        if (inText_)
            appendCapped(current_, s, len);
    }

    bool tooLarge = false;

  private:
    std::size_t maxBytes_;
    std::string pool_;
    std::vector<std::size_t> ends_;
    std::string current_;
    bool inItem_ = false;
    bool inPhonetic_ = false;
    bool inText_ = false;
};

// ---- the sheet -----------------------------------------------------------------------

struct CellStyle {
    FontInfo font;
    bool date = false;
    std::string dateCode;
    std::string numberCode; // empty: general
};

// The code of a built-in number format other than a date's; empty for general and text.
std::string_view builtinNumberCode(int numFmtId)
{
    switch (numFmtId) {
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 37:
        return "#,##0 ;(#,##0)";
    case 38:
        return "#,##0 ;[Red](#,##0)";
    case 39:
        return "#,##0.00;(#,##0.00)";
    case 40:
        return "#,##0.00;[Red](#,##0.00)";
    default:
        return {};
    }
}

// The text of a number as a cell's style shows it.
std::string shownNumber(double number, const CellStyle* style, bool date1904)
{
    if (style && style->date)
        return formatDate(number, style->dateCode, date1904);
    if (style && !style->numberCode.empty()) {
        if (std::optional<std::string> shown = numberAsShown(number, style->numberCode))
            return *std::move(shown);
    }
    return generalNumber(number);
}

// A sheet's cells may hold this much text, and more only as the sheet grows: a few kilobytes
// naming one long shared text thousands of times are refused before the texts are made.
constexpr std::size_t kFreeTextBytes = std::size_t{96} << 20;
constexpr std::size_t kTextBytesPerSheetByte = 32;

class SheetHandler : public XmlHandler {
  public:
    SheetHandler(const ReadLimits& limits, const CellSink& sink, const SharedStrings& strings,
                 const std::vector<CellStyle>& styles, bool date1904, ReadResult& result)
        : limits_(limits), sink_(sink), strings_(strings), styles_(styles), date1904_(date1904), result_(result)
    {
    }

    void start(std::string_view name, const char** attrs) override
    {
        if (name == "row") {
            // A row number past a sheet's last row, or none at all, places nothing: its cells
            // are left out.
            const char* given = attribute(attrs, "r");
            const int r = given ? intAttribute(attrs, "r", 0) : row_ + 1;
            inRow_ = true;
            row_ = r > 0 && r <= kSheetRows ? r : 0;
            rowKnown_ = row_ != 0;
            column_ = 0;
            if (rowKnown_ && limits_.progress && (row_ & 1023) == 0)
                limits_.progress(row_);
        } else if (name == "c") {
            inCell_ = true;
            value_.clear();
            inlineText_.clear();
            type_ = attribute(attrs, "t") ? attribute(attrs, "t") : "n";
            style_ = intAttribute(attrs, "s", 0);
            formula_ = false;
            // A cell outside any row has no place, whatever it names.
            placed_ = rowKnown_ && inRow_;
            int r = row_, c = column_ + 1;
            if (const char* ref = attribute(attrs, "r"); ref && inRow_)
                placed_ = parseReference(ref, r, c);
            if (placed_) {
                row_ = r;
                column_ = c;
            }
        } else if (name == "col") {
            noteWidth(attrs);
        } else if (inCell_ && name == "v") {
            inValue_ = true;
        } else if (inCell_ && name == "f") {
            formula_ = true;
        } else if (inCell_ && name == "rPh") {
            inPhonetic_ = true;
        } else if (inCell_ && name == "t" && !inPhonetic_) {
            inInlineText_ = true;
        }
    }

    void end(std::string_view name) override
    {
        if (name == "v") {
            inValue_ = false;
        } else if (name == "t") {
            inInlineText_ = false;
        } else if (name == "rPh") {
            inPhonetic_ = false;
        } else if (name == "c") {
            inCell_ = false;
            deliver();
        } else if (name == "row") {
            inRow_ = false;
        }
    }

    void text(const char* s, int len) override
    {
        if (inValue_)
            appendCapped(value_, s, len);
        else if (inInlineText_)
            appendCapped(inlineText_, s, len);
    }

  private:
    // A cell reference such as "AB12" (a sheet has at most 16384 columns and 1048576 rows);
    // false when it is none.
    static bool parseReference(const char* ref, int& row, int& column)
    {
        int c = 0, r = 0;
        const char* p = ref;
        for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
            c = c * 26 + ((*p | 0x20) - 'a' + 1);
            if (c > 16384)
                return false;
        }
        for (; *p >= '0' && *p <= '9'; ++p) {
            r = r * 10 + (*p - '0');
            if (r > 1048576)
                return false;
        }
        if (*p != '\0' || c == 0 || r == 0)
            return false;
        column = c;
        row = r;
        return true;
    }

    void deliver()
    {
        const CellStyle* style = style_ >= 0 && static_cast<std::size_t>(style_) < styles_.size()
                                     ? &styles_[static_cast<std::size_t>(style_)]
                                     : nullptr;
        cell_.text.clear();
        if (formula_ && value_.empty() && type_ != "inlineStr") {
            ++result_.formulas; // a spreadsheet program computes it; nothing here does
            return;
        }
        if (type_ == "s") {
            char* end = nullptr;
            const long index = std::strtol(value_.c_str(), &end, 10);
            const std::string_view shared = end != value_.c_str() ? strings_.at(index) : std::string_view();
            if (!affordable(shared.size()))
                return;
            cell_.text = shared;
        } else if (type_ == "inlineStr") {
            cell_.text = unescapeText(inlineText_);
        } else if (type_ == "b") {
            if (!value_.empty())
                cell_.text = value_ == "1" || value_ == "true" ? "TRUE" : "FALSE";
        } else if (type_ == "str" || type_ == "e" || type_ == "d") {
            cell_.text = unescapeText(value_);
        } else if (!value_.empty()) {
            char* end = nullptr;
            const double number = std::strtod(value_.c_str(), &end);
            cell_.text = end == value_.c_str() ? value_ : shownNumber(number, style, date1904_);
        }
        if (cell_.text.empty())
            return;
        if (!placed_) {
            ++result_.unplaced;
            return;
        }
        result_.farthestRow = std::max(result_.farthestRow, row_);
        result_.farthestColumn = std::max(result_.farthestColumn, column_);
        if (row_ > limits_.maxRows) {
            done = true; // the rest of the sheet lies beyond what was asked for
            return;
        }
        if (column_ > limits_.maxColumns)
            return;
        if (textrules::cutToCellLimit(cell_.text))
            ++result_.shortened;
        if (!affordable(type_ == "s" ? 0 : cell_.text.size()))
            return;
        textBytes_ += cell_.text.size();
        const FontInfo font = style ? style->font : FontInfo{};
        cell_.bold = font.bold;
        cell_.italic = font.italic;
        cell_.underlined = font.underlined;
        cell_.color = font.color;
        sink_(row_, column_, cell_);
        ++result_.cells;
        result_.rows = std::max(result_.rows, row_);
        result_.columns = std::max(result_.columns, column_);
    }

    // <col min="1" max="3" width="12.5"/>: the width of columns 1 to 3.
    void noteWidth(const char** attrs)
    {
        const int first = std::max(1, intAttribute(attrs, "min", 0));
        const int last = std::min(intAttribute(attrs, "max", 0), limits_.maxColumns);
        const char* width = attribute(attrs, "width");
        const double w = width ? std::strtod(width, nullptr) : 0;
        if (!(w > 0 && w <= 255 + 1) || first > last)
            return;
        if (result_.columnWidths.size() < static_cast<std::size_t>(last) + 1)
            result_.columnWidths.resize(static_cast<std::size_t>(last) + 1, 0);
        for (int k = first; k <= last; ++k)
            result_.columnWidths[static_cast<std::size_t>(k)] = w;
    }

    // False, and the read stopped, when `bytes` more text would pass what the sheet may hold.
    bool affordable(std::size_t bytes)
    {
        const std::size_t allowed = std::min(limits_.maxTextBytes, kFreeTextBytes + kTextBytesPerSheetByte * bytesIn);
        if (textBytes_ + bytes <= allowed)
            return true;
        tooMuchText = done = true;
        repeatedTexts = textBytes_ + bytes <= limits_.maxTextBytes;
        return false;
    }

  public:
    bool tooMuchText = false;
    bool repeatedTexts = false; // more text than the sheet's size allows, less than the limit

  private:
    static constexpr int kSheetRows = 1048576;

    const ReadLimits& limits_;
    const CellSink& sink_;
    const SharedStrings& strings_;
    const std::vector<CellStyle>& styles_;
    bool date1904_;
    ReadResult& result_;
    int row_ = 0;
    int column_ = 0;
    bool rowKnown_ = true;
    bool inRow_ = false;
    bool formula_ = false;
    bool placed_ = true;
    std::size_t textBytes_ = 0;
    bool inCell_ = false;
    bool inValue_ = false;
    bool inInlineText_ = false;
    bool inPhonetic_ = false;
    std::string type_;
    int style_ = 0;
    std::string value_;
    std::string inlineText_;
    SheetCell cell_;
};

std::string sheetNames(const std::vector<WorkbookHandler::Sheet>& sheets)
{
    std::string names;
    for (const auto& s : sheets)
        names += (names.empty() ? "\"" : ", \"") + s.name + "\"";
    return names;
}

ReadResult fail(std::string error)
{
    ReadResult r;
    r.error = std::move(error);
    return r;
}

// The workbook part the package's relationships name, else the usual one.
std::string workbookPartOf(ZipArchive& zip)
{
    std::string workbookPart = "xl/workbook.xml";
    RelsHandler root("");
    if (parsePart(zip, "_rels/.rels", root).ok) {
        for (const auto& [id, rel] : root.byId) {
            if (rel.type.ends_with("/officeDocument"))
                workbookPart = rel.target;
        }
    }
    return workbookPart;
}

ReadResult readArchive(ZipArchive& zip, const ReadLimits& limits, const CellSink& sink)
{
    if (zip.contains("xl/workbook.bin"))
        return fail("It is an Excel binary workbook (.xlsb), which cannot be read. Open it in your spreadsheet "
                    "program and save it as an Excel workbook (.xlsx), then import that file.");
    if (zip.readSmall("mimetype", 64).starts_with("application/vnd.oasis.opendocument"))
        return fail("It is an OpenDocument spreadsheet (.ods), which cannot be read. Open it in your spreadsheet "
                    "program and save it as an Excel workbook (.xlsx), then import that file.");

    const std::string workbookPart = workbookPartOf(zip);
    WorkbookHandler workbook;
    const ParseOutcome book = parsePart(zip, workbookPart, workbook);
    if (!book.found)
        return fail("It is not a workbook: the archive holds no workbook part.");
    if (!book.ok)
        return fail(partFailure(book));
    if (workbook.sheets.empty())
        return fail("The workbook has no sheet.");

    RelsHandler rels(folderOf(workbookPart));
    const ParseOutcome relsRead = parsePart(zip, relsOf(workbookPart), rels);
    if (relsRead.found && !relsRead.ok)
        return fail(partFailure(relsRead));
    std::size_t active =
        workbook.activeTab >= 0 && static_cast<std::size_t>(workbook.activeTab) < workbook.sheets.size()
            ? static_cast<std::size_t>(workbook.activeTab)
            : 0;
    if (!limits.sheet.empty()) {
        const auto named = std::ranges::find_if(workbook.sheets, [&](const auto& s) { return s.name == limits.sheet; });
        if (named == workbook.sheets.end())
            return fail("The workbook has no sheet named \"" + limits.sheet +
                        "\"; its sheets: " + sheetNames(workbook.sheets) + ".");
        active = static_cast<std::size_t>(named - workbook.sheets.begin());
    }
    std::string sheetPart;
    if (auto it = rels.byId.find(workbook.sheets[active].relId); it != rels.byId.end())
        sheetPart = it->second.target;
    else
        sheetPart = folderOf(workbookPart) + "worksheets/sheet" + std::to_string(active + 1) + ".xml";
    if (!zip.contains(sheetPart))
        return fail("The workbook is damaged: its sheet \"" + workbook.sheets[active].name + "\" is missing.");

    ThemeHandler theme;
    parsePart(zip, rels.targetOfType("/theme").value_or(folderOf(workbookPart) + "theme/theme1.xml"), theme);
    StylesHandler styles;
    const ParseOutcome stylesRead =
        parsePart(zip, rels.targetOfType("/styles").value_or(folderOf(workbookPart) + "styles.xml"), styles);
    if (stylesRead.found && !stylesRead.ok)
        return fail(partFailure(stylesRead));
    styles.resolveColours(theme.theme);
    std::vector<CellStyle> cellStyles;
    cellStyles.reserve(styles.xfs.size());
    for (const XfInfo& xf : styles.xfs) {
        CellStyle s;
        if (xf.fontId >= 0 && static_cast<std::size_t>(xf.fontId) < styles.fonts.size())
            s.font = styles.fonts[static_cast<std::size_t>(xf.fontId)];
        const auto code = styles.numFmts.find(xf.numFmtId);
        const std::string custom = code == styles.numFmts.end() ? std::string() : code->second;
        s.date = isDateFormat(xf.numFmtId, custom);
        if (s.date)
            s.dateCode = custom.empty() ? std::string(builtinDateCode(xf.numFmtId)) : custom;
        else
            s.numberCode = custom.empty() ? std::string(builtinNumberCode(xf.numFmtId)) : custom;
        cellStyles.push_back(std::move(s));
    }
    SharedStrings strings(limits.maxSharedTextBytes);
    const ParseOutcome stringsRead = parsePart(
        zip, rels.targetOfType("/sharedStrings").value_or(folderOf(workbookPart) + "sharedStrings.xml"), strings);
    if (stringsRead.found && !stringsRead.ok)
        return fail(partFailure(stringsRead));
    if (strings.tooLarge)
        return fail("The workbook's shared texts take more than " + std::to_string(limits.maxSharedTextBytes >> 20) +
                    " MB, more than can be read.");

    ReadResult result;
    SheetHandler sheet(limits, sink, strings, cellStyles, workbook.date1904, result);
    const ParseOutcome sheetRead = parsePart(zip, sheetPart, sheet);
    if (sheet.repeatedTexts)
        return fail("The sheet names its texts so often that they would take more than " +
                    std::to_string(kFreeTextBytes >> 20) + " MB plus " + std::to_string(kTextBytesPerSheetByte) +
                    " times the sheet's own size: the workbook is refused.");
    if (sheet.tooMuchText)
        return fail("The sheet holds more than " + std::to_string(limits.maxTextBytes >> 20) +
                    " MB of text, more than a table can hold.");
    if (!sheetRead.ok) {
        ReadResult failed = fail(partFailure(sheetRead));
        failed.cells = result.cells;
        failed.rows = result.rows;
        failed.columns = result.columns;
        return failed;
    }
    result.ok = true;
    return result;
}

} // namespace

std::vector<std::string> workbookSheets(const std::filesystem::path& file)
{
    std::vector<std::string> names;
    std::unique_ptr<ZipArchive> zip = ZipArchive::openFile(file);
    if (!zip)
        return names;
    WorkbookHandler workbook;
    if (!parsePart(*zip, workbookPartOf(*zip), workbook).ok)
        return names;
    for (const auto& sheet : workbook.sheets)
        names.push_back(sheet.name);
    return names;
}

ReadResult readWorkbook(const std::filesystem::path& file, const ReadLimits& limits, const CellSink& sink)
{
    std::unique_ptr<ZipArchive> zip = ZipArchive::openFile(file);
    if (!zip)
        return fail("It is not a workbook, or it is damaged: the file is not a complete zip archive.");
    return readArchive(*zip, limits, sink);
}

ReadResult readWorkbookBytes(std::string_view bytes, const ReadLimits& limits, const CellSink& sink)
{
    std::unique_ptr<ZipArchive> zip = ZipArchive::openBytes(bytes);
    if (!zip)
        return fail("It is not a workbook, or it is damaged: the file is not a complete zip archive.");
    return readArchive(*zip, limits, sink);
}

} // namespace excel
