// mathplist: reads the OpenType MATH table of one font with HarfBuzz and
// writes the math-data property list the engine loads beside the font.
//
//   mathplist <font.otf> <out.plist>
//
// Every length is in design units (the HarfBuzz font is scaled to units per
// em); the three percentage constants are written as the font gives them.
// Glyph names are the font's own. Keys are sorted so that the output is
// byte-identical on every run.
#include <hb-ot.h>
#include <hb.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pairs an output key with the HarfBuzz identifier used to look its value up. main walks the table
// built from this type and stores each result by key, so an entry's place in the table has no
// effect on the written order.
struct Constant {
    const char *key;
    hb_ot_math_constant_t constant;
};

// The constants the engine reads, under the names it reads them by.
const Constant kConstants[] = {
    {"AxisHeight", HB_OT_MATH_CONSTANT_AXIS_HEIGHT},
    {"FractionNumeratorDisplayStyleShiftUp", HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP},
    {"FractionNumeratorShiftUp", HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP},
    {"FractionDenominatorDisplayStyleShiftDown", HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN},
    {"FractionDenominatorShiftDown", HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN},
    {"FractionNumDisplayStyleGapMin", HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN},
    {"FractionNumeratorGapMin", HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN},
    {"FractionDenomDisplayStyleGapMin", HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN},
    {"FractionDenominatorGapMin", HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN},
    {"FractionRuleThickness", HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS},
    {"StackTopDisplayStyleShiftUp", HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP},
    {"StackTopShiftUp", HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP},
    {"StackBottomDisplayStyleShiftDown", HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN},
    {"StackBottomShiftDown", HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN},
    {"StackDisplayStyleGapMin", HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN},
    {"StackGapMin", HB_OT_MATH_CONSTANT_STACK_GAP_MIN},
    {"SuperscriptShiftUp", HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP},
    {"SuperscriptShiftUpCramped", HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED},
    {"SubscriptShiftDown", HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN},
    {"SuperscriptBaselineDropMax", HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX},
    {"SubscriptBaselineDropMin", HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN},
    {"SuperscriptBottomMin", HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN},
    {"SubscriptTopMax", HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX},
    {"SubSuperscriptGapMin", HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN},
    {"SuperscriptBottomMaxWithSubscript", HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT},
    {"SpaceAfterScript", HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT},
    {"ScriptPercentScaleDown", HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN},
    {"ScriptScriptPercentScaleDown", HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN},
    {"RadicalVerticalGap", HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP},
    {"RadicalDisplayStyleVerticalGap", HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP},
    {"RadicalRuleThickness", HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS},
    {"RadicalExtraAscender", HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER},
    {"RadicalKernBeforeDegree", HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE},
    {"RadicalKernAfterDegree", HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE},
    {"RadicalDegreeBottomRaisePercent", HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT},
    {"DisplayOperatorMinHeight", HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT},
    {"UpperLimitGapMin", HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN},
    {"UpperLimitBaselineRiseMin", HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN},
    {"LowerLimitGapMin", HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN},
    {"LowerLimitBaselineDropMin", HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN},
    {"AccentBaseHeight", HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT},
    {"OverbarExtraAscender", HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER},
    {"OverbarRuleThickness", HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS},
    {"OverbarVerticalGap", HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP},
    {"UnderbarExtraDescender", HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER},
    {"UnderbarRuleThickness", HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS},
    {"UnderbarVerticalGap", HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP},
};

// Minimal property-list value: integer, boolean, string, array or dictionary.
struct Value {
    // The kind selects the single field that write reads; the others keep their defaults and are
    // ignored. A default-constructed Value is therefore the integer 0.
    enum Kind { Integer, Boolean, String, Array, Dict } kind = Integer;
    long long integer = 0;
    bool boolean = false;
    std::string string;
    std::vector<Value> array;
    // std::map iterates in byte order of its keys, which is what makes the output independent of
    // insertion order: a part filled as advance, startConnector, endConnector, extender, glyph is
    // written as advance, endConnector, extender, glyph, startConnector. Assigning to a key that
    // is already present replaces its value.
    std::map<std::string, Value> dict;

    // The factories set the kind together with the matching field, so the two cannot disagree.
    // ofArray and ofDict start empty and are filled by the caller through the public member.
    static Value ofInt(long long v) { Value r; r.kind = Integer; r.integer = v; return r; }
    static Value ofBool(bool v) { Value r; r.kind = Boolean; r.boolean = v; return r; }
    static Value ofString(std::string v) { Value r; r.kind = String; r.string = std::move(v); return r; }
    static Value ofArray() { Value r; r.kind = Array; return r; }
    static Value ofDict() { Value r; r.kind = Dict; return r; }
};

// Works in a single pass over the input, so the ampersand of an entity it has just added is not
// escaped again. Quotes are left alone because the result is placed only between tags, never
// inside an attribute. Bytes of multi-byte UTF-8 characters fall through to the default case
// unchanged.
std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Recurses through arrays and dictionaries, with depth giving the number of leading tabs. Each
// call writes whole lines ending in a newline, so a nested value can follow its key or its opening
// tag directly.
void write(std::ostream &out, const Value &value, int depth)
{
    const std::string indent(depth, '\t');
    switch (value.kind) {
    case Value::Integer:
        out << indent << "<integer>" << value.integer << "</integer>\n";
        break;
    case Value::Boolean:
        out << indent << (value.boolean ? "<true/>" : "<false/>") << "\n";
        break;
    case Value::String:
        out << indent << "<string>" << escaped(value.string) << "</string>\n";
        break;
    case Value::Array:
        // An empty container takes the self-closing form, and the break here leaves the switch
        // before the opening tag is written.
        if (value.array.empty()) {
            out << indent << "<array/>\n";
            break;
        }
        out << indent << "<array>\n";
        for (const Value &item : value.array)
            write(out, item, depth + 1);
        out << indent << "</array>\n";
        break;
    case Value::Dict:
        if (value.dict.empty()) {
            out << indent << "<dict/>\n";
            break;
        }
        out << indent << "<dict>\n";
        for (const auto &[key, item] : value.dict) {
            // The key is indented one tab deeper than its dictionary, which matches the depth + 1
            // passed for the value below it.
            out << indent << "\t<key>" << escaped(key) << "</key>\n";
            write(out, item, depth + 1);
        }
        out << indent << "</dict>\n";
        break;
    }
}

// Reads a big-endian 16-bit number with a bounds check. On a read past the end it returns 0 and
// clears ok, and it never sets ok back to true, so a caller can chain several reads and test the
// flag once afterwards.
uint16_t be16(const char *data, unsigned length, unsigned offset, bool &ok)
{
    if (offset + 2 > length) {
        ok = false;
        return 0;
    }
    // Each byte goes through uint8_t first because char may be signed; a byte of 0xF4 would
    // otherwise widen to a negative number and spoil the high half. Bytes 0x01 0xF4 give 256 + 244
    // = 500.
    return uint16_t((uint8_t(data[offset]) << 8) | uint8_t(data[offset + 1]));
}

// Glyphs covered by the MathTopAccentAttachment table. HarfBuzz answers half
// the advance for uncovered glyphs, so coverage is read from the raw table.
std::set<hb_codepoint_t> topAccentCoverage(hb_face_t *face, bool &ok)
{
    std::set<hb_codepoint_t> glyphs;
    hb_blob_t *blob = hb_face_reference_table(face, HB_TAG('M', 'A', 'T', 'H'));
    unsigned length = 0;
    // The pointer belongs to the blob, so every read through it must come before hb_blob_destroy.
    // The returned set holds copies of the glyph ids and does not depend on the blob.
    const char *data = hb_blob_get_data(blob, &length);
    ok = true;
    // The MATH header stores the offset of its MathGlyphInfo table at byte 6, measured from the
    // start of the MATH table. Zero means that the font has no such table.
    const unsigned glyphInfo = be16(data, length, 6, ok);
    // The offset stored at glyphInfo + 2 is relative to MathGlyphInfo. With glyphInfo at 200 and a
    // stored 8, accents is 208; a stored 0 leaves accents equal to glyphInfo, which the next test
    // takes as no accent table. That case returns an empty set with ok still true.
    const unsigned accents = glyphInfo ? glyphInfo + be16(data, length, glyphInfo + 2, ok) : 0;
    if (ok && glyphInfo && accents != glyphInfo) {
        // The accent table begins with its coverage offset, which is relative to the accent table
        // itself and not to MATH.
        const unsigned coverage = accents + be16(data, length, accents, ok);
        const unsigned format = be16(data, length, coverage, ok);
        const unsigned count = be16(data, length, coverage + 2, ok);
        for (unsigned i = 0; ok && i < count; ++i) {
            if (format == 1) {
                // Format 1 is a plain list of 16-bit glyph ids after the four bytes of format and
                // count.
                glyphs.insert(be16(data, length, coverage + 4 + 2 * i, ok));
            } else if (format == 2) {
                // Format 2 holds ranges in records of six bytes: first glyph, last glyph and a
                // coverage index that is not needed here. Record 2 thus starts at coverage + 4 +
                // 12.
                const unsigned start = be16(data, length, coverage + 4 + 6 * i, ok);
                const unsigned end = be16(data, length, coverage + 4 + 6 * i + 2, ok);
                // Both ends are inclusive. The counter is wider than 16 bits, so a range ending at
                // 0xFFFF still terminates, and a range whose start exceeds its end adds nothing.
                for (unsigned g = start; ok && g <= end; ++g)
                    glyphs.insert(g);
            } else {
                ok = false;
            }
        }
    }
    hb_blob_destroy(blob);
    return glyphs;
}

// Collects the names of a glyph's size variants in the order HarfBuzz reports them, for vertical
// (TTB) or horizontal (LTR) growth. A glyph without variants gives an empty array, which main
// leaves out of the output.
Value variantsOf(hb_font_t *font, hb_codepoint_t glyph, hb_direction_t direction,
                 const std::vector<std::string> &names)
{
    Value list = Value::ofArray();
    unsigned start = 0;
    for (;;) {
        hb_ot_math_glyph_variant_t variants[32];
        unsigned count = 32;
        // count goes in as the buffer's capacity and comes back as the number written, while the
        // return value is the full number of variants. With 40 variants the first pass yields 32,
        // and the second starts at 32 and yields 8.
        const unsigned total = hb_ot_math_get_glyph_variants(font, glyph, direction, start, &count, variants);
        for (unsigned i = 0; i < count; ++i)
            list.array.push_back(Value::ofString(names[variants[i].glyph]));
        start += count;
        // The test for zero ends the loop even if start has not reached total, since such a pass
        // makes no progress.
        if (count == 0 || start >= total)
            break;
    }
    return list;
}

} // namespace

// Loads the font, gathers all results into one Value tree, and only then serialises it and puts
// the file in place. Exit status is 2 for wrong usage, 1 for a failure and 0 for success.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: mathplist <font.otf> <out.plist>\n";
        return 2;
    }
    hb_blob_t *blob = hb_blob_create_from_file_or_fail(argv[1]);
    if (!blob) {
        std::cerr << "mathplist: cannot read font file " << argv[1] << "\n";
        return 1;
    }
    hb_face_t *face = hb_face_create(blob, 0);
    // The face keeps its own reference to the blob, so this only gives up the local one.
    hb_blob_destroy(blob);
    if (!hb_ot_math_has_data(face)) {
        std::cerr << "mathplist: " << argv[1] << " has no MATH table\n";
        hb_face_destroy(face);
        return 1;
    }
    hb_font_t *font = hb_font_create(face);
    const int upem = int(hb_face_get_upem(face));
    // With the scale equal to units per em, HarfBuzz's scaling cancels out and positions come back
    // as the font's own numbers.
    hb_font_set_scale(font, upem, upem);

    const unsigned glyphCount = hb_face_get_glyph_count(face);
    // Indexed by glyph id and filled completely before the main loop, because a variant or
    // assembly part may refer to a glyph with a higher id than the one being handled.
    std::vector<std::string> names(glyphCount);
    for (unsigned g = 0; g < glyphCount; ++g) {
        char name[256];
        // A glyph without a name keeps an empty string here, which the main loop uses to skip it,
        // as it would have no key.
        if (hb_font_get_glyph_name(font, g, name, sizeof name) && name[0])
            names[g] = name;
    }

    Value root = Value::ofDict();
    root.dict["version"] = Value::ofString("1.3");

    Value constants = Value::ofDict();
    for (const Constant &c : kConstants)
        constants.dict[c.key] = Value::ofInt(hb_ot_math_get_constant(font, c.constant));
    constants.dict["MinConnectorOverlap"] =
        Value::ofInt(hb_ot_math_get_min_connector_overlap(font, HB_DIRECTION_TTB));
    root.dict["constants"] = constants;

    bool coverageOk = true;
    const std::set<hb_codepoint_t> accentCoverage = topAccentCoverage(face, coverageOk);
    // Malformed coverage stops the run before any output is opened, so an incomplete accent list
    // is never written.
    if (!coverageOk) {
        std::cerr << "mathplist: malformed top-accent coverage in " << argv[1] << "\n";
        return 1;
    }

    Value vVariants = Value::ofDict(), hVariants = Value::ofDict();
    Value italic = Value::ofDict(), accents = Value::ofDict(), vAssembly = Value::ofDict();
    for (unsigned g = 0; g < glyphCount; ++g) {
        const std::string &name = names[g];
        if (name.empty())
            continue;
        Value v = variantsOf(font, g, HB_DIRECTION_TTB, names);
        if (!v.array.empty())
            vVariants.dict[name] = v;
        Value h = variantsOf(font, g, HB_DIRECTION_LTR, names);
        if (!h.array.empty())
            hVariants.dict[name] = h;

        const hb_position_t correction = hb_ot_math_get_glyph_italics_correction(font, g);
        // HarfBuzz also returns 0 when a glyph has no italics correction, so a missing key and a
        // correction of zero mean the same.
        if (correction != 0)
            italic.dict[name] = Value::ofInt(correction);
        // Coverage decides here, not the value, so a covered glyph whose attachment is 0 is still
        // written.
        if (accentCoverage.count(g))
            accents.dict[name] = Value::ofInt(hb_ot_math_get_glyph_top_accent_attachment(font, g));

        unsigned partCount = 0;
        // A capacity of zero with no buffer asks only for the number of parts; the second call
        // then fills a vector of exactly that size.
        const unsigned total = hb_ot_math_get_glyph_assembly(font, g, HB_DIRECTION_TTB, 0, &partCount, nullptr, nullptr);
        if (total > 0) {
            std::vector<hb_ot_math_glyph_part_t> parts(total);
            // The first call set partCount to the number it wrote, so it has to be given the
            // capacity again.
            partCount = total;
            hb_ot_math_get_glyph_assembly(font, g, HB_DIRECTION_TTB, 0, &partCount, parts.data(), nullptr);
            Value list = Value::ofArray();
            for (unsigned i = 0; i < partCount; ++i) {
                Value part = Value::ofDict();
                part.dict["advance"] = Value::ofInt(parts[i].full_advance);
                part.dict["startConnector"] = Value::ofInt(parts[i].start_connector_length);
                part.dict["endConnector"] = Value::ofInt(parts[i].end_connector_length);
                // The flags are a bit mask; any nonzero result converts to true.
                part.dict["extender"] = Value::ofBool(parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER);
                part.dict["glyph"] = Value::ofString(names[parts[i].glyph]);
                list.array.push_back(part);
            }
            Value assembly = Value::ofDict();
            assembly.dict["parts"] = list;
            vAssembly.dict[name] = assembly;
        }
    }
    root.dict["v_variants"] = vVariants;
    root.dict["h_variants"] = hVariants;
    root.dict["italic"] = italic;
    root.dict["accents"] = accents;
    root.dict["v_assembly"] = vAssembly;

    // The tree holds copies of all numbers and names, so the font and face are no longer needed
    // for writing.
    hb_font_destroy(font);
    hb_face_destroy(face);

    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n";
    write(text, root, 0);
    text << "</plist>\n";

    // The temporary file sits beside the target, so the rename stays within one directory and the
    // target is untouched while the text is being written.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        // Binary mode prevents newline translation, keeping the bytes the same on every platform.
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        if (!out) {
            std::cerr << "mathplist: cannot write " << argv[2] << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << "mathplist: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
