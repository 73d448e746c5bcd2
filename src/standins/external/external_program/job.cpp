// ExternalProgram: the base of every analysis job. It gets the content from the
// job's hook, posts it to the platform's job interface, waits for the worker's
// answer and keeps it for the job's getters.
#include "standins/external/external_program/external_program.hpp"
#include "support/json.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace tessam::external_program {

namespace {

using namespace nb::literals;
using Clock = std::chrono::steady_clock;

// Base64 makes 4 characters of every 3 bytes, so pieces of a multiple of 3
// bytes encode to texts that simply follow one another.
constexpr long chunk_bytes = 3 * 65536;

// The wait between polls of a running job grows from the first value to the
// last: short jobs are seen at once, long ones cost few requests.
constexpr double first_poll_seconds = 0.02;
constexpr double last_poll_seconds = 1.0;

// str(value) as C++ text: queue names, states and messages come from outside.
std::string text_of(nb::handle value) { return to_utf8(value); }

// --- execute

struct Run {
    const Args& a;
    nb::handle self;
    std::string queue;
    double timeout;
    Clock::time_point deadline;

    double remaining() const { return std::chrono::duration<double>(deadline - Clock::now()).count(); }

    [[noreturn]] void timed_out() const {
        std::string seconds = text_of(nb::float_(timeout));
        if (seconds.ends_with(".0")) seconds.resize(seconds.size() - 2);
        raise_error(a.global("ExecutionError"), "The analysis job of queue '" + queue +
                                                    "' did not finish within the timeout of " + seconds +
                                                    " seconds");
    }

    nb::object headers() const {
        nb::object token = a.global("_Context").attr("job_token"_name);
        if (token.is_none())
            raise_error_with_note(PyExc_EnvironmentError, "Job token is not set",
                                  "Set tessam.core._Context.job_token to the job's token (the platform's job runner "
                                  "sets it for a running job)");
        nb::object headers = a.global("_get_requests_headers")(token);
        headers["Content-Type"_name] = "application/json";
        return headers;
    }

    // One request to the job interface, its reply decoded. Platform failures
    // are InternalError; running out of time is the time-out error.
    nb::object request(nb::handle method, nb::handle url, nb::handle data) const {
        nb::object requests = a.global("requests");
        const double left = remaining();
        if (left <= 0) timed_out();
        nb::object response;
        try {
            nb::object session = a.global("_Context").attr("session"_name);
            if (data.is_valid())
                response = session.attr(method)(url, "data"_a = data, "headers"_a = headers(), "timeout"_a = left);
            else
                response = session.attr(method)(url, "headers"_a = headers(), "timeout"_a = left);
        } catch (nb::python_error& e) {
            if (e.matches(requests.attr("Timeout"_name))) {
                Handling handling(e);
                timed_out();
            }
            if (!e.matches(requests.attr("RequestException"_name))) throw;
            Handling handling(e);
            raise_error_from(a.global("InternalError"),
                             "The platform's job interface could not be reached for queue '" + queue + "'", e.value());
        }
        const long long status = to_long_long(response.attr("status_code"_name));
        if (status < 200 || status >= 300) {
            std::string text = "The platform's job interface failed with status " + std::to_string(status) +
                               " for queue '" + queue + "'";
            // The status line's own words, where it has them: the local platform says there what to register.
            nb::object reason = response.attr("reason"_name);
            if (nb::isinstance<nb::str>(reason) && nb::len(reason)) text += ": " + text_of(reason);
            raise_error(a.global("InternalError"), text);
        }
        nb::object reply;
        try {
            reply = response.attr("json"_name)();
        } catch (nb::python_error& e) {
            if (!e.matches(PyExc_ValueError)) throw;
            Handling handling(e);
            raise_error_from(a.global("InternalError"),
                             "The platform's job interface gave a reply that is not JSON for queue '" + queue + "'",
                             e.value());
        }
        if (!nb::isinstance<nb::dict>(reply)) malformed();
        return reply;
    }

    [[noreturn]] void malformed() const {
        raise_error(a.global("InternalError"),
                    "The platform's job interface gave a malformed reply for queue '" + queue + "'");
    }

    nb::object jobs_url() const { return a.global("_get_api_endpoint")() + nb::str("jobs/"); }
};

// The job as the platform receives it: {"queue": ..., "version": ...,
// "content": {...}}. A streamed job writes its members straight into a
// temporary file, so its content is held once, whatever its size. A failing
// hook sends nothing.
nb::object streamed_body(const Args& a, nb::handle writer, nb::handle head) {
    nb::object file = a.global("tempfile").attr("TemporaryFile"_name)();
    // The wrapper outlives the block, as a local of the Python body does: a
    // wrapper let go before its file is closed would close the file itself,
    // as the collector does, and warn of an unclosed file.
    nb::object w;
    try {
        w = a.global("TextIOWrapper")(file, "encoding"_a = "utf-8", "newline"_a = "");
        w.attr("write"_name)(head);
        writer(w);
        w.attr("write"_name)("}}");
        w.attr("flush"_name)();
        w.attr("detach"_name)();
        file.attr("seek"_name)(0);
    } catch (...) {
        file.attr("close"_name)();
        throw;
    }
    return file;
}

// A buffered job's content is made once and kept in `_job_content`. A later run
// sends what is kept, with the job's changes since.
nb::object buffered_body(const Args& a, nb::handle self, nb::handle head) {
    nb::object content = get_own(self, "_job_content"_name);
    if (content.is_none()) {
        content = self.attr("_generate_job_content"_name)();
        set_own(self, "_job_content"_name, content);
    }
    nb::object members =
        nb::hasattr(content, "_serialize"_name) ? content.attr("_serialize"_name)() : a.global("dict")(content);
    // The members' JSON object, its opening brace dropped, follows the head.
    nb::object dumped = json_dumps(a.global("json"), members);
    nb::object text = nb::borrow(head) + dumped[nb::slice(nb::int_(1), nb::none(), nb::none())] + nb::str("}");
    return text.attr("encode"_name)("utf-8");
}

nb::object program_execute(const Args& a) {
    nb::handle self = a["self"];
    const double timeout = to_float(a["timeout"]);
    if (!(timeout > 0) || std::isinf(timeout))
        raise_error(PyExc_ValueError, "timeout must be a positive number of seconds, got " + text_of(a["timeout"]));

    nb::object queue = get_own(self, "_queue_name"_name), version = get_own(self, "_version"_name);
    nb::object dumps = a.global("json").attr("dumps"_name);
    nb::object head = nb::str("{\"queue\": ") + dumps(queue) + nb::str(", \"version\": ") + dumps(version) +
                      nb::str(", \"content\": {");

    // The content comes first: a hook that fails sends nothing.
    nb::object writer = nb::getattr(self, "_write_job_content"_name, nb::none());
    nb::object body = writer.is_none() ? buffered_body(a, self, head) : streamed_body(a, writer, head);

    Run run{a, self, text_of(queue), timeout,
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout))};
    nb::object reply;
    try {
        reply = run.request("post"_name, run.jobs_url(), body);
    } catch (...) {
        if (!writer.is_none()) body.attr("close"_name)();
        throw;
    }
    if (!writer.is_none()) body.attr("close"_name)();

    nb::object id = nb::borrow<nb::dict>(reply).get("id"_name, nb::none());
    if (!nb::isinstance<nb::str>(id) && !nb::isinstance<nb::int_>(id)) run.malformed();
    // The id comes from outside: it is one path segment, whatever it holds.
    nb::object job_url = run.jobs_url() + a.global("quote")(nb::str(id), "safe"_a = "") + nb::str("/");

    double wait = first_poll_seconds;
    while (true) {
        nb::object status = nb::borrow<nb::dict>(reply).get("status"_name, nb::none());
        if (!nb::isinstance<nb::str>(status)) run.malformed();
        const std::string state = text_of(status);
        if (state == "success") {
            nb::object result = nb::borrow<nb::dict>(reply).get("result"_name, nb::none());
            if (!nb::isinstance<nb::dict>(result)) run.malformed();
            set_own(self, "_result_content"_name, result);
            return nb::none();
        }
        if (state == "error") {
            nb::object message = nb::borrow<nb::dict>(reply).get("message"_name, nb::none());
            if (!message.is_none() && !nb::isinstance<nb::str>(message)) message = nb::str(message);
            self.attr("_handle_execution_error"_name)(message);
            // The job knows no better words: the worker's message is the
            // error's. A failed run never passes for a finished one.
            if (message.is_none() || nb::len(message) == 0)
                raise_error(a.global("ExecutionError"),
                            "The analysis job of queue '" + run.queue + "' failed without a message");
            raise_error(a.global("ExecutionError"), text_of(message));
        }
        if (state != "queued" && state != "running") run.malformed();

        const double left = run.remaining();
        if (left <= 0) run.timed_out();
        a.global("time").attr("sleep"_name)(std::min(wait, left));
        wait = std::min(wait * 1.5, last_poll_seconds);
        reply = run.request("get"_name, job_url, nb::handle());
    }
}

// Appends the stream's whole content, from its start, to the text stream `w`,
// and restores the stream's position. Only the content is written: no quotes,
// no separators.
nb::object program_write_file_content_to_file(const Args& a) {
    nb::handle w = a["w"], stream = a["file_content"];
    const bool seekable = nb::hasattr(stream, "seekable"_name) && truthy(stream.attr("seekable"_name)());
    nb::object position = nb::none();
    if (seekable) {
        position = stream.attr("tell"_name)();
        stream.attr("seek"_name)(0);
    }
    nb::object read = stream.attr("read"_name);
    nb::object write = nb::borrow(w).attr("write"_name);
    if (truthy(a["base64_encoding"])) {
        nb::object encode = a.global("binascii").attr("b2a_base64"_name);
        nb::bytes carry("", 0);
        while (true) {
            nb::object piece = read(chunk_bytes);
            if (piece.is_none() || nb::len(piece) == 0) break;
            nb::object data = nb::len(carry) ? nb::object(carry + piece) : piece;
            const std::size_t size = nb::len(data), whole = size - size % 3;
            if (whole)
                write(encode(data[nb::slice(std::size_t(0), whole)], "newline"_a = false).attr("decode"_name)("ascii"));
            carry = nb::bytes(nb::borrow<nb::bytes>(data[nb::slice(whole, size)]));
        }
        if (nb::len(carry)) write(encode(carry, "newline"_a = false).attr("decode"_name)("ascii"));
    } else {
        // Decoded piece by piece, so a character split between pieces stays
        // whole.
        nb::object decoder = a.global("codecs").attr("getincrementaldecoder"_name)("utf-8")();
        while (true) {
            nb::object piece = read(chunk_bytes);
            if (piece.is_none() || nb::len(piece) == 0) break;
            write(decoder.attr("decode"_name)(piece));
        }
        write(decoder.attr("decode"_name)(nb::bytes("", 0), "final"_a = true));
    }
    if (seekable) stream.attr("seek"_name)(position);
    return nb::none();
}

}  // namespace

void declare_job(ModuleBody& body) {
    ClassStatement cls(body, "ExternalProgram");
    cls.doc(
        "The base of every analysis job: a worker of the job's queue runs an outside program on the job's\n"
        "    content.\n"
        "\n"
        "    A job provides its content with one of two hooks: `_generate_job_content()` returns a\n"
        "    `_JobContent` (buffered; kept in `_job_content` after the first run), or `_write_job_content(w)`\n"
        "    writes the members into the text stream `w` as JSON name-value pairs without the enclosing braces\n"
        "    (streamed; files go in piece by piece through `_write_file_content_to_file`). `execute(timeout=...)`\n"
        "    sends the content and waits for the worker at most `timeout` seconds. When the worker reports a\n"
        "    failure, `_handle_execution_error(message)` may raise an error of the job's own; otherwise\n"
        "    `ExecutionError` is raised with the worker's message. The worker's answer is then kept in\n"
        "    `_result_content`, read with `_get_result_content` and `_get_result`.\n"
        "    ");
    cls.method("__init__", "(self, queue_name: str, version: int)",
               ":param queue_name: the worker queue that runs the job.\n"
               ":param version: the version of the job content's format.\n",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // Jobs set their own attributes before or after this
                   // constructor: it touches nothing else and calls no hook.
                   set_own(self, "_queue_name"_name, a["queue_name"]);
                   set_own(self, "_version"_name, a["version"]);
                   set_own(self, "_job_content"_name, nb::none());
                   set_own(self, "_result_content"_name, nb::none());
               });
    cls.method("execute", "(self, timeout: int = 300) -> None",
               "Runs the job on a worker and keeps its answer.\n\n"
               ":param timeout: how long to wait for the worker at most, in seconds.\n"
               ":raises ExecutionError: when the run fails or does not finish in time.\n",
               program_execute);
    cls.method("_generate_job_content", "(self) -> _JobContent", [](const Args&) {
        raise_error(PyExc_NotImplementedError,
                    "An analysis job provides its content with _generate_job_content or _write_job_content");
    });
    cls.method("_handle_execution_error", "(self, message) -> None",
               "Raises the job's own error for a worker message it knows; returns None otherwise.",
               [](const Args&) {});
    cls.method("_write_file_content_to_file", "(self, w: TextIO, file_content, base64_encoding=False) -> None",
               "Appends the byte stream's whole content to the text stream `w`, as base64 text when "
               "`base64_encoding` is true.",
               program_write_file_content_to_file);
    cls.method("_get_result_content", "(self) -> Dict[str, Any]",
               "The worker's answer; an empty dictionary before a run.", [](const Args& a) -> nb::object {
                   nb::object content = get_own(a["self"], "_result_content"_name);
                   if (content.is_none()) return nb::dict();
                   return content;
               });
    cls.method("_get_result", "(self, key, as_file=False) -> Optional[Union[BytesIO, File]]",
               "The file under a member of the worker's answer, as a BytesIO or, with `as_file`, a File; None when "
               "the member holds none.",
               [](const Args& a) {
                   nb::object content = a["self"].attr("_get_result_content"_name)();
                   nb::object body = nb::none();
                   if (nb::isinstance<nb::dict>(content))
                       body = nb::borrow<nb::dict>(content).get(a["key"], nb::none());
                   nb::object file = a.global("_get_file_body")(body);
                   if (file.is_none() || !truthy(a["as_file"])) return file;
                   return a.global("File").attr("from_data"_name)(file.attr("getvalue"_name)());
               });
    cls.finish();
}

}  // namespace tessam::external_program
