"""The Excel job's content and its results, beside the same rules written plainly in Python.

Run by hand, after installing the package:

    python benchmarks/excel_benchmark.py [--cells 150] [--factors 1 2 4 8 16] [--repeat 3]

A job has `cells` cells of each of the four kinds at 1x (2,400 of each at 16x by default), a macro for every ten
cells and a workbook of 100 bytes a cell. Three works:

- the job content (`_generate_job_content` for the newer worker): the plain side is the job's rules as a Python
  developer writes them, the members a dict display with its constant as a literal and `Macro` with `__slots__`
  (it holds one attribute and is no app's to extend), over the same cells of the spreadsheet module; beside it,
  the same job over the spreadsheet cells written plainly with `__slots__` (its row "beside slots cells");
- the results (`_process_result` of a newer worker's answer that reports every output cell, in the order the job
  asked for them): the plain side's loops are the rules' as written, each entry against every cell through its
  `equals`, so its time grows with the square of the cells; the compiled side indexes the entries where the cells'
  `equals` is their module's own;
- every output cell read back by name and by signature (`get_named_cell_result`, `get_direct_cell_result`): the
  first matching cell of the list, on both sides.

Both sides must give the same content, the same cell values and the same reads. Per factor the script prints the
best time of each side (their runs interleaved), the ratio, each side's growth from the first size and the rise of
the peak resident size of a fresh process per side.
"""
import argparse
import base64
from io import BytesIO
from pathlib import Path

from measure import FACTORS, growth, serve_fresh

from tessam.external import excel, spreadsheet
from tessam.external.external_program import _JobContent


class Macro:
    __slots__ = ("command",)

    def __init__(self, command):
        if command is not None and type(command) is not str:
            raise TypeError(f"Argument 'command' has incorrect type (expected str, got {type(command).__name__})")
        self.command = command

    def serialize(self):
        return {"name": self.command}


class PlainExcel:
    """The job's content, result processing and readers as a Python developer writes them."""

    def __init__(self, template, named_input_cells=None, direct_input_cells=None, macros=None,
                 named_output_cells=None, direct_output_cells=None, extension=".xlsm", typed_results=False):
        self._named_input_cells = [] if named_input_cells is None else named_input_cells
        self._named_output_cells = [] if named_output_cells is None else named_output_cells
        self._direct_input_cells = [] if direct_input_cells is None else direct_input_cells
        self._direct_output_cells = [] if direct_output_cells is None else direct_output_cells
        self._macros = [] if macros is None else macros
        self.template = template
        self._extension = extension
        self._success = None
        self._error_string = None
        self._filled_template = None
        self._typed_results = typed_results
        self._result_content = None

    def _generate_job_content(self, use_old_worker_interface=False):
        template = self.template
        data = template.getvalue() if isinstance(template, BytesIO) else template.getvalue_binary()
        named_inputs = [cell.serialize(use_old_worker_interface) for cell in self._named_input_cells]
        direct_inputs = [cell.serialize(use_old_worker_interface) for cell in self._direct_input_cells]
        named_outputs = [cell.serialize() for cell in self._named_output_cells]
        direct_outputs = [cell.serialize() for cell in self._direct_output_cells]
        macros = [macro.serialize() for macro in self._macros]
        return _JobContent({
            "template": base64.b64encode(data).decode(),
            "input": {"named_cells": named_inputs, "direct_cells": direct_inputs},
            "macros": macros,
            "output": {"named_cells": named_outputs, "direct_cells": direct_outputs},
            "command_execution_timeout_seconds": 10,
            "extension": self._extension,
        })

    def result_available(self):
        return self._result_content is not None

    def _process_result(self, use_old_worker_interface=False):
        if not self.result_available():
            raise RuntimeError("[Excel] Run execute first")
        content = self._result_content
        if "result_v2" in content:
            cell_results = content["result_v2"]
        else:
            if not use_old_worker_interface:
                raise excel._OldExcelWorkerError
            if self._typed_results:
                raise ValueError("It is not possible to use  typed_results=True together with an old worker. "
                                 "Contact TESSAM to get a new worker")
            cell_results = content["result"]
        # As the module has it: only a worker that says it succeeded has succeeded, and a success without
        # messages leaves no error string.
        text = self._messages(content)
        self._success = content.get("success")
        self._error_string = text or (None if self._success is True else "unknown errors")
        if self._success is not True:
            raise RuntimeError(f"External Excel run failed: {text or 'unknown errors'}")
        self._filled_template = BytesIO(base64.b64decode(cell_results["filled_template"], validate=True))
        self._fill_output_cells(named_cell_results=cell_results.get("named_cells"),
                                direct_cell_results=cell_results.get("direct_cells"))

    @staticmethod
    def _create_error_string(result_content):
        return PlainExcel._messages(result_content) or "unknown errors"

    @staticmethod
    def _messages(result_content):
        text = ""
        warning = result_content.get("warning_message")
        if "warning_message" in result_content and warning != "":
            text += f"Warning: {warning} \n"
        error = result_content.get("error_message")
        if "error_message" in result_content and error != "":
            text += f"Error: {error}"
        return text

    def _fill_output_cells(self, named_cell_results=None, direct_cell_results=None):
        if named_cell_results is not None:
            for entry in named_cell_results:
                for cell in self._named_output_cells:
                    if cell.equals(entry):
                        cell.result = entry["value"]
        if direct_cell_results is not None:
            for entry in direct_cell_results:
                for cell in self._direct_output_cells:
                    if cell.equals(entry):
                        cell.result = entry["value"]

    def get_named_cell_result(self, name):
        if not self.result_available():
            raise RuntimeError("[Excel] Execute first before trying to get results")
        for cell in self._named_output_cells:
            if cell.name == name:
                return cell.result
        raise RuntimeError(f"[Excel] Cell with name {name} could not be found in output")

    def get_direct_cell_result(self, sheet_name, column, row):
        if not self.result_available():
            raise RuntimeError("[Excel] Execute first before trying to get results")
        for cell in self._direct_output_cells:
            if cell.sheet_name == sheet_name and cell.column == column and cell.row == row:
                return cell.result
        raise RuntimeError(f"[Excel] Cell with signature ({sheet_name}, {column}, {row}) could not be found in output")


class SlotsCells:
    """The spreadsheet cells written plainly, with `__slots__`: the strongest plain cells for the job content."""

    class NamedInputCell:
        __slots__ = ("name", "value")

        def __init__(self, name, value):
            self.name = name
            self.value = value

        def serialize(self, use_old_worker_interface=False):
            return {"name": self.name, "value": str(self.value) if use_old_worker_interface else self.value}

    class DirectInputCell:
        __slots__ = ("sheet_name", "column", "row", "value")

        def __init__(self, sheet_name, column, row, value):
            self.sheet_name = sheet_name
            self.column = column
            self.row = row
            self.value = value

        def serialize(self, use_old_worker_interface=False):
            return {"sheet_name": self.sheet_name, "column": self.column, "row": self.row,
                    "value": str(self.value) if use_old_worker_interface else self.value}

    class NamedOutputCell:
        __slots__ = ("name", "result")

        def __init__(self, name):
            self.name = name
            self.result = None

        def serialize(self):
            return {"name": self.name}

    class DirectOutputCell:
        __slots__ = ("sheet_name", "column", "row", "result")

        def __init__(self, sheet_name, column, row):
            self.sheet_name = sheet_name
            self.column = column
            self.row = row
            self.result = None

        def serialize(self):
            return {"sheet_name": self.sheet_name, "column": self.column, "row": self.row}


BASE = {"cells": 150}


def count_of(factor):
    return round(BASE["cells"] * factor)


def job_of(job_class, macro_class, cells, count):
    names = [f"result_{i}" for i in range(count)]
    return job_class(
        BytesIO(bytes(range(256)) * (count * 100 // 256 + 1)),
        named_input_cells=[cells.NamedInputCell(f"input_{i}", i * 0.5) for i in range(count)],
        direct_input_cells=[cells.DirectInputCell("Inputs", "B", i + 1, i) for i in range(count)],
        macros=[macro_class(f"Macro{i}") for i in range(count // 10)],
        named_output_cells=[cells.NamedOutputCell(name) for name in names],
        direct_output_cells=[cells.DirectOutputCell("Results", "C", i + 1) for i in range(count)])


def content_case(factor):
    count = count_of(factor)
    compiled = job_of(excel.Excel, excel.Macro, spreadsheet, count)
    plain = job_of(PlainExcel, Macro, spreadsheet, count)
    slots = job_of(PlainExcel, Macro, SlotsCells, count)
    return (lambda: compiled._generate_job_content(), lambda: plain._generate_job_content(),
            lambda a, b: a == b and a._serialize() == b._serialize(),
            {"slots cells": lambda: slots._generate_job_content()})


def answer(count):
    workbook = base64.b64encode(bytes(range(256)) * (count * 100 // 256 + 1)).decode()
    return {"result_v2": {
        "filled_template": workbook,
        "named_cells": [{"name": f"result_{i}", "value": i * 1.5} for i in range(count)],
        "direct_cells": [{"sheet_name": "Results", "column": "C", "row": i + 1, "value": f"v{i}"}
                         for i in range(count)]},
        "success": True}


def answered(job_class, count):
    job = job_of(job_class, excel.Macro, spreadsheet, count)
    job._result_content = answer(count)
    return job


def outcome(job):
    return ([cell.result for cell in job._named_output_cells], [cell.result for cell in job._direct_output_cells],
            job._filled_template.getvalue(), job._success, job._error_string)


def results_case(factor):
    count = count_of(factor)
    compiled, plain = answered(excel.Excel, count), answered(PlainExcel, count)

    def run(job):
        job._process_result()
        return outcome(job)
    return lambda: run(compiled), lambda: run(plain), lambda a, b: a == b


def reads_case(factor):
    count = count_of(factor)
    compiled, plain = answered(excel.Excel, count), answered(PlainExcel, count)
    compiled._process_result()
    plain._process_result()
    names = [cell.name for cell in compiled._named_output_cells]
    signatures = [(cell.sheet_name, cell.column, cell.row) for cell in compiled._direct_output_cells]

    def run(job):
        named, direct = job.get_named_cell_result, job.get_direct_cell_result
        return [named(name) for name in names] + [direct(*signature) for signature in signatures]
    return lambda: run(compiled), lambda: run(plain), lambda a, b: a == b


CASES = {"job content": content_case, "_process_result": results_case, "read every output cell": reads_case}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cells", type=int, default=BASE["cells"], help="cells of each kind at 1x")
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", choices=sorted(CASES), help="one work alone")
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    BASE["cells"] = args.cells
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    cases = {args.only: CASES[args.only]} if args.only else CASES
    growth(cases, Path(__file__), args.factors, args.repeat, base=f"of {args.cells} cells of each kind",
           extra=["--cells", str(args.cells)])


if __name__ == "__main__":
    main()
