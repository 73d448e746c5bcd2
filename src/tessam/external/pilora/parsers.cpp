// Parsers of the pile program's output file (.fod): the patterns that find its
// sections, and one parser class per program version, model and calculation type.
#include "tessam/external/pilora/analysis_output.hpp"
#include "tessam/external/pilora/pilora.hpp"

namespace tessam::pilora {

namespace {

using namespace nb::literals;

// The line end of the output file: CR LF, LF or CR.
#define EOL R"((?:\r\n|\n|\r))"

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
constexpr const char* DATAFRAME_PATTERN =
    R"(\[(?P<name>.*?)\])" EOL R"(\[TABLE\])" EOL R"(\[COLUMN INDICATION\])" EOL R"((?P<columns>.*?))" EOL
    R"(\[END OF COLUMN INDICATION\])" EOL R"(\[DATA\])" EOL R"((?P<data>.*?))" EOL R"(\[END OF DATA\])" EOL
    R"(\[END OF TABLE\])" EOL R"(\[END OF (?P=name)\])" EOL;
constexpr const char* BEARING_V17_PARAMETERS_PATTERN =
    R"(\[CALCULATION PARAMETERS BEARING PILES EC 7 \])" EOL R"((?P<data>.*?))" EOL
    R"(\[END OF CALCULATION PARAMETERS BEARING PILES EC 7\])";
constexpr const char* DATA_PATTERN =
    R"((^(?P<cpt_name>(.+)))" EOL R"()?^(?P<pile_type>(.+)))" EOL R"(^\s+PILE GROUP (?P<pile_group>\d+))" EOL
    R"(^\s+\d+ : Number of piles in group)" EOL R"(^(?P<piles>(^\s+\d+)" EOL R"()*)^\s+\d+ : Number of data rows)"
    EOL R"(^(?P<columns>(.+)))" EOL R"((?P<frame>(^(.+))" EOL R"()+)^)" EOL R"((^(?P<extra_data>(.+)))" EOL EOL
    R"()?)";
constexpr const char* RESULTS_PATTERN_HEAD = R"(^\[(?P<name>.+)\])" EOL R"((?P<data>()";
constexpr const char* RESULTS_PATTERN_TAIL = R"()+)^\[END OF (?P=name)\])";
constexpr const char* TENSION_PARAMETERS_PATTERN =
    R"(\[CALCULATION PARAMETERS TENSION PILES\])" EOL R"((?P<data>.*?))" EOL
    R"(\[END OF CALCULATION PARAMETERS TENSION PILES\])";
constexpr const char* BEARING_V19_PARAMETERS_PATTERN =
    R"(\[CALCULATION PARAMETERS BEARING PILES EC 7\])" EOL R"((?P<data>.*?))" EOL
    R"(\[END OF CALCULATION PARAMETERS BEARING PILES EC 7\])";

#undef EOL

// `re.compile(text, re.<flag>)`, or without flags.
nb::object compile(ModuleBody& body, const char* text, const char* flag = nullptr) {
    nb::object re = body["re"];
    if (!flag) return re.attr("compile")(text);
    return re.attr("compile")(text, re.attr(flag));
}

constexpr const char* RESULTS_RESULT = "Dict[str, Union[pd.DataFrame, Dict[str, Any]]]";
constexpr const char* PARAMETERS_RESULT = "(self) -> Dict[str, Union[float, bool]]";

std::string results(const char* result = RESULTS_RESULT) {
    return std::string("(self, as_pandas: bool = True) -> ") + result;
}

}  // namespace

void declare_parsers(ModuleBody& body) {
    const std::string results_signature = results();
    {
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
        cls.attribute("_VERSION_PATTERN", compile(body, VERSION_PATTERN));
        cls.attribute("_MODEL_PATTERN", compile(body, MODEL_PATTERN));
        cls.attribute("_CALCULATION_TYPE_PATTERN", compile(body, CALCULATION_TYPE_PATTERN));
        cls.attribute("_OUTPUT_PATTERN",
                      body["re"].attr("compile")(OUTPUT_PATTERN, "flags"_a = body["re"].attr("DOTALL")));
        cls.method("__new__", "(cls, fod_file: StringIO) -> Any", parser_new);
        cls.method("__init__", "(self, fod_file: StringIO)", parser_init,
                   ":param fod_file: the pile program's output file (.fod)");
        cls.property("raw_results", {.get = parser_raw_results, .get_signature = "(self) -> str"});
        cls.abstract_property("calculation_parameters", {.get = parser_abstract, .get_signature = PARAMETERS_RESULT,
                                                         .doc = "Calculation parameters."});
        cls.abstract_method("results", results_signature.c_str(), parser_abstract,
                            "All result data.\n"
                            "\n"
                            ":param as_pandas: True returns a dictionary of pandas DataFrames, False returns "
                            "dictionaries");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_ParserV19");
        cls.doc(" Automatic parsing of pandas data frames for v19. ");
        cls.attribute("_DATAFRAME_PATTERN", compile(body, DATAFRAME_PATTERN, "DOTALL"));
        cls.class_method("_parse_tables", (std::string("(cls, string: str, as_pandas: bool = True) -> ") +
                                           RESULTS_RESULT).c_str(),
                         parse_tables);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PreliminaryBearingParserV17", {body["OutputFileParser"]});
        cls.attribute("_CALCULATION_PARAMETERS_PATTERN", compile(body, BEARING_V17_PARAMETERS_PATTERN, "DOTALL"));
        cls.property("calculation_parameters", {.get = bearing_v17_parameters, .get_signature = PARAMETERS_RESULT});
        cls.method("results", results_signature.c_str(), bearing_v17_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PreliminaryTensionParserV17", {body["OutputFileParser"]});
        cls.doc("Parser for Tension Piles (EC7-NL) models; supports only the Eurocode 7 design results.");
        cls.attribute("_DATA_PATTERN", compile(body, DATA_PATTERN, "MULTILINE"));
        // The results pattern repeats the data pattern as it stands in this class.
        nb::object data_pattern = cls.ns()["_DATA_PATTERN"].attr("pattern");
        nb::object results_pattern = nb::str(RESULTS_PATTERN_HEAD) + data_pattern + nb::str(RESULTS_PATTERN_TAIL);
        cls.attribute("_RESULTS_PATTERN", body["re"].attr("compile")(results_pattern, body["re"].attr("MULTILINE")));
        cls.attribute("_CALCULATION_PARAMETERS_PATTERN", compile(body, TENSION_PARAMETERS_PATTERN, "DOTALL"));
        cls.property("calculation_parameters", {.get = tension_v17_parameters, .get_signature = PARAMETERS_RESULT});
        cls.method("results", results("Dict[str, Any]").c_str(), tension_v17_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_VerificationParserV17", {body["OutputFileParser"]});
        cls.method("__init__", "(self, fod_file: StringIO)", verification_v17_init);
        cls.property("calculation_parameters", {.get = verification_v17_empty, .get_signature = PARAMETERS_RESULT});
        cls.method("results", results_signature.c_str(), verification_v17_empty);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PreliminaryBearingParserV19", {body["OutputFileParser"], body["_ParserV19"]});
        cls.method("__init__", "(self, fod_file: StringIO)", bearing_v19_init);
        cls.property("calculation_parameters", {.get = bearing_v19_parameters, .get_signature = PARAMETERS_RESULT});
        cls.method("results", results_signature.c_str(), v19_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PreliminaryTensionParserV19",
                           {body["_PreliminaryTensionParserV17"], body["_ParserV19"]});
        cls.method("results", results_signature.c_str(), v19_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_VerificationParserV19", {body["OutputFileParser"], body["_ParserV19"]});
        cls.attribute("_CALCULATION_PARAMETERS_PATTERN", compile(body, BEARING_V19_PARAMETERS_PATTERN, "DOTALL"));
        cls.property("calculation_parameters", {.get = verification_v19_parameters, .get_signature = PARAMETERS_RESULT});
        cls.method("results", results_signature.c_str(), v19_results);
        cls.finish();
    }
}

}  // namespace tessam::pilora
