// OutputFileParser: the reader of the settlement program's result file (.sld).
// The module's patterns find the sections as the interpreter's engine does;
// the number tables inside them are read by the plain C++ of parser_core.hpp,
// and where that declines, by the interpreter's own str and float operations.
#include "tessam/external/sedvora/float_lists.hpp"
#include "tessam/external/sedvora/parser_core.hpp"
#include "tessam/external/sedvora/sedvora.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

namespace tessam::sedvora {

namespace {

using namespace nb::literals;
using sld::Span;

#define EOL R"((?:\r\n|\n|\r))"

constexpr const char* FILE_NAME_PATTERN = R"(FILENAME\s+: (?P<path>.*))" EOL;
constexpr const char* RESULTS_PATTERN = R"(\[Results\])" EOL R"((?P<results>.*?))" EOL R"(\[End of Results\])";
constexpr const char* VERTICAL_PATTERN = R"(\[Vertical\])" EOL R"((?P<results>.*?))" EOL R"(\[End of Vertical\])";
constexpr const char* COORDINATE_PATTERN = R"((?P<coordinate>.*?)\s+=\s+ (?P<axes>[X|Z])\sco-ordinate)";
constexpr const char* TIME_SETTLEMENT_PER_LOAD_PATTERN =
    R"(\[Time-Settlement per Load\])" EOL R"(\s*(?P<time_step_count>\d+)\s+=\s+Time\sstep\scount\s*)" EOL
    R"(\s*(?P<load_step_count>\d+)\s+=\s+Load\sstep\scount\s*)" EOL R"((?P<data>.*?))" EOL
    R"(\[End of Time-Settlement per Load\])";
constexpr const char* DEPTHS_PATTERN = R"(\[Depths\])" EOL R"((?P<data>.*?))" EOL R"(\[End of Depths\])" EOL;
constexpr const char* LEAKAGES_PATTERN = R"(\[Leakages\])" EOL R"((?P<data>.*?))" EOL R"(\[End of Leakages\])" EOL;
constexpr const char* DRAINED_LAYERS_PATTERN =
    R"(\[Drained Layers\])" EOL R"((?P<data>.*?))" EOL R"(\[End of Drained Layers\])" EOL;
constexpr const char* STRESSES_PATTERN =
    R"(\[Stresses\])" EOL R"(\[Column Indication\])" EOL R"((?P<headers>.*?))" EOL R"(\[End of Column Indication\])"
        EOL R"(\[Stress Data\])" EOL R"(\s*[0-9]+\s+=\s+Depth step count)" EOL R"((?P<data>.*?))" EOL
    R"(\[End of Stress Data\])" EOL R"(\[End of Stresses\])";
constexpr const char* TIME_DEPENDENT_DATA_PATTERN =
    R"(\[Time-dependent Data\])" EOL R"(\[Column Indication\])" EOL R"((?P<headers>.*?))" EOL
    R"(\[End of Column Indication\])" EOL R"((?P<data>.*?))" EOL R"(\[End of Time dependent Data\])";
constexpr const char* VERTICAL_DATA_AT_TIME =
    R"(\[Vertical Data at Time\])" EOL R"(\s*(?P<time>\d+\.\d+)\s+=\s+Time\sin\sdays)" EOL R"((?P<data>.*?))" EOL
    R"(\[End of Vertical Data at Time\])";
constexpr const char* RESIDUAL_SETTLEMENTS_PATTERN =
    R"(\[RESIDUAL SETTLEMENTS\])" EOL R"(\[Column Indication\])" EOL R"((?P<headers>.*?))" EOL
    R"(\[End of Column Indication\])" EOL R"(\[DATA COUNT\])" EOL R"(.*?)" EOL R"(\[END OF DATA COUNT\])" EOL
    R"(\[RESIDUAL SETTLEMENT DATA\])" EOL R"((?P<data>.*?))" EOL R"(\[END OF RESIDUAL SETTLEMENT DATA\])";

#undef EOL

// --- The interpreter's steps, where the C++ reading declines

nb::object float_of(nb::handle text) { return nb::module_::import_("builtins").attr("float")(text); }

nb::object field(nb::handle line, std::size_t i) { return line.attr("split")()[nb::int_(i)]; }

// {header i: [float(line.split()[i]) for line in lines]}
void columns_slowly(nb::dict& result, nb::handle headers, nb::handle data) {
    nb::object lines = data.attr("splitlines")();
    std::size_t i = 0;
    for (nb::handle header : headers) {
        nb::list column;
        for (nb::handle line : lines) column.append(float_of(field(line, i)));
        result[header] = column;
        ++i;
    }
}

// --- The text of a match

Span group_span(nb::handle match, const char* group) {
    auto [begin, end] = unpack_pair(match.attr("span")(group));
    return {static_cast<std::size_t>(to_long_long(begin)), static_cast<std::size_t>(to_long_long(end))};
}

template <class F>
decltype(auto) over_text(nb::handle text, F&& f) {
    return text_view(text).visit(std::forward<F>(f));
}

// {header i: column i} of the data group of `match` in `text`.
void columns(nb::dict& result, nb::handle text, nb::handle match, nb::handle headers) {
    const Span data = group_span(match, "data");
    const std::size_t width = nb::len(headers);
    std::optional<sld::Table> table =
        over_text(text, [&](auto view) { return sld::read_columns(view, data, width); });
    if (!table) return columns_slowly(result, headers, match.attr("group")("data"));
    std::size_t i = 0;
    for (nb::handle header : headers) result[header] = float_column(*table, i++);
}

nb::object numbers(nb::handle text, nb::handle match) {
    if (match.is_none()) return nb::list();
    const Span data = group_span(match, "data");
    std::optional<std::vector<double>> values =
        over_text(text, [&](auto view) { return sld::read_numbers(view, data); });
    if (values) return float_list(*values);
    nb::list slowly;
    nb::object lines = match.attr("group")("data").attr("splitlines")();
    for (nb::handle line : lines[nb::slice(nb::int_(1), nb::none(), nb::none())]) slowly.append(float_of(line));
    return slowly;
}

nb::object time_settlement(nb::handle text, nb::handle match) {
    nb::dict table;
    if (match.is_none()) return table;
    nb::object integer = nb::module_::import_("builtins").attr("int");
    table["load_step_count"] = integer(match.attr("group")("load_step_count"));
    table["time_step_count"] = integer(match.attr("group")("time_step_count"));
    const Span data = group_span(match, "data");
    std::optional<sld::Table> rows = over_text(text, [&](auto view) { return sld::read_rows(view, data); });
    if (rows) {
        table["time"] = float_column(*rows, 0);
        for (std::size_t j = 1; j < rows->width; ++j) table[message("load_{}", j)] = float_column(*rows, j);
        return table;
    }
    nb::list lines;
    for (nb::handle line : match.attr("group")("data").attr("splitlines")()) {
        nb::list row;
        for (nb::handle value : line.attr("split")()) row.append(float_of(value));
        lines.append(row);
    }
    nb::object builtins = nb::module_::import_("builtins");
    nb::list transposed = new_list(call(builtins.attr("zip"), nb::tuple(lines), nb::dict()));
    table["time"] = new_list(item(transposed, 0));
    for (std::size_t j = 1; j < nb::len(transposed); ++j)
        table[message("load_{}", j)] = new_list(item(transposed, long(j)));
    return table;
}

// --- Bodies

nb::object parser_init(const Args& a) {
    nb::handle self = a["self"];
    nb::setattr(self, "_results"_name, self.attr("_parse_results")(a["sld_file"].attr("getvalue")()));
    return nb::none();
}

nb::object parser_raw_results(const Args& a) { return self_attr(a, "_results"); }
nb::object parser_vertical_results(const Args& a) { return a[0].attr("_parse_verticals")(self_attr(a, "_results")); }
nb::object parser_residual_times(const Args& a) {
    return a[0].attr("_parse_residual_settlements")(self_attr(a, "_results"));
}

nb::object parser_parse_results(const Args& a) {
    nb::handle cls = a["cls"], text = a["sld_file"];
    nb::object match = cls.attr("_RESULTS_PATTERN").attr("search")(text);
    if (!match.is_none()) return match.attr("group")(0);
    nb::object name_match = cls.attr("_FILE_NAME_PATTERN").attr("search")(text);
    nb::object name = name_match.is_none()
                          ? nb::object(nb::str("sld-file"))
                          : name_match.attr("group")("path").attr("split")("\\")[nb::int_(-1)];
    raise_error(a.global("ParsingError"), message("{} contains no [Results]", name));
}

nb::object parser_parse_verticals(const Args& a) {
    nb::handle cls = a["cls"];
    nb::object parse = cls.attr("_parse_vertical");
    nb::dict verticals;
    long number = 0;
    for (nb::handle match : cls.attr("_VERTICAL_PATTERN").attr("finditer")(a["results"]))
        verticals[nb::int_(++number)] = parse(match.attr("group")(0));
    return verticals;
}

nb::object parser_parse_vertical(const Args& a) {
    nb::handle cls = a["cls"], text = a["vertical"];
    nb::dict coordinates;
    // The pattern's own search tries every start of every line (quadratic in
    // a line's length); the C++ search finds the same matches in one pass.
    const std::vector<sld::Coordinate> found =
        over_text(text, [&](auto view) { return sld::find_coordinates(view, Span{0, view.size()}); });
    for (const sld::Coordinate& match : found) {
        nb::object axis = substring(text, match.axis, match.axis + 1).attr("lower")();
        coordinates[axis] = float_of(substring(text, match.number.begin, match.number.end));
    }
    nb::object depths = cls.attr("_DEPTHS_PATTERN").attr("search")(text);
    nb::object leakages = cls.attr("_LEAKAGES_PATTERN").attr("search")(text);
    nb::object drained = cls.attr("_DRAINED_LAYERS_PATTERN").attr("search")(text);

    nb::dict stresses;
    nb::object stress_match = cls.attr("_STRESSES_PATTERN").attr("search")(text);
    if (!stress_match.is_none())
        columns(stresses, text, stress_match, stress_match.attr("group")("headers").attr("splitlines")());

    nb::object settlement =
        time_settlement(text, cls.attr("_TIME_SETTLEMENT_PER_LOAD_PATTERN").attr("search")(text));

    nb::dict at_times;
    nb::object block = cls.attr("_TIME_DEPENDENT_DATA_PATTERN").attr("search")(text);
    if (!block.is_none()) {
        nb::object headers = block.attr("group")("headers").attr("splitlines")();
        const Span inside = group_span(block, "data");
        // Searching the block's own stretch of the vertical's text finds what a
        // search of the block's text would: the patterns hold no anchors.
        for (nb::handle match : cls.attr("_VERTICAL_DATA_AT_TIME")
                                    .attr("finditer")(text, nb::int_(inside.begin), nb::int_(inside.end))) {
            nb::object time = float_of(match.attr("group")("time"));
            nb::dict values;
            at_times[time] = values;
            columns(values, text, match, headers);
        }
    }
    nb::dict vertical;
    vertical["coordinates"] = coordinates;
    vertical["depths"] = numbers(text, depths);
    vertical["leakages"] = numbers(text, leakages);
    vertical["drained_layers"] = numbers(text, drained);
    vertical["stresses"] = stresses;
    vertical["time_settlement_per_load"] = settlement;
    vertical["vertical_data"] = at_times;
    return vertical;
}

nb::object parser_parse_residual_settlements(const Args& a) {
    nb::handle text = a["results"];
    nb::dict result;
    nb::object pattern = a["cls"].attr("_RESIDUAL_SETTLEMENTS_PATTERN");
    if (!nb::isinstance<nb::str>(text)) pattern.attr("search")(text);  // None: the engine's own TypeError
    // A match begins with the block's opening marker: the search starts at
    // its first occurrence, found here faster than the engine's scan.
    const std::size_t first = over_text(text, [&](auto view) {
        return sld::find_word(view, "[RESIDUAL SETTLEMENTS]");
    });
    if (first == nb::len(text)) return result;
    nb::object match = pattern.attr("search")(text, nb::int_(first));
    if (match.is_none()) return result;
    nb::object headers =
        match.attr("group")("headers").attr("splitlines")()[nb::slice(nb::int_(1), nb::none(), nb::none())];
    const std::size_t width = nb::len(headers);
    const Span data = group_span(match, "data");
    std::optional<sld::Residuals> rows =
        over_text(text, [&](auto view) { return sld::read_residuals(view, data, width); });
    auto columns_of = [&](nb::handle number) {
        nb::object columns = find_item(result, number);
        if (!columns) {
            columns = nb::dict();
            result[number] = columns;
        }
        return columns;
    };
    auto append = [&](nb::handle columns, nb::handle header, nb::handle value) {
        nb::object values = find_item(columns, header);
        if (!values) {
            values = nb::list();
            columns[header] = values;
        }
        values.attr("append")(value);
    };
    if (rows) {
        // Equal header lines share one list: each header reads into the list
        // of its first equal line, in the order the rows and headers give.
        nb::dict first_of;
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
        std::unordered_map<long long, std::size_t> slot_of;
        std::vector<long long> numbers;
        std::vector<std::vector<std::vector<double>>> values;  // per vertical, per distinct header
        for (std::size_t r = 0; r < rows->table.rows; ++r) {
            const long long number = rows->numbers[r];
            auto [place, added] = slot_of.try_emplace(number, numbers.size());
            if (added) {
                numbers.push_back(number);
                values.emplace_back(distinct.size());
            }
            std::vector<std::vector<double>>& columns = values[place->second];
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
    nb::object integer = nb::module_::import_("builtins").attr("int");
    for (nb::handle line : match.attr("group")("data").attr("splitlines")()) {
        nb::object fields = line.attr("split")();
        nb::object columns = columns_of(integer(fields[nb::int_(0)]));
        std::size_t i = 1;
        for (nb::handle header : headers) append(columns, header, float_of(fields[nb::int_(i++)]));
    }
    return result;
}

nb::object compile(ModuleBody& body, const char* text, bool dotall) {
    nb::object re = body["re"];
    if (!dotall) return re.attr("compile")(text);
    return re.attr("compile")(text, "flags"_a = re.attr("DOTALL"));
}

}  // namespace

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
    cls.method("__init__", "(self, sld_file: StringIO)", parser_init, ":param sld_file: the result file (.sld).");
    cls.property("raw_results", {.get = parser_raw_results,
                                 .get_signature = "(self) -> str",
                                 .doc = "Raw result data; specific data can be obtained from the other members."});
    cls.property("vertical_results", {.get = parser_vertical_results,
                                      .get_signature = "(self) -> Dict[int, Dict[str, Any]]",
                                      .doc = "The results of every vertical, by its number from 1."});
    cls.property("residual_times", {.get = parser_residual_times,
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
