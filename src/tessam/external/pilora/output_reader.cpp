// The bodies of OutputFileParser and its version parsers: the boundary between
// the output file's text and the plain C++ reading of output_core.hpp, and the
// tables made of what it finds.
#include "tessam/external/pilora/analysis_output.hpp"
#include "tessam/external/pilora/output_core.hpp"

#include <nanobind/ndarray.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace tessam::pilora {

namespace {

using namespace nb::literals;
using fod::Span;
using fod::Text;

// --- Texts

// The text a parser reads: what the stream's getvalue gives, a str.
nb::object whole_text(nb::handle fod_file) {
    // The whole content comes back whatever the stream's position, so `parser_new` and
    // `parser_init` can each read the same stream in turn.
    nb::object text = fod_file.attr("getvalue")();
    // Only a str goes on, because the readers work on code points. Both refusals are TypeErrors
    // worded like those of Python's `re` module, with a separate text for bytes-like values.
    if (!nb::isinstance<nb::str>(text)) {
        if (nb::isinstance<nb::bytes>(text) || nb::isinstance<nb::bytearray>(text) ||
            nb::isinstance<nb::memoryview>(text))
            raise_error(PyExc_TypeError, "cannot use a string pattern on a bytes-like object");
        raise_error(PyExc_TypeError, message("expected string or bytes-like object, got '{}'",
                                             nb::type_name(text.type())));
    }
    return text;
}

// A text as the parameter, table and result readers see it: with every CR LF
// made LF, so that a file with CR LF line ends reads as the same file with LF.
template <class C>
class Normal {
public:
    // Text without any CR LF is not copied: the view then refers to the caller's text, which has
    // to outlive this object. Otherwise the view refers to `owned_`.
    explicit Normal(std::span<const C> text) {
        if (fod::has_crlf(text)) {
            owned_ = fod::normalized(text);
            view_ = std::span<const C>(owned_);
        } else {
            view_ = text;
        }
    }
    // A copied view would still point into the source object's `owned_` and dangle once that
    // object goes, so copying is ruled out.
    Normal(const Normal&) = delete;
    Normal& operator=(const Normal&) = delete;
    std::span<const C> view() const { return view_; }

private:
    // Stays empty when the text needed no change.
    std::vector<C> owned_;
    std::span<const C> view_;
};

template <class C>
nb::str piece(std::span<const C> text, Span s) {
    // The span counts code points from the start of `text`, with its end exclusive: {3, 7} gives
    // four characters. It must come from a search of this same text, since positions in the raw,
    // the normalised and the block text differ.
    return make_str(text.subspan(s.begin, s.size()));
}

nb::handle parsing_error(const Args& a) { return a.global("ParsingError"); }

// --- Tables

// The cells of a table, row by row.
struct Grid {
    std::vector<Span> columns;
    std::vector<Span> cells;
    // Rows of 3, 0 and 2 cells give 0, 3, 3, 5: a row's width is the difference of two neighbours,
    // and an empty row repeats a value.
    std::vector<std::size_t> row_starts;  // into cells; one past the last row at the end

    // Without the test for empty, size() - 1 would wrap round to a huge row count.
    std::size_t rows() const { return row_starts.empty() ? 0 : row_starts.size() - 1; }
    std::size_t width(std::size_t r) const { return row_starts[r + 1] - row_starts[r]; }
    Span cell(std::size_t r, std::size_t c) const { return cells[row_starts[r] + c]; }
};

// The conversion of a column, as pandas' to_numeric with the errors kept out
// gives it: numbers when every cell converts, else the cells unchanged.
nb::object numeric_or_kept(const Args& a, nb::handle column) {
    try {
        return a.global("pd").attr("to_numeric")(column);
    } catch (nb::python_error& e) {
        // These two errors mean that the column does not convert. Anything else, such as an
        // interrupt, goes on to the caller.
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
        // A null object, not Python's None: callers ask is_valid() to learn whether the conversion
        // succeeded.
        return nb::object();
    }
}

// The table as pandas builds it from the rows and column names and converts
// every column; the way for tables whose rows and names are not a plain grid.
nb::object table_by_pandas(const Args& a, nb::handle rows, nb::handle columns, bool as_pandas) {
    // pandas itself settles how rows of unequal width fit the names, and an error it raises here
    // reaches the caller.
    nb::object frame = a.global("pd").attr("DataFrame")(rows, "columns"_a = columns);
    const std::size_t width = nb::len(nb::object(frame.attr("columns")));
    for (std::size_t i = 0; i < width; ++i) {
        // Columns are taken by position because a name that occurs twice would select several
        // columns at once.
        nb::object converted = numeric_or_kept(a, frame.attr("iloc")[nb::make_tuple(nb::slice(nb::none(), nb::none(), nb::none()), i)]);
        // isetitem replaces the whole column, so its dtype may change from strings to numbers. A
        // column that did not convert is left as it is.
        if (converted.is_valid()) frame.attr("isetitem")(i, converted);
    }
    return as_pandas ? frame : frame.attr("to_dict")();
}

// A numpy array of the values, allocated by numpy itself (so that its memory
// is accounted for as the interpreter's).
template <class T>
nb::object numpy_array(const std::vector<T>& values) {
    // The array starts uninitialised and is filled by a raw byte copy, so its dtype has to match T
    // exactly. The choice below knows only 64-bit integers and otherwise float64, which limits T
    // to std::int64_t and double.
    nb::object array = nb::module_::import_("numpy").attr("empty")(values.size(),
                                                                   "dtype"_a = sizeof(T) == 8 && std::is_integral_v<T>
                                                                                   ? "int64"
                                                                                   : "float64");
    auto target = nb::cast<nb::ndarray<T, nb::ndim<1>, nb::c_contig>>(array);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty()) std::memcpy(target.data(), values.data(), values.size() * sizeof(T));
    return array;
}

// Integers of a float column convert exactly up to 2**53.
constexpr std::int64_t exact_in_double = std::int64_t(1) << 53;

// Turns a grid into a DataFrame or its to_dict form. A grid that is empty or ragged goes to pandas
// whole; otherwise each column is tried as integers, then as doubles, then by pandas, and at last
// kept as strings. The spans in the grid must refer to `view`.
template <class C>
nb::object make_table(const Args& a, std::span<const C> view, const Grid& grid, bool as_pandas) {
    const Text<C> t(view);
    const std::size_t rows = grid.rows(), width = grid.columns.size();
    nb::list names;
    for (const Span& c : grid.columns) names.append(piece(view, c));
    // A grid without rows or without names is not plain either, so the code below can count on at
    // least one cell in each column.
    bool plain = rows > 0 && width > 0;
    // With three names, rows of 3, 3 and 2 cells end the loop with `plain` false.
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

    // Column by column: plain integers and decimals are converted here, any
    // other column is left to pandas' own conversion.
    enum Kind { integer, real, text, by_pandas };
    std::vector<Kind> kinds(width);
    std::vector<nb::object> columns(width);
    for (std::size_t c = 0; c < width; ++c) {
        std::vector<std::int64_t> ints;
        ints.reserve(rows);
        std::int64_t i;
        // The loop stops at the first cell that is no plain integer, so a full count proves that
        // the whole column converted. The cells "1", "2", "2.5" leave two integers for three rows,
        // and the column goes on to the next attempt.
        for (std::size_t r = 0; r < rows && fod::plain_integer(t, grid.cell(r, c), i); ++r) ints.push_back(i);
        if (ints.size() == rows) {
            kinds[c] = integer;
            columns[c] = numpy_array(ints);
            continue;
        }
        std::vector<double> reals;
        reals.reserve(rows);
        // Starts again from the first row, as integers and decimals may be mixed: "1", "2.5"
        // becomes 1.0, 2.5. Any break leaves `reals` short, which sends the column on to the
        // string handling below.
        for (std::size_t r = 0; r < rows; ++r) {
            const Span s = grid.cell(r, c);
            double d;
            if (fod::plain_integer(t, s, i)) {
                // Beyond this bound neighbouring integers share a double: 9007199254740993 would
                // turn into 9007199254740992. Such a mixed column is left to pandas instead.
                if (i > exact_in_double || i < -exact_in_double) break;
                reals.push_back(static_cast<double>(i));
            } else if (fod::plain_real(t, s, d)) {
                reals.push_back(d);
            } else {
                break;
            }
        }
        if (reals.size() == rows) {
            kinds[c] = real;
            columns[c] = numpy_array(reals);
            continue;
        }
        nb::list cells;
        bool never = false;
        for (std::size_t r = 0; r < rows; ++r) {
            cells.append(piece(view, grid.cell(r, c)));
            // One such cell settles the matter for the column and spares the call into pandas. The
            // loop still runs to the end because `cells` needs every string.
            never = never || fod::never_numeric(t, grid.cell(r, c));
        }
        // A column that may hold numbers that are not plain is pandas' to convert.
        nb::object converted = never ? nb::object() : numeric_or_kept(a, a.global("pd").attr("Series")(cells));
        // A null object stands for both cases, a conversion not tried and one that pandas refused.
        // Either way the column remains a list of strings.
        kinds[c] = converted.is_valid() ? by_pandas : text;
        columns[c] = converted.is_valid() ? converted : nb::object(cells);
    }

    // The names A, B, A make a set of two for a width of three. A dict keyed by name would then
    // lose a column, so equal names take the last way below.
    const bool unique = nb::len(a.global("set")(names)) == width;
    bool direct = !as_pandas && unique;
    // A column converted by pandas is a Series whose dtype is not known here, so one such column
    // sends the whole table through a DataFrame and its to_dict.
    for (Kind k : kinds) direct = direct && k != by_pandas;
    if (direct) {
        // What to_dict gives: {column: {row: value}}, numbers as Python numbers.
        nb::dict table;
        for (std::size_t c = 0; c < width; ++c) {
            nb::dict cells;
            // A text column is already a Python list. The others are numpy arrays, and tolist
            // turns their elements into Python ints and floats.
            nb::object values = kinds[c] == text ? columns[c] : nb::object(columns[c].attr("tolist")());
            std::size_t r = 0;
            // Rows are numbered from 0, as in the default index of a DataFrame, so both ways give
            // the same keys.
            for (nb::handle v : values) cells[nb::int_(r++)] = v;
            table[names[c]] = cells;
        }
        return table;
    }
    nb::dict by_name;
    if (unique) {
        for (std::size_t c = 0; c < width; ++c) by_name[names[c]] = columns[c];
        nb::object frame = a.global("pd").attr("DataFrame")(by_name);
        return as_pandas ? frame : frame.attr("to_dict")();
    }
    // Equal names: the columns by position first, then their names.
    for (std::size_t c = 0; c < width; ++c) by_name[nb::int_(c)] = columns[c];
    nb::object frame = a.global("pd").attr("DataFrame")(by_name);
    nb::setattr(frame, "columns", names);
    return as_pandas ? frame : frame.attr("to_dict")();
}

// --- The header sections and the dump section

template <class C>
nb::object detect(const Args& a, std::span<const C> view) {
    const Text<C> t(view);
    // The header is searched in the raw text, so CR LF line ends are still in it. The sections are
    // checked in turn, and the first one missing decides which error is raised.
    auto version = fod::find_version(t);
    if (!version)
        raise_error(parsing_error(a), "Could not extract version number ([VERSION EXTERNALS]) from the output file.");
    auto model = fod::find_model(t);
    if (!model) raise_error(parsing_error(a), "Could not extract model-type ([MODEL]) from the output file.");
    auto calculation = fod::find_calculation_type(t);
    if (!calculation)
        raise_error(parsing_error(a), "Could not extract calculation-type ([CALCULATIONTYPE]) from the output file.");
    // A CR of a CR LF line end is no part of a version or a name.
    auto without_cr = [&view](Span s) {
        // The dot of the pattern stops only at a LF, so "19.1" before a CR LF is matched as
        // "19.1\r". The size test keeps an empty match from reading before its start.
        if (s.size() && view[s.end - 1] == '\r') --s.end;
        return s;
    };
    nb::object version_text = piece(view, without_cr(*version));
    // Only the part before the first dot selects a parser: "19.1.2" gives "19". A version without
    // a dot is taken whole.
    nb::object major = version_text.attr("split")(".")[0];
    nb::object model_type = piece(view, model->type), model_name = piece(view, without_cr(model->name));
    nb::object main_type = piece(view, *calculation);
    // Compared as text, so only the exact digit "1" means verification.
    const bool verification = main_type.equal(nb::str("1"));
    const char* chosen = nullptr;
    for (const char* v : {"17", "19"}) {
        if (!major.equal(nb::str(v))) continue;
        // The second character is enough to tell "17" from "19". A further version added to the
        // list would fall into the V19 branch unless this test changes too.
        const bool v17 = v[1] == '7';
        // Verification is tested first, so the model type plays no part in that choice.
        if (verification) chosen = v17 ? "_VerificationParserV17" : "_VerificationParserV19";
        else if (model_type.equal(nb::str("0")))
            chosen = v17 ? "_PreliminaryBearingParserV17" : "_PreliminaryBearingParserV19";
        else if (model_type.equal(nb::str("1")))
            chosen = v17 ? "_PreliminaryTensionParserV17" : "_PreliminaryTensionParserV19";
    }
    // Still null for a major version other than 17 and 19, and for a model type other than 0 and 1
    // outside verification.
    if (!chosen)
        raise_error_from(parsing_error(a),
                         message("Parser for model type '{}: {}' is not (yet) implemented for version {}.", model_type,
                                 model_name, major),
                         nb::none());
    return a.global(chosen);
}

template <class C>
nb::object dump_section(const Args& a, nb::handle text, std::span<const C> view) {
    auto dump = fod::find_dump(Text<C>(view));
    if (!dump) raise_error(parsing_error(a), "Could not extract output ([DUMPFILE OUTPUT]) from the output file.");
    // The positions were found in `view`, so `text` must be the str it was made from. The section
    // keeps its CR LFs; the readers normalise it themselves when they need it.
    return substring(text, dump->begin, dump->end);
}

// The data of a parameter block in the dump section, or ParsingError.
template <class C>
nb::object parameter_data(const Args& a, std::span<const C> view, const fod::Block& block, const char* missing) {
    // Has to live as long as `t` and the spans found in it. The returned str is made before it
    // goes out of scope.
    const Normal<C> normal(view);
    const Text<C> t(normal.view());
    // A limit of one ends the search at the first block, so later blocks of the same kind are
    // ignored.
    auto found = fod::find_blocks(t, block, 1);
    if (found.empty()) raise_error(parsing_error(a), missing);
    return piece(normal.view(), found.front().data);
}

// `parser_init` sets this attribute, so it has to have run before any reader that calls this.
nb::object raw(const Args& a) { return a["self"].attr("_raw_results"); }

// --- Version 19 tables

template <class C>
nb::object tables_of(const Args& a, std::span<const C> view, bool as_pandas) {
    // All spans below are positions in the normalised text. That is why `v`, and not `view`, goes
    // to `piece` and `make_table`.
    const Normal<C> normal(view);
    const std::span<const C> v = normal.view();
    const Text<C> t(v);
    nb::dict tables;
    std::vector<Span> lines, cells;
    for (const fod::Table& table : fod::find_tables(t)) {
        Grid grid;
        // Each line is one column name here, so a name may contain blanks. The version 17 tables
        // split theirs at whitespace instead.
        fod::split_lines(t, table.columns, grid.columns);
        fod::split_lines(t, table.data, lines);
        grid.row_starts.push_back(0);
        for (const Span& line : lines) {
            // `cells` is reused from line to line and inserted whole below, so each call has to
            // refill it and not append to it. An open quote fails the whole parse with the error
            // text of Python's shlex.
            if (!fod::split_shell(t, line, cells)) raise_error(PyExc_ValueError, "No closing quotation");
            grid.cells.insert(grid.cells.end(), cells.begin(), cells.end());
            // Recording the end after each line keeps one more entry than there are rows. A line
            // without cells becomes a row of width 0, which sends the table to `table_by_pandas`.
            grid.row_starts.push_back(grid.cells.size());
        }
        // A later table of the same name replaces the earlier one.
        tables[piece(v, table.name)] = make_table(a, v, grid, as_pandas);
    }
    return tables;
}

// --- Version 17 tension results

template <class C>
nb::object tension_results_of(const Args& a, std::span<const C> view, bool as_pandas) {
    // Normalising comes first because the block search and the readers after it expect LF line
    // ends. Removing the parameter block makes a second copy, and from there on positions refer to
    // `remaining`, no longer to `normal`.
    const Normal<C> normal(view);
    const Text<C> normal_text(normal.view());
    // The parameter block is no result block.
    const std::vector<C> remaining = fod::without_blocks(normal_text, fod::tension_parameters);
    const std::span<const C> v(remaining);
    const Text<C> t(v);

    // Shared by all result blocks, unlike `result`, which starts empty for each block.
    nb::dict groups;  // group number -> its piles, the last read
    nb::dict data;
    std::vector<Span> lines, cells;
    for (const fod::ResultBlock& block : fod::find_result_blocks(t)) {
        // The tables of a block are found within its data, so their spans count from the start of
        // `bv`. Only the block's own name is a span of `v`; mixing the two would cut out the wrong
        // text.
        const std::span<const C> bv = v.subspan(block.data.begin, block.data.size());
        const Text<C> bt(bv);
        nb::dict result;
        for (const fod::PileTable& table : fod::PileTables<C>(bt).find_all()) {
            nb::list piles;
            // One pile number stands on each line. A line that Python's int() refuses raises its
            // error from here.
            for (nb::handle line : piece(bv, table.piles).attr("splitlines")()) piles.append(nb::int_(line));
            // If group 1 is read with piles 1, 2 and later with piles 1, 3, the list 1, 3 remains.
            groups[nb::int_(piece(bv, table.pile_group))] = piles;

            Grid grid;
            fod::split_whitespace(bt, table.columns, grid.columns);
            fod::split_lines(bt, table.frame, lines);
            grid.row_starts.push_back(0);
            for (const Span& line : lines) {
                fod::split_whitespace(bt, line, cells);
                grid.cells.insert(grid.cells.end(), cells.begin(), cells.end());
                grid.row_starts.push_back(grid.cells.size());
            }
            nb::object frame = make_table(a, bv, grid, as_pandas);

            nb::object pile_type = piece(bv, table.pile_type);
            // Without a CPT the pile types stand directly in the block's dict, {pile type:
            // [tables]}; with one they lie a level deeper, {CPT: {pile type: [tables]}}. Both
            // kinds of key share the outer dict, which is why the types are checked below.
            nb::object place = result;
            if (table.has_cpt) {
                nb::object cpt = piece(bv, table.cpt_name);
                // An entry made by an earlier table of the same CPT is taken up again. If the name
                // was first used for a pile type, a list comes back and the check below raises.
                place = result.attr("setdefault")(cpt, nb::dict());
                if (!nb::isinstance<nb::dict>(place))
                    raise_error(parsing_error(a), message("The CPT name '{}' of result block '{}' is also the name of "
                                                          "a pile type in it.",
                                                          cpt, piece(v, block.name)));
            }
            nb::object list = place.attr("setdefault")(pile_type, nb::list());
            // The reverse clash: a table without a CPT whose pile type is already the name of a
            // CPT finds a dict here.
            if (!nb::isinstance<nb::list>(list))
                raise_error(parsing_error(a), message("The pile type '{}' of result block '{}' is also the name of a "
                                                      "CPT in it.",
                                                      pile_type, piece(v, block.name)));
            // Tables of the same pile type are all kept, in the order of the file.
            list.attr("append")(frame);
        }
        // A block in which no table was found leaves no entry.
        if (nb::len(result)) data[piece(v, block.name)] = result;
    }
    // Each group once, in the order of the group numbers: a group met again
    // (the next CPT, the next pile type) keeps its place with the piles last read.
    nb::list pile_groups;
    // Iterating the dict gives its keys, which are ints, so group 2 comes before group 10. The
    // numbers themselves are dropped: a caller sees only the lists of piles in that order.
    for (nb::handle number : a.global("sorted")(groups)) pile_groups.append(groups[number]);
    nb::dict results;
    results["pile_groups"] = pile_groups;
    results["data"] = data;
    return results;
}

}  // namespace

// --- OutputFileParser

nb::object parser_new(const Args& a) {
    nb::handle cls = a["cls"];
    nb::object object_new = a.global("object").attr("__new__");
    // Detection runs for the base class only. A subclass called directly gets its instance without
    // the stream being read here, and it is not checked against the file's version.
    if (!cls.is(a.global("OutputFileParser"))) return object_new(cls);
    nb::object text = whole_text(a["fod_file"]);
    nb::object chosen = text_view(text).visit([&](auto view) { return detect(a, view); });
    // Python runs __init__ on the result only if it is an instance of the class that was called,
    // so the chosen class must derive from OutputFileParser for `parser_init` to follow.
    return object_new(chosen);
}

nb::object parser_init(const Args& a) {
    // The text is fetched again because `parser_new` stores nothing on the new object.
    nb::object text = whole_text(a["fod_file"]);
    nb::object dump = text_view(text).visit([&](auto view) { return dump_section(a, text, view); });
    nb::setattr(a["self"], "_raw_results", dump);
    return nb::none();
}

nb::object parser_raw_results(const Args& a) { return raw(a); }

nb::object parser_abstract(const Args&) { return nb::none(); }

nb::object parse_tables(const Args& a) {
    nb::handle string = a["string"];
    // Checked before a text view is made, with the message `re` gives for None.
    if (string.is_none()) raise_error(PyExc_TypeError, "expected string or bytes-like object, got 'NoneType'");
    const bool as_pandas = truthy(a["as_pandas"]);
    return text_view(string).visit([&](auto view) { return tables_of(a, view, as_pandas); });
}

// --- Version 17

nb::object bearing_v17_parameters(const Args& a) {
    // Kept in a local so that the str outlives the view taken of it.
    nb::object raw_text = raw(a);
    nb::object data = text_view(raw_text).visit([&](auto view) {
        // The version 17 opening has a blank before its closing bracket and the version 19 one has
        // not, so neither block constant finds the other's section.
        return parameter_data(a, view, fod::bearing_v17_parameters,
                              "Could not extract calculation parameters ([CALCULATION PARAMETERS BEARING PILES EC 7 "
                              "]) from the output file.");
    });
    // The lines carry no names in this version: their position alone decides which parameter each
    // one is, four numbers and then a flag.
    std::vector<nb::object> lines = unpack(data.attr("splitlines")(), 5);
    nb::dict parameters;
    parameters["Ksi3Used"] = nb::float_(lines[0]);
    parameters["Ksi4Used"] = nb::float_(lines[1]);
    parameters["GammaBUsed"] = nb::float_(lines[2]);
    parameters["GammaSUsed"] = nb::float_(lines[3]);
    // Only the exact text "1" is true; "0" and anything else give False without an error.
    parameters["IsKsi3Used"] = nb::bool_(lines[4].equal(nb::str("1")));
    return parameters;
}

nb::object bearing_v17_results(const Args& a) {
    raise_error(parsing_error(a), "'results' for parser of model type 'Bearing Piles', calculation type 'Preliminary "
                                  "Design'is not (yet) implemented for version v17.");
}

nb::object tension_v17_parameters(const Args& a) {
    nb::object raw_text = raw(a);
    nb::object data = text_view(raw_text).visit([&](auto view) {
        return parameter_data(a, view, fod::tension_parameters,
                              "Could not extract calculation parameters ([CALCULATION PARAMETERS TENSION PILES]) from "
                              "the output file.");
    });
    nb::dict parameters;
    for (nb::handle line : data.attr("splitlines")()) {
        // The value stands before its name here: "1.25 : Factor" gives parameters["Factor"] =
        // 1.25. A name that occurs twice keeps its last value.
        auto [value, key] = unpack_pair(line.attr("split")(" : "));
        parameters[key] = nb::float_(value);
    }
    return parameters;
}

nb::object tension_v17_results(const Args& a) {
    nb::object raw_text = raw(a);
    const bool as_pandas = truthy(a["as_pandas"]);
    return text_view(raw_text).visit([&](auto view) { return tension_results_of(a, view, as_pandas); });
}

nb::object verification_v17_init(const Args& a) {
    raise_error(parsing_error(a), "Parser for calculation type 'Verification' is not (yet) implemented for version v17.");
}

nb::object verification_v17_empty(const Args&) { return nb::dict(); }

// --- Version 19

nb::object bearing_v19_init(const Args& a) {
    raise_error(parsing_error(a), "Parser for model type 'Bearing Piles', calculation type 'Preliminary Design' is not "
                                  "(yet)implemented for version v19.");
}

nb::object bearing_v19_parameters(const Args& a) {
    raise_error(parsing_error(a), "'calculation_parameters' for parser of model type 'Bearing Piles', calculation type "
                                  "'Preliminary Design' is not (yet) implemented for version v19.");
}

// The call goes through the attribute on self, so a subclass that overrides it is respected.
nb::object v19_results(const Args& a) { return a["self"].attr("_parse_tables")(raw(a), a["as_pandas"]); }

nb::object verification_v19_parameters(const Args& a) {
    nb::object raw_text = raw(a);
    nb::object data = text_view(raw_text).visit([&](auto view) {
        return parameter_data(a, view, fod::bearing_v19_parameters,
                              "Could not extract calculation parameters ([CALCULATION PARAMETERS BEARING PILES EC 7]) "
                              "from the output file.");
    });
    std::vector<nb::object> lines = unpack(data.attr("splitlines")(), 5);
    nb::dict parameters;
    for (std::size_t i = 0; i < 5; ++i) {
        // The name comes first here, the reverse of the version 17 tension block: "Factor = 1.25"
        // gives parameters["Factor"] = 1.25. The keys are those in the file, not fixed names as in
        // `bearing_v17_parameters`.
        auto [key, value] = unpack_pair(lines[i].attr("split")(" = "));
        // The first four lines are numbers and the fifth is a flag, told apart by position and not
        // by name.
        if (i < 4) parameters[key] = nb::float_(value);
        else parameters[key] = nb::bool_(value.equal(nb::str("1")));
    }
    return parameters;
}

}  // namespace tessam::pilora
