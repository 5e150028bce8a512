"""The PTX reading of scripts/kernel_resources.py: double-precision instructions
of a kernel and of every function it calls, however nvcc lays out a call."""

import importlib.util
import pathlib

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "kernel_resources.py"
_spec = importlib.util.spec_from_file_location("kernel_resources", SCRIPT)
kernel_resources = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(kernel_resources)

ENTRY = "_Z6kernelv"

# Two double-precision operations and one conversion in each function body.
WORK = """\
\tcvt.f64.f32 \t%fd1, %f1;
\tadd.f64 \t%fd2, %fd1, %fd1;
\tsetp.lt.f64 \t%p1, %fd2, 0d0000000000000000;
\tmov.f64 \t%fd3, %fd2;
\tst.global.f64 \t[%rd1], %fd3;
"""

# A forward declaration, as nvcc writes one for a function defined further down.
DECLARE_F = """\
.weak .func  (.param .b32 func_retval0) f
(
\t.param .b64 f_param_0
)
;
"""


def func(name, body, returns=False):
    head = f".weak .func  (.param .b32 func_retval0) {name}(" if returns else f".weak .func {name}("
    return f"{head}\n\t.param .b64 {name}_param_0\n)\n{{\n\t.reg .f64 \t%fd<4>;\n{body}\tret;\n\n}}\n"


def entry(body):
    return f".visible .entry {ENTRY}(\n\t.param .u64 {ENTRY}_param_0\n)\n{{\n{body}\tret;\n\n}}\n"


def call_split(callee, retval=True, predicate=""):
    """A call laid out as nvcc 13 writes it: the callee and each argument on lines of their own."""
    ret = "(retval0), " if retval else ""
    return (f"\t{{ // callseq 0, 0\n\t.param .b64 param0;\n\tst.param.b64 \t[param0+0], %rd1;\n"
            f"\t.param .b32 retval0;\n\t{predicate}call.uni {ret}\n\t{callee}, \n\t(\n\tparam0\n\t);\n"
            f"\t}} // callseq 0\n")


def call_one_line(callee):
    return f"\tcall.uni (retval0), {callee}, (param0);\n"


CASES = {
    "no call": (entry(WORK), (2, 1)),
    "call on one line": (entry(WORK + call_one_line("f")) + func("f", WORK, True), (4, 2)),
    "call split over lines": (entry(WORK + call_split("f")) + func("f", WORK, True), (4, 2)),
    "split call without a return value": (entry(call_split("f", retval=False)) + func("f", WORK), (2, 1)),
    "predicated split call": (entry(WORK + call_split("f", predicate="@%p1 ")) + func("f", WORK, True), (4, 2)),
    # Callees of callees; a function called from two places counts once.
    "split calls two deep": (
        entry(WORK + call_split("f") + call_split("g"))
        + func("f", WORK + call_split("g"), True) + func("g", WORK, True), (6, 3)),
    "declared before the kernel, defined after it": (
        DECLARE_F + entry(WORK + call_split("f")) + func("f", WORK, True), (4, 2)),
    "a callee outside the file counts nothing": (
        entry(WORK + call_split("vprintf")) + ".extern .func  (.param .b32 func_retval0) vprintf\n(\n"
        "\t.param .b64 vprintf_param_0\n)\n;\n", (2, 1)),
}


@pytest.mark.parametrize("ptx, expected", CASES.values(), ids=CASES.keys())
def test_fp64_counts_follow_every_call(ptx, expected):
    functions = kernel_resources.ptx_functions(ptx)
    assert ENTRY in functions
    assert kernel_resources.fp64_counts(functions, ENTRY) == expected
