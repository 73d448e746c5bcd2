// OutputFileParser and the version parsers of the pile program's output file
// (.fod). The patterns that find its sections are class attributes. The file's
// text is read in plain C++ (output_core.hpp), and the tables are made of what
// it finds.
#include "tessam/external/pilora/output_core.hpp"
#include "tessam/external/pilora/pilora.hpp"

#include <nanobind/ndarray.h>

#include <cstring>
#include <type_traits>

namespace tessam::pilora {

namespace {

using namespace nb::literals;
using fod::Grid;
using fod::Span;

// The line end of the output file: CR LF, LF or CR.
#define EOL R"((?:\r\n|\n|\r))"

// The patterns are compiled into class attributes further down. For str input the methods here
// read the text with the fod functions instead, so a change of format has to be made in both
// places to keep them in step.
constexpr const char* VERSION_PATTERN =
    R"(\[VERSION EXTERNALS\])" EOL R"(PiloraEngine.dll=(?P<version>.*))" EOL R"(\[END OF VERSION EXTERNALS\])";
constexpr const char* MODEL_PATTERN =
    R"(\[MODEL\])" EOL R"((?P<model_type>\d) : Model = (?P<model_type_name>.*))" EOL R"(\[END OF MODEL\])";
constexpr const char* CALCULATION_TYPE_PATTERN =
    R"(\[CALCULATIONTYPE\])" EOL R"(\s+(?P<main_calculation_type>\d) : Main calculationtype( = )?)" EOL
    R"(\s+(?P<sub_calculation_type>\d) : Sub calculationtype( = )?)" EOL R"(\[END OF CALCULATIONTYPE\])";
constexpr const char* OUTPUT_PATTERN =
    R"(\[END OF INPUT DATA\])" EOL R"(\[DUMPFILE( OUTPUT)?\])" EOL R"((?P<data>.*?))" EOL
    R"(\[END OF DUMPFILE( OUTPUT)?\])";
// The closing tag has to repeat the opening name through (?P=name), so a table opened as [A] ends
// only at [END OF A]. The lazy groups stop at the first end marker that lets the rest match.
constexpr const char* DATAFRAME_PATTERN =
    R"(\[(?P<name>.*?)\])" EOL R"(\[TABLE\])" EOL R"(\[COLUMN INDICATION\])" EOL R"((?P<columns>.*?))" EOL
    R"(\[END OF COLUMN INDICATION\])" EOL R"(\[DATA\])" EOL R"((?P<data>.*?))" EOL R"(\[END OF DATA\])" EOL
    R"(\[END OF TABLE\])" EOL R"(\[END OF (?P=name)\])" EOL;
// The opening marker has a space before its bracket and the closing marker has none. That space is
// the only difference from the version 19 pattern below.
constexpr const char* BEARING_V17_PARAMETERS_PATTERN =
    R"(\[CALCULATION PARAMETERS BEARING PILES EC 7 \])" EOL R"((?P<data>.*?))" EOL
    R"(\[END OF CALCULATION PARAMETERS BEARING PILES EC 7\])";
// The raw strings break inside groups, so a group's closing parenthesis can stand after EOL. This
// puts the line end inside the optional CPT line, the repeated pile lines and the repeated frame
// lines. The CPT line and the extra data may be missing and there may be no pile lines, but the
// frame needs at least one line.
constexpr const char* DATA_PATTERN =
    R"((^(?P<cpt_name>(.+)))" EOL R"()?^(?P<pile_type>(.+)))" EOL R"(^\s+PILE GROUP (?P<pile_group>\d+))" EOL
    R"(^\s+\d+ : Number of piles in group)" EOL R"(^(?P<piles>(^\s+\d+)" EOL R"()*)^\s+\d+ : Number of data rows)"
    EOL R"(^(?P<columns>(.+)))" EOL R"((?P<frame>(^(.+))" EOL R"()+)^)" EOL R"((^(?P<extra_data>(.+)))" EOL EOL
    R"()?)";
// Head and tail enclose the data pattern, which may then repeat one or more times before the end
// tag of the same name. As re refuses a group name defined twice, the data pattern must not have
// groups called name or data.
constexpr const char* RESULTS_PATTERN_HEAD = R"(^\[(?P<name>.+)\])" EOL R"((?P<data>()";
constexpr const char* RESULTS_PATTERN_TAIL = R"()+)^\[END OF (?P=name)\])";
constexpr const char* TENSION_PARAMETERS_PATTERN =
    R"(\[CALCULATION PARAMETERS TENSION PILES\])" EOL R"((?P<data>.*?))" EOL
    R"(\[END OF CALCULATION PARAMETERS TENSION PILES\])";
constexpr const char* BEARING_V19_PARAMETERS_PATTERN =
    R"(\[CALCULATION PARAMETERS BEARING PILES EC 7\])" EOL R"((?P<data>.*?))" EOL
    R"(\[END OF CALCULATION PARAMETERS BEARING PILES EC 7\])";

#undef EOL

// `re.compile(text)`, or with a flag of `re`.
nb::object compile(ModuleBody& body, const char* text) { return body["re"].attr("compile"_name)(text); }
// The flag is passed as the name of an attribute of re, such as DOTALL, and is looked up on the
// module here.
nb::object compile(ModuleBody& body, const char* text, nb::handle flag) {
    nb::object re = body["re"];
    return re.attr("compile"_name)(text, re.attr(flag));
}

constexpr const char* RESULTS_SIGNATURE =
    "(self, as_pandas: bool = True) -> Dict[str, Union[pd.DataFrame, Dict[str, Any]]]";
constexpr const char* PARAMETERS_SIGNATURE = "(self) -> Dict[str, Union[float, bool]]";

// --- Texts

// The text a parser reads: the str the stream's getvalue gives. A non-str goes
// to the search of the parser's first pattern (`owner.<pattern>`), which
// refuses it as the interpreter refuses non-text for a str pattern.
nb::object whole_text(nb::handle fod_file, nb::handle owner, nb::handle pattern) {
    // On a StringIO, getvalue gives the whole buffer whatever the read position, so parser_new and
    // parser_init can each read the same stream in turn.
    nb::object text = fod_file.attr("getvalue"_name)();
    if (!nb::isinstance<nb::str>(text)) {
        owner.attr(pattern).attr("search"_name)(text);
        text_view(text);  // a search that took it after all: still no text to read
    }
    return text;
}

// A text as the parameter, table and result readers see it: every CR LF made
// LF, so a CR LF file reads as its LF twin.
template <class C>
class Normal {
public:
    // Text without CR LF is not copied: the view then points at the caller's memory, which must
    // outlive this object. Otherwise the view points at the owned copy. Spans found in view() are
    // offsets into that view and do not fit the original text once a CR has been dropped.
    explicit Normal(std::span<const C> text) {
        if (fod::has_crlf(text)) {
            owned_ = fod::normalized(text);
            view_ = std::span<const C>(owned_);
        } else {
            view_ = text;
        }
    }
    // A member-wise copy would leave view_ pointing into the owned_ buffer of the object it was
    // copied from, so copying is ruled out.
    Normal(const Normal&) = delete;
    Normal& operator=(const Normal&) = delete;
    std::span<const C> view() const { return view_; }

private:
    std::vector<C> owned_;
    std::span<const C> view_;
};

// The span's offsets count from the start of the text passed with it, so the two must belong
// together. In the tension results, a span found in one block must be cut from that block and not
// from the whole text.
template <class C>
nb::str piece(std::span<const C> text, Span s) {
    return make_str(text.subspan(s.begin, s.size()));
}

nb::handle parsing_error(const Args& a) { return a.global("ParsingError"); }

// Reads what parser_init stored: the dump section as it stands in the file, with its line ends
// unchanged. The readers normalize it themselves.
nb::object raw(const Args& a) { return get_own(a["self"], "_raw_results"_name); }

// --- Tables

// A column's conversion, as pandas' to_numeric with errors kept out gives it:
// numbers when every cell converts, else the cells unchanged.
nb::object numeric_or_kept(const Args& a, nb::handle column) {
    // An invalid object is the signal that the column did not convert, and callers test it with
    // is_valid. Only ValueError and TypeError count as that; other exceptions pass on to the
    // caller.
    try {
        return a.global("pd").attr("to_numeric"_name)(column);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
        return nb::object();
    }
}

// The table as pandas builds it from rows and column names, every column
// converted: for tables whose rows and names are not a plain grid.
nb::object table_by_pandas(const Args& a, nb::handle rows, nb::handle columns, bool as_pandas) {
    nb::object frame = a.global("pd").attr("DataFrame"_name)(rows, "columns"_a = columns);
    const std::size_t width = nb::len(nb::object(frame.attr("columns"_name)));
    for (std::size_t i = 0; i < width; ++i) {
        // Columns are read and replaced by position, because a lookup by name would be ambiguous
        // when two columns share one.
        nb::object converted = numeric_or_kept(
            a, frame.attr("iloc"_name)[nb::make_tuple(nb::slice(nb::none(), nb::none(), nb::none()), i)]);
        if (converted.is_valid()) frame.attr("isetitem"_name)(i, converted);
    }
    return as_pandas ? frame : frame.attr("to_dict"_name)();
}

// A numpy array of the values, allocated by numpy itself, so its memory counts
// as the interpreter's.
template <class T>
nb::object numpy_array(const std::vector<T>& values) {
    // The dtype choice covers the two element types used here: std::int64_t gives int64 and double
    // gives float64. Another T needs its own case, since the cast below asks for an array of T and
    // the copy counts in sizeof(T).
    nb::object array = nb::module_::import_("numpy").attr("empty"_name)(
        values.size(), "dtype"_a = sizeof(T) == 8 && std::is_integral_v<T> ? "int64" : "float64");
    auto target = nb::cast<nb::ndarray<T, nb::ndim<1>, nb::c_contig>>(array);
    // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!values.empty()) std::memcpy(target.data(), values.data(), values.size() * sizeof(T));
    return array;
}

// Builds one table in three ways. An uneven or empty grid goes to pandas whole; an even one is
// converted column by column, and then becomes either a dictionary made directly or a DataFrame.
// The direct way is a shortcut and has to give the same result as to_dict would.
template <class C>
nb::object make_table(const Args& a, std::span<const C> view, const Grid& grid, bool as_pandas) {
    const std::size_t rows = grid.rows(), width = grid.columns.size();
    nb::list names;
    for (const Span& c : grid.columns) names.append(piece(view, c));
    // Plain means at least one row, at least one column, and each row as wide as the list of
    // names. With three names and rows of 3, 3 and 2 cells, the loop finds the mismatch at the
    // third row and the table goes to pandas.
    bool plain = rows > 0 && width > 0;
    for (std::size_t r = 0; plain && r < rows; ++r) plain = grid.width(r) == width;
    if (!plain) {
        nb::list table_rows;
        for (std::size_t r = 0; r < rows; ++r) {
            nb::list row;
            for (std::size_t c = 0; c < grid.width(r); ++c) row.append(piece(view, grid.cell(r, c)));
            table_rows.append(row);
        }
        return table_by_pandas(a, table_rows, names, as_pandas);
    }

    // Column by column: plain integers and decimals are converted here, other
    // columns by pandas.
    enum Kind { integer, real, text, by_pandas };
    // kinds and columns run in parallel: kinds[c] tells what columns[c] holds, which is a numpy
    // array for integer and real, a list of str for text, and a Series for by_pandas.
    std::vector<Kind> kinds(width);
    std::vector<nb::object> columns(width);
    // Both vectors are reused from column to column. That works because numpy_array copies the
    // values out before the next column is read.
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    for (std::size_t c = 0; c < width; ++c) {
        // The order of the tries decides the dtype: a column that integer_column accepts becomes
        // int64 and is not offered to real_column.
        if (fod::integer_column(view, grid, c, ints)) {
            kinds[c] = integer;
            columns[c] = numpy_array(ints);
            continue;
        }
        if (fod::real_column(view, grid, c, reals)) {
            kinds[c] = real;
            columns[c] = numpy_array(reals);
            continue;
        }
        nb::list cells;
        for (std::size_t r = 0; r < rows; ++r) cells.append(piece(view, grid.cell(r, c)));
        // A column that may hold non-plain numbers is pandas' to convert.
        nb::object converted = fod::never_numeric_column(view, grid, c)
                                   ? nb::object()
                                   : numeric_or_kept(a, a.global("pd").attr("Series"_name)(cells));
        // An invalid object stands for both outcomes that leave text: the column was ruled out as
        // numeric beforehand, or pandas refused it. Either way the cells stay as the str list.
        kinds[c] = converted.is_valid() ? by_pandas : text;
        columns[c] = converted.is_valid() ? converted : nb::object(cells);
    }

    // A set drops repeats, so its length equals the width only when no two names are equal. Equal
    // names would overwrite each other as dictionary keys.
    const bool unique = nb::len(a.global("set")(names)) == width;
    bool direct = !as_pandas && unique;
    // One column converted by pandas is enough to give up the direct way, since its values are
    // then left to the to_dict of pandas.
    for (Kind k : kinds) direct = direct && k != by_pandas;
    if (direct) {
        // What to_dict gives: {column: {row: value}}, numbers as Python numbers.
        nb::dict table;
        for (std::size_t c = 0; c < width; ++c) {
            nb::dict cells;
            // For columns a and b with rows "1 x" and "2 y", the result is {a: {0: 1, 1: 2}, b:
            // {0: x, 1: y}}. The tolist call turns numpy values into plain Python numbers; text
            // cells are already a list of str.
            nb::object values = kinds[c] == text ? columns[c] : nb::object(columns[c].attr("tolist"_name)());
            std::size_t r = 0;
            for (nb::handle v : values) cells[nb::int_(r++)] = v;
            table[names[c]] = cells;
        }
        return table;
    }
    // A dictionary keeps insertion order, so filling it from left to right keeps the file's column
    // order in the frame.
    nb::dict by_name;
    if (unique) {
        for (std::size_t c = 0; c < width; ++c) by_name[names[c]] = columns[c];
        nb::object frame = a.global("pd").attr("DataFrame"_name)(by_name);
        return as_pandas ? frame : frame.attr("to_dict"_name)();
    }
    // Equal names: the columns by position first, then their names.
    for (std::size_t c = 0; c < width; ++c) by_name[nb::int_(c)] = columns[c];
    nb::object frame = a.global("pd").attr("DataFrame"_name)(by_name);
    nb::setattr(frame, "columns"_name, names);
    return as_pandas ? frame : frame.attr("to_dict"_name)();
}

// --- The header sections and the dump section

template <class C>
nb::object detect(const Args& a, std::span<const C> view) {
    // The sections are looked for in the order version, model, calculation type, so a file that
    // lacks several is reported for the first of these.
    auto version = fod::find_version(view);
    if (!version)
        raise_error(parsing_error(a), "Could not extract version number ([VERSION EXTERNALS]) from the output file.");
    auto model = fod::find_model(view);
    if (!model) raise_error(parsing_error(a), "Could not extract model-type ([MODEL]) from the output file.");
    auto calculation = fod::find_calculation_type(view);
    if (!calculation)
        raise_error(parsing_error(a), "Could not extract calculation-type ([CALCULATIONTYPE]) from the output file.");
    // A CR of a CR LF line end is no part of a version or a name.
    auto without_cr = [&view](Span s) {
        // The size test has to come first: for an empty span at the start of the text, s.end - 1
        // would wrap around and index far outside the view.
        if (s.size() && view[s.end - 1] == '\r') --s.end;
        return s;
    };
    nb::object version_text = piece(view, without_cr(*version));
    // A version of 19.1.2 gives 19. Without a dot the whole text is the major version, and an
    // empty text gives an empty one, which matches no parser below.
    nb::object major = version_text.attr("split"_name)(".")[0];
    nb::object model_type = piece(view, model->type), model_name = piece(view, without_cr(model->name));
    nb::object main_type = piece(view, *calculation);
    // Main calculation type 1 decides on its own: the verification parser is then chosen whatever
    // the model type. Otherwise model type 0 leads to the bearing parser and 1 to the tension
    // parser.
    const bool verification = main_type.equal(nb::str("1"));
    const char* chosen = nullptr;
    // The second character tells the two versions apart. Version 17 with main type 0 and model
    // type 1, for example, gives _PreliminaryTensionParserV17. Another major version, or an
    // unknown model type outside verification, leaves chosen null.
    for (const char* v : {"17", "19"}) {
        if (!major.equal(nb::str(v))) continue;
        const bool v17 = v[1] == '7';
        if (verification) chosen = v17 ? "_VerificationParserV17" : "_VerificationParserV19";
        else if (model_type.equal(nb::str("0")))
            chosen = v17 ? "_PreliminaryBearingParserV17" : "_PreliminaryBearingParserV19";
        else if (model_type.equal(nb::str("1")))
            chosen = v17 ? "_PreliminaryTensionParserV17" : "_PreliminaryTensionParserV19";
    }
    // An unsupported version and an unsupported model type share this error. The None cause works
    // like "raise ... from None", so no earlier exception is shown with it.
    if (!chosen)
        raise_error_from(parsing_error(a),
                         message("Parser for model type '{}: {}' is not (yet) implemented for version {}.", model_type,
                                 model_name, major),
                         nb::none());
    // The class is looked up by name when a parser is made, by which time the classes declared
    // later in the module exist too.
    return a.global(chosen);
}

// The offsets come from the text before any line end is normalized, so they fit the Python str and
// the section can be cut straight from it.
template <class C>
nb::object dump_section(const Args& a, nb::handle text, std::span<const C> view) {
    auto dump = fod::find_dump(view);
    if (!dump) raise_error(parsing_error(a), "Could not extract output ([DUMPFILE OUTPUT]) from the output file.");
    return substring(text, dump->begin, dump->end);
}

// The data of a parameter block in the dump section, or ParsingError.
template <class C>
nb::object parameter_data(const Args& a, std::span<const C> view, const fod::Block& block, const char* missing) {
    // The spans point into this object's view, so it has to live until piece has made the str. The
    // returned data has LF line ends even when the file has CR LF.
    const Normal<C> normal(view);
    auto found = fod::find_blocks(normal.view(), block, 1);
    if (found.empty()) raise_error(parsing_error(a), missing);
    return piece(normal.view(), found.front().data);
}

// --- Version 19 tables

template <class C>
nb::object tables_of(const Args& a, std::span<const C> view, bool as_pandas) {
    // The version 19 tables list one column name per line and split data lines by shell rules,
    // unlike the version 17 tables, where both names and cells are split at whitespace.
    const Normal<C> normal(view);
    const std::span<const C> v = normal.view();
    nb::dict tables;
    std::vector<Span> lines, cells;
    for (const fod::Table& table : fod::find_tables(v)) {
        Grid grid;
        fod::split_lines(v, table.columns, grid.columns);
        fod::split_lines(v, table.data, lines);
        // The cells of all rows lie in one flat list, and row_starts marks the borders. Lines with
        // 3 and 2 cells give 0, 3, 5: one entry more than there are lines, so the last row has an
        // end as well.
        grid.row_starts.push_back(0);
        for (const Span& line : lines) {
            // A false return becomes the ValueError that Python's shlex raises for a quote left
            // open, and the whole call fails without returning the tables read so far.
            if (!fod::split_shell(v, line, cells)) raise_error(PyExc_ValueError, "No closing quotation");
            grid.cells.insert(grid.cells.end(), cells.begin(), cells.end());
            grid.row_starts.push_back(grid.cells.size());
        }
        // A later table of the same name replaces the earlier one and keeps its place in the
        // dictionary.
        tables[piece(v, table.name)] = make_table(a, v, grid, as_pandas);
    }
    return tables;
}

// --- Version 17 tension results

template <class C>
nb::object tension_results_of(const Args& a, std::span<const C> view, bool as_pandas) {
    const Normal<C> normal(view);
    // The parameter block is no result block.
    const std::vector<C> remaining = fod::without_blocks(normal.view(), fod::tension_parameters);
    // From here on the offsets count in the text with the parameter blocks taken out. They fit
    // neither normal.view() nor the raw results.
    const std::span<const C> v(remaining);

    // Shared by all result blocks, so one list of groups comes out for the whole file. The keys
    // are ints, which makes the sort below numeric: group 2 comes before group 10.
    nb::dict groups;  // group number -> its piles, the last read
    nb::dict data;
    std::vector<Span> lines, cells;
    for (const fod::ResultBlock& block : fod::find_result_blocks(v)) {
        // The pile tables are searched within the block's data, so their spans are cut from bv.
        // The block's own name still has to be cut from v.
        const std::span<const C> bv = v.subspan(block.data.begin, block.data.size());
        nb::dict result;
        for (const fod::PileTable& table : fod::find_pile_tables(bv)) {
            nb::list piles;
            // Python's int accepts surrounding whitespace, so the indented pile lines need no
            // trimming.
            for (nb::handle line : piece(bv, table.piles).attr("splitlines"_name)()) piles.append(nb::int_(line));
            groups[nb::int_(piece(bv, table.pile_group))] = piles;

            Grid grid;
            fod::split_whitespace(bv, table.columns, grid.columns);
            fod::split_lines(bv, table.frame, lines);
            grid.row_starts.push_back(0);
            for (const Span& line : lines) {
                fod::split_whitespace(bv, line, cells);
                grid.cells.insert(grid.cells.end(), cells.begin(), cells.end());
                grid.row_starts.push_back(grid.cells.size());
            }
            nb::object frame = make_table(a, bv, grid, as_pandas);

            nb::object pile_type = piece(bv, table.pile_type);
            // With a CPT name the frames lie under result[cpt][pile_type], and without one
            // directly under result[pile_type]. CPT names and pile types can thus be keys of the
            // same dictionary, which is why both lookups below check the kind of value they get.
            nb::object place = result;
            if (table.has_cpt) {
                nb::object cpt = piece(bv, table.cpt_name);
                // If the key exists, setdefault gives the value already there. A list means that
                // an earlier table without a CPT used this name as its pile type, and a CPT level
                // cannot be put under it.
                place = result.attr("setdefault"_name)(cpt, nb::dict());
                if (!nb::isinstance<nb::dict>(place))
                    raise_error(parsing_error(a), message("The CPT name '{}' of result block '{}' is also the name of "
                                                          "a pile type in it.",
                                                          cpt, piece(v, block.name)));
            }
            nb::object list = place.attr("setdefault"_name)(pile_type, nb::list());
            // The reverse clash: a dictionary here means the name was already taken by a CPT in
            // this block.
            if (!nb::isinstance<nb::list>(list))
                raise_error(parsing_error(a), message("The pile type '{}' of result block '{}' is also the name of a "
                                                      "CPT in it.",
                                                      pile_type, piece(v, block.name)));
            // Tables of the same CPT and pile type, such as those of several pile groups, collect
            // in one list in file order.
            list.attr("append"_name)(frame);
        }
        // A block in which no pile table was found is left out of the data instead of appearing as
        // an empty entry.
        if (nb::len(result)) data[piece(v, block.name)] = result;
    }
    // Each group once, in group-number order. A group met again (the next CPT,
    // the next pile type) keeps its place with the piles read last.
    nb::list pile_groups;
    // Sorting a dictionary gives its sorted keys. The group numbers themselves are not returned:
    // groups 3 and 1 give a list with the piles of 1 first and those of 3 second.
    for (nb::handle number : a.global("sorted")(groups)) pile_groups.append(groups[number]);
    nb::dict results;
    results["pile_groups"_name] = pile_groups;
    results["data"_name] = data;
    return results;
}

// --- OutputFileParser

// The parser of the file's version, model and calculation type.
// OutputFileParser(fod_file) makes one; a subclass called by name makes its
// own.
nb::object parser_new(const Args& a) {
    nb::handle cls = a["cls"];
    nb::object object_new = a.global("object").attr("__new__"_name);
    nb::object base = a.global("OutputFileParser");
    // Only a call on the base class itself detects the parser. A subclass called by name is taken
    // as asked, without comparing it with the file's version or model.
    if (!cls.is(base)) return object_new(cls);
    nb::object text = whole_text(a["fod_file"], base, "_VERSION_PATTERN"_name);
    nb::object chosen = text_view(text).visit([&](auto view) { return detect(a, view); });
    // The new object is an instance of a subclass of OutputFileParser, so Python goes on to call
    // its __init__ with the same fod_file. Parsers whose __init__ raises therefore report their
    // missing support at that point.
    return object_new(chosen);
}

nb::object parser_init(const Args& a) {
    nb::object text = whole_text(a["fod_file"], a["self"], "_OUTPUT_PATTERN"_name);
    nb::object dump = text_view(text).visit([&](auto view) { return dump_section(a, text, view); });
    // The results and parameter readers all start from this attribute. A subclass with its own
    // __init__ that does not come through here has no raw results to read.
    set_own(a["self"], "_raw_results"_name, dump);
    return nb::none();
}

void declare_output_file_parser(ModuleBody& body) {
    ClassStatement cls(body, "OutputFileParser");
    cls.doc(
        "Extracts results from the pile program's output file (.fod).\n"
        "\n"
        "Supported so far:\n"
        "\n"
        "    - version 17: Tension Piles (EC7-NL) models, and Bearing Piles (EC7-NL) models of calculation\n"
        "      type 'Preliminary Design' (calculation parameters only)\n"
        "    - version 19: Tension Piles (EC7-NL) models, and Bearing Piles (EC7-NL) models of calculation\n"
        "      type 'Verification'\n"
        "\n"
        "Example::\n"
        "\n"
        "    parser = OutputFileParser(fod_file)\n"
        "    calculation_parameters = parser.calculation_parameters\n"
        "    results = parser.results(False)\n");
    // whole_text looks up _VERSION_PATTERN and _OUTPUT_PATTERN by these names when it gets
    // something other than a str, so a rename has to be made there too.
    cls.attribute("_VERSION_PATTERN", compile(body, VERSION_PATTERN));
    cls.attribute("_MODEL_PATTERN", compile(body, MODEL_PATTERN));
    cls.attribute("_CALCULATION_TYPE_PATTERN", compile(body, CALCULATION_TYPE_PATTERN));
    // DOTALL lets the data group run over many lines. The three patterns above do without it,
    // which keeps their .* within one line.
    cls.attribute("_OUTPUT_PATTERN",
                  body["re"].attr("compile"_name)(OUTPUT_PATTERN, "flags"_a = body["re"].attr("DOTALL"_name)));
    cls.method("__new__", "(cls, fod_file: StringIO) -> Any", parser_new);
    cls.method("__init__", "(self, fod_file: StringIO)", ":param fod_file: the pile program's output file (.fod)",
               parser_init);
    cls.property("raw_results", {.get = [](const Args& a) { return raw(a); }, .get_signature = "(self) -> str"});
    // The parser classes below define the parameters and results themselves, except that
    // _PreliminaryTensionParserV19 inherits the parameters from its version 17 parent.
    cls.abstract_property("calculation_parameters", {.get = [](const Args&) {},
                                                     .get_signature = PARAMETERS_SIGNATURE,
                                                     .doc = "Calculation parameters."});
    cls.abstract_method("results", RESULTS_SIGNATURE,
                        "All result data.\n"
                        "\n"
                        ":param as_pandas: True returns a dictionary of pandas DataFrames, False returns "
                        "dictionaries",
                        [](const Args&) {});
    cls.finish();
}

// --- _ParserV19

nb::object parse_tables(const Args& a) {
    nb::handle string = a["string"];
    // None meets the pattern as the interpreter's own search would: refused.
    if (string.is_none()) a["cls"].attr("_DATAFRAME_PATTERN"_name).attr("finditer"_name)(string);
    const bool as_pandas = truthy(a["as_pandas"]);
    return text_view(string).visit([&](auto view) { return tables_of(a, view, as_pandas); });
}

void declare_parser_v19(ModuleBody& body) {
    // This class has no base and stores no text. It supplies _parse_tables to the version 19
    // parsers, which get their raw results from OutputFileParser.
    ClassStatement cls(body, "_ParserV19");
    cls.doc(" Automatic parsing of pandas data frames for v19. ");
    cls.attribute("_DATAFRAME_PATTERN", compile(body, DATAFRAME_PATTERN, "DOTALL"_name));
    cls.class_method("_parse_tables",
                     "(cls, string: str, as_pandas: bool = True) -> Dict[str, Union[pd.DataFrame, Dict[str, Any]]]",
                     parse_tables);
    cls.finish();
}

// The results of the version 19 parsers: the tables of the dump section.
nb::object v19_results(const Args& a) {
    Method parse(a["self"], "_parse_tables"_name);
    return parse(raw(a), a["as_pandas"]);
}

// --- Version 17

nb::object bearing_v17_parameters(const Args& a) {
    nb::object raw_text = raw(a);
    nb::object data = text_view(raw_text).visit([&](auto view) {
        return parameter_data(a, view, fod::bearing_v17_parameters,
                              "Could not extract calculation parameters ([CALCULATION PARAMETERS BEARING PILES EC 7 "
                              "]) from the output file.");
    });
    // The version 17 block has no keys, so the meaning of a value rests on its line alone: four
    // numbers, then a flag. The names are given here in that order.
    std::vector<nb::object> lines = unpack(data.attr("splitlines"_name)(), 5);
    nb::dict parameters;
    parameters["Ksi3Used"_name] = nb::float_(lines[0]);
    parameters["Ksi4Used"_name] = nb::float_(lines[1]);
    parameters["GammaBUsed"_name] = nb::float_(lines[2]);
    parameters["GammaSUsed"_name] = nb::float_(lines[3]);
    // Only the exact text 1 gives True; any other text gives False and raises no error.
    parameters["IsKsi3Used"_name] = nb::bool_(lines[4].equal(nb::str("1")));
    return parameters;
}

void declare_preliminary_bearing_v17(ModuleBody& body) {
    ClassStatement cls(body, "_PreliminaryBearingParserV17", {body["OutputFileParser"]});
    cls.attribute("_CALCULATION_PARAMETERS_PATTERN", compile(body, BEARING_V17_PARAMETERS_PATTERN, "DOTALL"_name));
    cls.property("calculation_parameters", {.get = bearing_v17_parameters, .get_signature = PARAMETERS_SIGNATURE});
    cls.method("results", RESULTS_SIGNATURE, [](const Args& a) {
        raise_error(parsing_error(a), "'results' for parser of model type 'Bearing Piles', calculation type "
                                      "'Preliminary Design'is not (yet) implemented for version v17.");
    });
    cls.finish();
}

nb::object tension_v17_parameters(const Args& a) {
    nb::object raw_text = raw(a);
    nb::object data = text_view(raw_text).visit([&](auto view) {
        return parameter_data(a, view, fod::tension_parameters,
                              "Could not extract calculation parameters ([CALCULATION PARAMETERS TENSION PILES]) from "
                              "the output file.");
    });
    nb::dict parameters;
    for (nb::handle line : data.attr("splitlines"_name)()) {
        // The value comes first: "1.25 : Factor" gives {Factor: 1.25}. The names come from the
        // file, so the number of parameters is not fixed as it is in the bearing block.
        auto [value, key] = unpack_pair(line.attr("split"_name)(" : "));
        parameters[key] = nb::float_(value);
    }
    return parameters;
}

nb::object tension_v17_results(const Args& a) {
    nb::object raw_text = raw(a);
    const bool as_pandas = truthy(a["as_pandas"]);
    return text_view(raw_text).visit([&](auto view) { return tension_results_of(a, view, as_pandas); });
}

void declare_preliminary_tension_v17(ModuleBody& body) {
    ClassStatement cls(body, "_PreliminaryTensionParserV17", {body["OutputFileParser"]});
    cls.doc("Parser for Tension Piles (EC7-NL) models; supports only the Eurocode 7 design results.");
    cls.attribute("_DATA_PATTERN", compile(body, DATA_PATTERN, "MULTILINE"_name));
    // The results pattern repeats the data pattern as it stands in this class.
    nb::object data_pattern = cls.ns()["_DATA_PATTERN"_name].attr("pattern"_name);
    nb::object results_pattern = nb::str(RESULTS_PATTERN_HEAD) + data_pattern + nb::str(RESULTS_PATTERN_TAIL);
    cls.attribute("_RESULTS_PATTERN",
                  body["re"].attr("compile"_name)(results_pattern, body["re"].attr("MULTILINE"_name)));
    cls.attribute("_CALCULATION_PARAMETERS_PATTERN", compile(body, TENSION_PARAMETERS_PATTERN, "DOTALL"_name));
    cls.property("calculation_parameters", {.get = tension_v17_parameters, .get_signature = PARAMETERS_SIGNATURE});
    cls.method("results", "(self, as_pandas: bool = True) -> Dict[str, Any]", tension_v17_results);
    cls.finish();
}

void declare_verification_v17(ModuleBody& body) {
    ClassStatement cls(body, "_VerificationParserV17", {body["OutputFileParser"]});
    // Detection can choose this class, and making the parser then ends in this error. The empty
    // dictionaries below fill in the abstract members of the base.
    cls.method("__init__", "(self, fod_file: StringIO)", [](const Args& a) {
        raise_error(parsing_error(a),
                    "Parser for calculation type 'Verification' is not (yet) implemented for version v17.");
    });
    cls.property("calculation_parameters",
                 {.get = [](const Args&) { return nb::dict(); }, .get_signature = PARAMETERS_SIGNATURE});
    cls.method("results", RESULTS_SIGNATURE, [](const Args&) { return nb::dict(); });
    cls.finish();
}

// --- Version 19

void declare_preliminary_bearing_v19(ModuleBody& body) {
    ClassStatement cls(body, "_PreliminaryBearingParserV19", {body["OutputFileParser"], body["_ParserV19"]});
    // As with version 17 verification, the class exists so that detection ends in a specific
    // message when the parser is made.
    cls.method("__init__", "(self, fod_file: StringIO)", [](const Args& a) {
        raise_error(parsing_error(a), "Parser for model type 'Bearing Piles', calculation type 'Preliminary Design' "
                                      "is not (yet)implemented for version v19.");
    });
    cls.property("calculation_parameters", {.get = [](const Args& a) {
                                                raise_error(parsing_error(a),
                                                            "'calculation_parameters' for parser of model type "
                                                            "'Bearing Piles', calculation type 'Preliminary Design' "
                                                            "is not (yet) implemented for version v19.");
                                            },
                                            .get_signature = PARAMETERS_SIGNATURE});
    cls.method("results", RESULTS_SIGNATURE, v19_results);
    cls.finish();
}

void declare_preliminary_tension_v19(ModuleBody& body) {
    // The version 17 parent supplies the initialization and calculation_parameters, so the tension
    // parameter block is read alike for both versions. Only results is replaced, by the table
    // reader of _ParserV19.
    ClassStatement cls(body, "_PreliminaryTensionParserV19",
                       {body["_PreliminaryTensionParserV17"], body["_ParserV19"]});
    cls.method("results", RESULTS_SIGNATURE, v19_results);
    cls.finish();
}

nb::object verification_v19_parameters(const Args& a) {
    nb::object raw_text = raw(a);
    nb::object data = text_view(raw_text).visit([&](auto view) {
        return parameter_data(a, view, fod::bearing_v19_parameters,
                              "Could not extract calculation parameters ([CALCULATION PARAMETERS BEARING PILES EC 7]) "
                              "from the output file.");
    });
    std::vector<nb::object> lines = unpack(data.attr("splitlines"_name)(), 5);
    nb::dict parameters;
    for (std::size_t i = 0; i < 5; ++i) {
        // Here the key comes first, the reverse of the version 17 tension lines: "Factor = 1.25"
        // gives {Factor: 1.25}. The first four lines are numbers and the fifth is a flag, so its
        // position and not its key decides the type.
        auto [key, value] = unpack_pair(lines[i].attr("split"_name)(" = "));
        if (i < 4) parameters[key] = nb::float_(value);
        else parameters[key] = nb::bool_(value.equal(nb::str("1")));
    }
    return parameters;
}

void declare_verification_v19(ModuleBody& body) {
    ClassStatement cls(body, "_VerificationParserV19", {body["OutputFileParser"], body["_ParserV19"]});
    cls.attribute("_CALCULATION_PARAMETERS_PATTERN", compile(body, BEARING_V19_PARAMETERS_PATTERN, "DOTALL"_name));
    cls.property("calculation_parameters", {.get = verification_v19_parameters, .get_signature = PARAMETERS_SIGNATURE});
    cls.method("results", RESULTS_SIGNATURE, v19_results);
    cls.finish();
}

}  // namespace

// A class takes its bases from the module body, so they have to be declared first:
// OutputFileParser and _ParserV19 lead, and the version 17 tension parser comes before the version
// 19 one that derives from it.
void declare_parsers(ModuleBody& body) {
    declare_output_file_parser(body);
    declare_parser_v19(body);
    declare_preliminary_bearing_v17(body);
    declare_preliminary_tension_v17(body);
    declare_verification_v17(body);
    declare_preliminary_bearing_v19(body);
    declare_preliminary_tension_v19(body);
    declare_verification_v19(body);
}

}  // namespace tessam::pilora
