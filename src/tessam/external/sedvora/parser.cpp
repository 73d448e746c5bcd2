// OutputFileParser: the reader of the settlement program's result file (.sld).
// The plain C++ of sections_core.hpp finds the sections exactly where the
// class's patterns find them, in linear time (the interpreter's engine takes
// quadratic time over markers that are never closed); the plain C++ of
// parser_core.hpp reads the number tables inside them, and where it declines,
// the interpreter's own str, int and float operations do, in the order the
// reading takes, so that what does not convert fails as it fails in Python.
// The text is read where the interpreter keeps it, and Python values are made
// once, at the end.
#include "tessam/external/sedvora/float_lists_fast_path.hpp"
#include "tessam/external/sedvora/parser_core.hpp"
#include "tessam/external/sedvora/sections_core.hpp"
#include "tessam/external/sedvora/sedvora.hpp"

#include <optional>
#include <utility>
#include <unordered_map>
#include <vector>

namespace tessam::sedvora {

namespace {

using namespace nb::literals;
using sld::Span;

// CRLF stands first so that it is taken as one break; with a lone CR tried first, its LF would end
// up at the start of the lazy body that follows. Each use adds an unnamed group, so pieces are to
// be taken by name, not by group number.
#define EOL R"((?:\r\n|\n|\r))"

// Compiled without DOTALL, so the path cannot run on past a newline.
constexpr const char* FILE_NAME_PATTERN = R"(FILENAME\s+: (?P<path>.*))" EOL;
// The lazy body ends at the first closing marker that directly follows a line break. The breaks
// after the opening marker and before the closing one are not part of the body.
constexpr const char* RESULTS_PATTERN = R"(\[Results\])" EOL R"((?P<results>.*?))" EOL R"(\[End of Results\])";
constexpr const char* VERTICAL_PATTERN = R"(\[Vertical\])" EOL R"((?P<results>.*?))" EOL R"(\[End of Vertical\])";
// Inside the brackets the bar is a plain character, so the axis can be X, | or Z, and vertical()
// has a key for each. After the equals sign at least two blanks are needed, the last of them a
// space.
constexpr const char* COORDINATE_PATTERN = R"((?P<coordinate>.*?)\s+=\s+ (?P<axes>[X|Z])\sco-ordinate)";
constexpr const char* TIME_SETTLEMENT_PER_LOAD_PATTERN =
    R"(\[Time-Settlement per Load\])" EOL R"(\s*(?P<time_step_count>\d+)\s+=\s+Time\sstep\scount\s*)" EOL
    R"(\s*(?P<load_step_count>\d+)\s+=\s+Load\sstep\scount\s*)" EOL R"((?P<data>.*?))" EOL
    R"(\[End of Time-Settlement per Load\])";
// This pattern and the next two also need a line break after the closing marker, so a section
// whose closing marker is the very end of the text does not match.
constexpr const char* DEPTHS_PATTERN = R"(\[Depths\])" EOL R"((?P<data>.*?))" EOL R"(\[End of Depths\])" EOL;
constexpr const char* LEAKAGES_PATTERN = R"(\[Leakages\])" EOL R"((?P<data>.*?))" EOL R"(\[End of Leakages\])" EOL;
constexpr const char* DRAINED_LAYERS_PATTERN =
    R"(\[Drained Layers\])" EOL R"((?P<data>.*?))" EOL R"(\[End of Drained Layers\])" EOL;
// The depth step count must be there for a match but is not captured; the number of rows comes
// from the data lines themselves.
constexpr const char* STRESSES_PATTERN =
    R"(\[Stresses\])" EOL R"(\[Column Indication\])" EOL R"((?P<headers>.*?))" EOL R"(\[End of Column Indication\])"
        EOL R"(\[Stress Data\])" EOL R"(\s*[0-9]+\s+=\s+Depth step count)" EOL R"((?P<data>.*?))" EOL
    R"(\[End of Stress Data\])" EOL R"(\[End of Stresses\])";
// The opening marker has a hyphen and the closing one has none. Both spellings are part of the
// format matched here, so making them alike would lose the section.
constexpr const char* TIME_DEPENDENT_DATA_PATTERN =
    R"(\[Time-dependent Data\])" EOL R"(\[Column Indication\])" EOL R"((?P<headers>.*?))" EOL
    R"(\[End of Column Indication\])" EOL R"((?P<data>.*?))" EOL R"(\[End of Time dependent Data\])";
// The time needs digits on both sides of the point: 10.0 matches, a bare 10 does not.
constexpr const char* VERTICAL_DATA_AT_TIME =
    R"(\[Vertical Data at Time\])" EOL R"(\s*(?P<time>\d+\.\d+)\s+=\s+Time\sin\sdays)" EOL R"((?P<data>.*?))" EOL
    R"(\[End of Vertical Data at Time\])";
constexpr const char* RESIDUAL_SETTLEMENTS_PATTERN =
    R"(\[RESIDUAL SETTLEMENTS\])" EOL R"(\[Column Indication\])" EOL R"((?P<headers>.*?))" EOL
    R"(\[End of Column Indication\])" EOL R"(\[DATA COUNT\])" EOL R"(.*?)" EOL R"(\[END OF DATA COUNT\])" EOL
    R"(\[RESIDUAL SETTLEMENT DATA\])" EOL R"((?P<data>.*?))" EOL R"(\[END OF RESIDUAL SETTLEMENT DATA\])";

#undef EOL

// --- The interpreter's steps, where the C++ reading declines

nb::object builtin(nb::handle name) { return nb::module_::import_("builtins").attr(name); }

// Splits the line anew for each field asked for. A line with too few fields raises Python's own
// IndexError here.
nb::object field(nb::handle line, std::size_t i) { return line.attr("split"_name)()[nb::int_(i)]; }

// {header i: [float(line.split()[i]) for line in data.splitlines()]}
void columns_slowly(nb::dict& result, nb::handle headers, nb::handle data) {
    nb::object lines = data.attr("splitlines"_name)();
    nb::object to_float = builtin("float"_name);
    std::size_t i = 0;
    // Goes down one column before starting the next, which decides the error that is raised: with
    // the lines "1 x" and "y 2", float fails on y, in the first column, before it ever meets x.
    for (nb::handle header : headers) {
        nb::list column;
        for (nb::handle line : lines) column.append(to_float(field(line, i)));
        // A header that occurs twice keeps its first place in the dict but ends up with the later
        // column.
        result[header] = column;
        ++i;
    }
}

// --- One vertical, read from its stretch of a text

// The pieces of `text` that one stretch of it, as a text of its own, is made
// of.
template <class C>
class StretchReader {
public:
    // Spans handed to the other methods count from the start of the stretch. With a stretch of 100
    // to 150, the span 5 to 9 is cut from the whole text at 105 to 109, so spans of the whole text
    // must not be passed in.
    StretchReader(nb::handle text, std::span<const C> whole, Span where)
        : text_(text), offset_(where.begin), view_(whole.subspan(where.begin, where.end - where.begin)) {}

    std::span<const C> view() const { return view_; }
    nb::str piece(Span span) const { return substring(text_, offset_ + span.begin, offset_ + span.end); }

    // span.splitlines()[skip:]
    nb::list lines(Span span, std::size_t skip = 0) const {
        // With no more lines than `skip`, the result is an empty list and not an error, as with a
        // Python slice.
        nb::list lines;
        const std::vector<Span> found = sld::split_lines(view_, span);
        for (std::size_t i = skip; i < found.size(); ++i) lines.append(piece(found[i]));
        return lines;
    }

    // float(span)
    nb::object number(Span span) const {
        // Trimmed for the C++ reading only. The fallback gets the span with its blanks, so that an
        // error message of float quotes the text as it stands.
        Span trimmed = span;
        while (trimmed.begin < trimmed.end && sld::is_number_space(view_[trimmed.begin])) ++trimmed.begin;
        while (trimmed.end > trimmed.begin && sld::is_number_space(view_[trimmed.end - 1])) --trimmed.end;
        if (std::optional<double> value = decimal::read(view_, trimmed)) return nb::float_(*value);
        return builtin("float"_name)(piece(span));
    }

    // int(span)
    nb::object integer(Span span) const {
        // Nothing is trimmed here: blanks around the digits, or more than 18 digits, make read_int
        // decline, and Python's int, which has no upper limit, takes over.
        if (std::optional<long long> value = sld::read_int(view_, span)) return nb::int_(*value);
        return builtin("int"_name)(piece(span));
    }

    // {header i: column i} of the lines of `data`.
    void columns(nb::dict& result, nb::handle headers, Span data) const {
        const std::size_t width = nb::len(headers);
        // The table is complete or absent. Nothing has been put in `result` when the reading
        // declines, so columns_slowly starts from the same state and alone decides which error is
        // raised.
        std::optional<sld::Table> table = sld::read_columns(view_, data, width);
        if (!table) return columns_slowly(result, headers, piece(data));
        std::size_t i = 0;
        for (nb::handle header : headers) result[header] = float_column(*table, i++);
    }

    // [float(line) for line in data.splitlines()[1:]]
    nb::object numbers(const std::optional<Span>& data) const {
        // A section that is missing gives the same empty list as one that holds just its first
        // line.
        if (!data) return nb::list();
        if (std::optional<std::vector<double>> values = sld::read_numbers(view_, *data)) return float_list(*values);
        nb::list slowly;
        nb::object to_float = builtin("float"_name);
        // The whole section is split and the first line then dropped, unconverted, which matches
        // read_numbers starting at its second line.
        nb::object lines = piece(*data).attr("splitlines"_name)();
        for (nb::handle line : lines[nb::slice(nb::int_(1), nb::none(), nb::none())]) slowly.append(to_float(line));
        return slowly;
    }

    // The first column becomes "time" and the others "load_1", "load_2" and so on: the rows "1 5
    // 6" and "2 7 8" give time [1.0, 2.0], load_1 [5.0, 7.0] and load_2 [6.0, 8.0]. Without the
    // section the dict is empty and lacks even the counts.
    nb::dict time_settlement(const std::optional<sld::Settlement>& found) const {
        nb::dict table;
        if (!found) return table;
        // The load step count is converted first although it stands second in the file; with two
        // unreadable counts, this one's error is raised. Neither count is compared with the size
        // of the table.
        table["load_step_count"_name] = integer(found->load_step_count);
        table["time_step_count"_name] = integer(found->time_step_count);
        if (std::optional<sld::Table> rows = sld::read_rows(view_, found->data)) {
            table["time"_name] = float_column(*rows, 0);
            for (std::size_t j = 1; j < rows->width; ++j) table[message("load_{}", j)] = float_column(*rows, j);
            return table;
        }
        // rows = [[float(v) for v in line.split()] for line in data.splitlines()]; columns = list(zip(*rows))
        nb::object to_float = builtin("float"_name);
        // Each value is converted before zip cuts the rows, so a bad value beyond the shortest row
        // still raises.
        nb::list rows;
        for (nb::handle line : piece(found->data).attr("splitlines"_name)()) {
            nb::list row;
            for (nb::handle value : line.attr("split"_name)()) row.append(to_float(value));
            rows.append(row);
        }
        // zip stops at the shortest row: rows of three and two fields give two columns.
        nb::list columns = new_list(call(builtin("zip"_name), nb::tuple(rows), nb::dict()));
        // An empty section or a blank line leaves zip with no columns. read_rows declines both
        // cases so that the missing first column is met here.
        table["time"_name] = new_list(item(columns, 0));
        for (std::size_t j = 1; j < nb::len(columns); ++j)
            table[message("load_{}", j)] = new_list(item(columns, long(j)));
        return table;
    }

    // The vertical result, its numbers converted in the order the reading takes.
    nb::dict vertical() const {
        // The sections are located together before any number is converted. The order of the
        // conversions below therefore settles which error comes out when several sections hold bad
        // values.
        const sld::VerticalSections found = sld::find_sections(view_);
        nb::dict coordinates;
        for (const sld::Coordinate& match : found.coordinates) {
            // Converted before the axis is looked at. If an axis occurs more than once, the last
            // coordinate stays.
            nb::object value = number(match.number);
            const std::uint32_t axis = view_[match.axis];
            coordinates[axis == 'X' ? "x"_name : axis == 'Z' ? "z"_name : "|"_name] = value;
        }
        nb::dict stresses;
        // Headers and data come from a single match of the stresses section, so finding the
        // headers is taken to mean that the data is there too.
        if (found.stress_headers) columns(stresses, lines(*found.stress_headers), *found.stress_data);
        nb::dict settlement = time_settlement(found.settlement);
        nb::dict at_times;
        // The one header list serves each of the time blocks. Without it the blocks are not read
        // and "vertical_data" stays an empty dict.
        if (found.time_headers) {
            nb::list headers = lines(*found.time_headers);
            for (const sld::AtTime& block : found.at_times) {
                nb::object time = number(block.time);
                nb::dict values;
                // The dict goes in before it is filled, which works because both names refer to
                // one Python object. A second block with an equal time replaces the first block's
                // dict and does not merge with it.
                at_times[time] = values;
                columns(values, headers, block.data);
            }
        }
        nb::dict vertical;
        vertical["coordinates"_name] = coordinates;
        // These three lists are converted last, after the stresses, the settlement and the time
        // blocks, though their keys come earlier in the dict. Moving the calls up would change
        // which error is raised first.
        vertical["depths"_name] = numbers(found.depths);
        vertical["leakages"_name] = numbers(found.leakages);
        vertical["drained_layers"_name] = numbers(found.drained_layers);
        vertical["stresses"_name] = stresses;
        vertical["time_settlement_per_load"_name] = settlement;
        vertical["vertical_data"_name] = at_times;
        return vertical;
    }

private:
    // A handle holds no reference, and view_ looks into the same str, so the caller must keep the
    // text alive as long as the reader.
    nb::handle text_;
    std::size_t offset_;
    std::span<const C> view_;
};

// Calls `f` with a span of the text's own code point width. A generic lambda is compiled once per
// width, and its result must have the same type for each of them.
template <class F>
decltype(auto) over_text(nb::handle text, F&& f) {
    return text_view(text).visit(std::forward<F>(f));
}

// --- Bodies

// None passes the declared type, as in Python, and meets the engine's own
// TypeError at the pattern's first search.
void refuse_none(nb::handle text, nb::handle pattern) {
    if (text.is_none()) pattern.attr("search"_name)(text);
}

nb::object parser_parse_results(const Args& a) {
    nb::handle cls = a["cls"], text = a["sld_file"];
    refuse_none(text, cls.attr("_RESULTS_PATTERN"_name));
    // The file name is searched for only when there is no results section, as it serves the error
    // message alone. Spans are plain positions, so they may leave the visit and be cut from `text`
    // afterwards.
    const auto [results, path] = over_text(text, [&](auto view) {
        std::optional<Span> results = sld::find_results(view);
        return std::pair{results, results ? std::nullopt : sld::find_file_name(view)};
    });
    if (results) return substring(text, results->begin, results->end);
    // Keeps what follows the last backslash: C:\jobs\a.sld becomes a.sld, and a path without a
    // backslash stays whole. With no file name line the message says "sld-file".
    nb::object name = path ? nb::object(substring(text, path->begin, path->end).attr("split"_name)("\\")[nb::int_(-1)])
                           : nb::object(nb::str("sld-file"));
    raise_error(a.global("ParsingError"), message("{} contains no [Results]", name));
}

// Declared ahead because parser_parse_verticals compares the class's method with this body.
nb::object parser_parse_vertical(const Args& a);

nb::object parser_parse_verticals(const Args& a) {
    nb::handle cls = a["cls"], text = a["results"];
    // finditer is the first call that the pattern-based reading makes with this text, so None has
    // to fail in it and not in search.
    if (text.is_none()) cls.attr("_VERTICAL_PATTERN"_name).attr("finditer"_name)(text);
    // Looked up on `cls`, so a subclass that overrides _parse_vertical is found here.
    nb::object parse = cls.attr("_parse_vertical"_name);
    // Our own vertical reading runs on the vertical's stretch of the text, with
    // no str of its own; an app's override gets one.
    const bool own = runs_body(parse, parser_parse_vertical);
    // Thousands of new lists and dicts, none of them garbage yet.
    PausedCollection paused;
    return over_text(text, [&](auto view) {
        using C = typename decltype(view)::value_type;
        nb::dict verticals;
        // Verticals are numbered by their order in the text, from 1; no number is read from the
        // file. With no vertical the result is an empty dict.
        long number = 0;
        for (const Span& block : sld::find_verticals(view)) {
            nb::object vertical = own ? nb::object(StretchReader<C>(text, view, block).vertical())
                                      : call_app(parse, substring(text, block.begin, block.end));
            verticals[nb::int_(++number)] = vertical;
        }
        return verticals;
    });
}

nb::object parser_parse_vertical(const Args& a) {
    nb::handle text = a["vertical"];
    if (text.is_none()) a["cls"].attr("_COORDINATE_PATTERN"_name).attr("finditer"_name)(text);
    return over_text(text, [&](auto view) {
        using C = typename decltype(view)::value_type;
        // The same reader as for a stretch, with the whole str as its stretch and so an offset of
        // 0.
        return StretchReader<C>(text, view, Span{0, view.size()}).vertical();
    });
}

nb::object parser_parse_residual_settlements(const Args& a) {
    nb::handle text = a["results"];
    refuse_none(text, a["cls"].attr("_RESIDUAL_SETTLEMENTS_PATTERN"_name));
    return over_text(text, [&](auto view) -> nb::object {
        using C = typename decltype(view)::value_type;
        nb::dict result;
        const std::optional<sld::Residuals> found = sld::find_residuals(view);
        if (!found) return result;
        const StretchReader<C> stretch(text, view, Span{0, view.size()});
        // The first header line is left out because the first field of a row is the vertical's
        // number: of the header lines N, A and B, A names field 1 and B names field 2.
        nb::list headers = stretch.lines(found->headers, 1);
        const std::size_t width = nb::len(headers);
        if (std::optional<sld::ResidualRows> rows = sld::read_residuals(view, found->data, width)) {
            // Equal header lines share one list: each header reads into its
            // first equal line's list, in row and header order.
            nb::dict first_of;
            // `list_of_header` leads from a header's position to its list, `distinct` from a list
            // back to the first header that owns it. The headers A, B, A give 0, 1, 0 and 0, 1.
            std::vector<std::size_t> list_of_header, distinct;
            std::size_t i = 0;
            for (nb::handle header : headers) {
                nb::object seen = find_item(first_of, header);
                if (!seen) {
                    first_of[header] = nb::int_(distinct.size());
                    list_of_header.push_back(distinct.size());
                    distinct.push_back(i);
                } else {
                    list_of_header.push_back(static_cast<std::size_t>(to_long_long(seen)));
                }
                ++i;
            }
            // The map only finds a vertical's slot. `numbers` keeps the order of first appearance,
            // which the map does not, and the dict is built in that order, as the slow reading
            // builds it.
            std::unordered_map<long long, std::size_t> slot_of;
            std::vector<long long> numbers;
            std::vector<std::vector<std::vector<double>>> values;  // per vertical, per distinct header
            for (std::size_t r = 0; r < rows->table.rows; ++r) {
                const long long number = rows->numbers[r];
                // The size before the push is the index the new vertical will get, so `numbers`
                // and `values` have to grow together, once per new number.
                auto [place, added] = slot_of.try_emplace(number, numbers.size());
                if (added) {
                    numbers.push_back(number);
                    values.emplace_back(distinct.size());
                }
                // Taken after emplace_back, which may move the elements and would leave an earlier
                // reference dangling.
                std::vector<std::vector<double>>& columns = values[place->second];
                // With the headers A, B, A, the row "1 0.5 0.7 0.9" adds 0.5 and then 0.9 to A's
                // list and 0.7 to B's.
                for (std::size_t h = 0; h < width; ++h)
                    columns[list_of_header[h]].push_back(rows->table.values[r * width + h]);
            }
            for (std::size_t v = 0; v < numbers.size(); ++v) {
                nb::dict columns;
                for (std::size_t d = 0; d < distinct.size(); ++d)
                    columns[item(headers, static_cast<long>(distinct[d]))] = float_list(values[v][d]);
                result[nb::int_(numbers[v])] = columns;
            }
            return result;
        }
        // for line in data.splitlines(): fields = line.split(); columns = result.setdefault(int(fields[0]), {});
        // for i, header in enumerate(headers, 1): columns.setdefault(header, []).append(float(fields[i]))
        nb::object to_int = builtin("int"_name), to_float = builtin("float"_name);
        // `result` is still empty here, since the fast reading fills it only after the whole
        // section has been read.
        for (nb::handle line : stretch.piece(found->data).attr("splitlines"_name)()) {
            nb::object fields = line.attr("split"_name)();
            // Converted before the row's other values. A blank line has no field 0 and raises an
            // IndexError at this point.
            nb::object number = to_int(fields[nb::int_(0)]);
            nb::object columns = find_item(result, number);
            if (!columns) {
                columns = nb::dict();
                result[number] = columns;
            }
            std::size_t i = 1;
            for (nb::handle header : headers) {
                nb::object value = to_float(fields[nb::int_(i++)]);
                nb::object values = find_item(columns, header);
                if (!values) {
                    values = nb::list();
                    columns[header] = values;
                }
                values.attr("append"_name)(value);
            }
        }
        return result;
    });
}

// `re` comes from the module body, so the module must import it before declare_parser runs. DOTALL
// lets a section's body run over line breaks; the patterns that match within one line go without
// it.
nb::object compile(ModuleBody& body, const char* text, bool dotall) {
    nb::object re = body["re"];
    if (!dotall) return re.attr("compile"_name)(text);
    return re.attr("compile"_name)(text, "flags"_a = re.attr("DOTALL"_name));
}

}  // namespace

// The patterns are set as class attributes, but the bodies above use them only to refuse None and
// find sections through the sld functions. A change to a pattern must therefore be made in the
// matching finder too, or the two will disagree.
void declare_parser(ModuleBody& body) {
    ClassStatement cls(body, "OutputFileParser");
    cls.doc(
        "Extracts results from the settlement program's output file (.sld).\n"
        "\n"
        "Example::\n"
        "\n"
        "    parser = OutputFileParser(sld_file)\n"
        "    vertical_results = parser.vertical_results\n"
        "    residual_times = parser.residual_times\n");
    cls.attribute("_FILE_NAME_PATTERN", compile(body, FILE_NAME_PATTERN, false));
    cls.attribute("_RESULTS_PATTERN", compile(body, RESULTS_PATTERN, true));
    cls.attribute("_VERTICAL_PATTERN", compile(body, VERTICAL_PATTERN, true));
    cls.attribute("_COORDINATE_PATTERN", compile(body, COORDINATE_PATTERN, false));
    cls.attribute("_TIME_SETTLEMENT_PER_LOAD_PATTERN", compile(body, TIME_SETTLEMENT_PER_LOAD_PATTERN, true));
    cls.attribute("_DEPTHS_PATTERN", compile(body, DEPTHS_PATTERN, true));
    cls.attribute("_LEAKAGES_PATTERN", compile(body, LEAKAGES_PATTERN, true));
    cls.attribute("_DRAINED_LAYERS_PATTERN", compile(body, DRAINED_LAYERS_PATTERN, true));
    cls.attribute("_STRESSES_PATTERN", compile(body, STRESSES_PATTERN, true));
    cls.attribute("_TIME_DEPENDENT_DATA_PATTERN", compile(body, TIME_DEPENDENT_DATA_PATTERN, true));
    cls.attribute("_VERTICAL_DATA_AT_TIME", compile(body, VERTICAL_DATA_AT_TIME, true));
    cls.attribute("_RESIDUAL_SETTLEMENTS_PATTERN", compile(body, RESIDUAL_SETTLEMENTS_PATTERN, true));
    cls.method("__init__", "(self, sld_file: StringIO)",
               ":param sld_file: the result file (.sld).",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // Looked up on the object, so an override is used. A text without results
                   // raises its ParsingError here, while the parser is being constructed.
                   Method parse(self, "_parse_results"_name);
                   set_own(self, "_results"_name, parse(a["sld_file"].attr("getvalue"_name)()));
               });
    cls.property("raw_results", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_results"_name); },
                                 .get_signature = "(self) -> str",
                                 .doc = "Raw result data; specific data can be obtained from the other members."});
    // Nothing is cached: each access parses the stored text again and returns new dicts, so
    // callers that need the result repeatedly should hold on to it.
    cls.property("vertical_results", {.get = [](const Args& a) {
                                          nb::object results = get_own(a["self"], "_results"_name);
                                          return a["self"].attr("_parse_verticals"_name)(results);
                                      },
                                      .get_signature = "(self) -> Dict[int, Dict[str, Any]]",
                                      .doc = "The results of every vertical, by its number from 1."});
    // Parses anew on each access as well. Results without a residual section give an empty dict.
    cls.property("residual_times", {.get = [](const Args& a) {
                                        nb::object results = get_own(a["self"], "_results"_name);
                                        return a["self"].attr("_parse_residual_settlements"_name)(results);
                                    },
                                    .get_signature = "(self) -> Dict[int, Dict[str, List[float]]]",
                                    .doc = "The residual settlements of every vertical, by its number."});
    cls.class_method("_parse_results", "(cls, sld_file: str) -> str", parser_parse_results);
    cls.class_method("_parse_verticals", "(cls, results: str) -> Dict[int, Dict[str, Any]]", parser_parse_verticals);
    cls.class_method("_parse_vertical", "(cls, vertical: str) -> Dict[str, Any]", parser_parse_vertical);
    cls.class_method("_parse_residual_settlements", "(cls, results: str) -> Dict[int, Dict[str, List[float]]]",
                     parser_parse_residual_settlements);
    cls.finish();
}

}  // namespace tessam::sedvora
