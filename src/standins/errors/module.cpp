// The errors module: the platform's exception classes, declared in order.
#include "support/support.hpp"

namespace {

using namespace tessam;

// Passes the message by position to Exception's own constructor, so args becomes (message,) and
// str(error) is the message, even when the caller gave it as a keyword. The signature has no
// default, so raising one of these classes without a message is a TypeError.
nb::object message_init(const Args& a) {
    nb::handle(PyExc_Exception).attr("__init__"_name)(a["self"], a["message"]);
    return nb::none();
}

// InternalError and _OldExcelWorkerError are also raised without a message.
nb::object optional_message_init(const Args& a) {
    nb::object init = nb::handle(PyExc_Exception).attr("__init__"_name);
    // None counts as no message: the bare call leaves args empty, so str(error) is '' and not
    // 'None'. An empty string is still passed on, giving args ('',).
    if (a["message"].is_none()) init(a["self"]);
    else init(a["self"], a["message"]);
    return nb::none();
}

// Each class made here derives straight from Exception, so an except clause for one of them does
// not catch another.
void declare_error(ModuleBody& body, const char* name, const char* doc) {
    ClassStatement cls(body, name, {PyExc_Exception});
    cls.doc(doc);
    cls.method("__init__", "(self, message)", message_init);
    cls.finish();
}

}  // namespace

TESSAM_MODULE("Exception classes raised, caught and mapped across the SDK.", body) {
    declare_error(body, "UserError", "An error whose message is shown to the app's user.");

    {
        ClassStatement cls(body, "_ParamNotFoundError", {PyExc_Exception});
        cls.doc("No value is stored at a dotted key of a parameter set; the key is kept in `_key`.");
        cls.method("__init__", "(self, key)", [](const Args& a) {
            // Keeps the key as an attribute besides passing it to Exception: for the key 'a.b'
            // both _key and str(error) give 'a.b', and a handler need not parse the text.
            set_attributes(a, {"_key"});
            nb::handle(PyExc_Exception).attr("__init__"_name)(a["self"], a["key"]);
        });
        cls.finish();
    }

    declare_error(body, "ModelError", "A model is not valid for the program it is made for.");
    declare_error(body, "ParsingError", "A file or reply could not be parsed.");
    {
        // Raised by the service and job requests when the platform cannot be reached, answers with
        // a failing status or sends a reply that is not JSON.
        ClassStatement cls(body, "InternalError", {PyExc_Exception});
        cls.doc("The platform failed to answer a request.");
        cls.method("__init__", "(self, message=None)", optional_message_init);
        cls.finish();
    }
    // Also the class for a job that runs out of time and for a worker's file that is not base64
    // text.
    declare_error(body, "ExecutionError", "An external program could not run an analysis.");
    // A sibling of ExecutionError, not a subclass: code that handles failed runs must name both to
    // catch a missing license too.
    declare_error(body, "LicenseError", "An external program is not licensed.");
    declare_error(body, "FramixParsingError", "The structural program's output could not be parsed.");
    declare_error(body, "GEFParsingError", "A GEF file could not be parsed.");
    declare_error(body, "GEFClassificationError", "A CPT could not be classified.");
    declare_error(body, "ViewError", "A view method or its result is not valid.");
    declare_error(body, "SummaryError", "A summary or its items are not valid.");
    declare_error(body, "EntityCreateError", "An entity could not be created.");
    declare_error(body, "EntityDeleteError", "An entity could not be deleted.");
    declare_error(body, "EntityNotFoundError", "An entity does not exist or cannot be reached.");
    declare_error(body, "EntityReviseError", "An entity could not be given a new revision.");
    declare_error(body, "WordFileError", "A Word template could not be filled.");
    declare_error(body, "SpreadsheetError", "An Excel workbook could not be evaluated.");
    {
        ClassStatement cls(body, "_OldExcelWorkerError", {PyExc_Exception});
        cls.doc("The Excel worker only speaks the older job interface.");
        cls.method("__init__", "(self, message=None)", optional_message_init);
        cls.finish();
    }
}
