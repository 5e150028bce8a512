#!/usr/bin/env python3
"""Resource figures of the staged D2Q49 step kernels on every target GPU.

For each step-kernel instance (constant-weight and temperature-dependent model,
float and double, production and variant instance) and each architecture it
prints what ptxas reports: registers, stack frame and spill bytes, as lines

    ptxas_registers_constw_float_sm89: 255
    ptxas_stack_bytes_constw_float_sm89: 632
    ptxas_spill_bytes_constw_float_sm89: 32

(the variant instances carry "_debug" for the constant-weight kernel and
"_bisect" for the temperature-dependent one after the precision). For the float
instances it also counts, in the PTX, the double-precision arithmetic and
comparison instructions and the conversions between float and double that the
kernel and every function it calls execute:

    ptx_fp64_instructions_constw_float: 6
    ptx_fp64_conversions_constw_float: 150

Needs nvcc; without it the script says so and prints nothing else. The PTX is
generated once per architecture and instantiation file, ptxas then runs on it,
a few files at a time (SOLVER_BENCH_JOBS, default 3).
"""

from __future__ import annotations

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ARCHS = [a for a in os.environ.get("SOLVER_CUDA_ARCHS", "80;86;89;120").replace(",", ";").split(";") if a]
SOURCES = {
    # instantiation file -> model name
    "src/physics/src/model_constw_mb_float.cu": ("constw", "float"),
    "src/physics/src/model_constw_mb_double.cu": ("constw", "double"),
    "src/physics/src/model_dynamicw_mb_float.cu": ("dynw", "float"),
    "src/physics/src/model_dynamicw_mb_double.cu": ("dynw", "double"),
}
KERNELS = {"constw": "main_kernel_dual", "dynw": "main_kernel_dynw_mb"}
VARIANT = {"constw": "debug", "dynw": "bisect"}
INCLUDES = ["src/platform/include", "src/config/include", "src/physics/include"]
FLAGS = [
    "-std=c++20", "-O3", "-rdc=true", "--expt-relaxed-constexpr", "-Xcudafe=--diag_suppress=177",
    "-DFMT_CONSTEVAL=", "-DSOLVER_BACKEND_CUDA", "-D__NV_NO_VECTOR_DEPRECATION_DIAG", "-DNDEBUG",
]


def find_nvcc() -> str | None:
    nvcc = shutil.which("nvcc")
    if nvcc is None and os.access("/usr/local/cuda/bin/nvcc", os.X_OK):
        nvcc = "/usr/local/cuda/bin/nvcc"
    return nvcc


def instance_name(mangled: str, model: str, precision: str) -> str | None:
    """The report name of a kernel entry, or None when it is not a step kernel."""
    if KERNELS[model] not in mangled:
        return None
    # The bool template flag closes the argument list: ...Li8ELb0EE / ...Li8ELb1EE.
    flag = re.search(r"Li8ELb([01])E", mangled)
    if flag is None:
        return None
    variant = "_" + VARIANT[model] if flag.group(1) == "1" else ""
    return f"{model}_{precision}{variant}"


# --- PTX: functions, calls and double-precision instructions -------------------

FUNC_HEAD = re.compile(r"^(?:\.visible |\.weak |\.extern )?\.(entry|func)\s+(?:\([^)]*\)\s*)?([A-Za-z_$][\w$]*)")
CALL = re.compile(r"\bcall(?:\.uni)?\s+(?:\([^)]*\),\s*)?([A-Za-z_$][\w$]*)")
# Opcodes that only move bits are not double-precision work.
MOVES = ("ld", "st", "mov", "cvta", "shfl", "atom", "red", "prmt", "selp")


def ptx_functions(text: str) -> dict[str, list[str]]:
    """Function name -> body lines (declarations without a body are left out: nvcc
    declares a function defined further down with its parameter list and a ";"
    on lines of their own)."""
    functions: dict[str, list[str]] = {}
    name = None
    depth = 0
    body: list[str] = []
    for line in text.splitlines():
        if name is None:
            head = FUNC_HEAD.match(line)
            if head and not line.startswith(".extern") and not line.rstrip().endswith(";"):
                name = head.group(2)
                depth = 0
                body = []
                opened = False
            continue
        if not opened and line.split("//")[0].strip().endswith(";"):
            name = None
            continue
        depth += line.count("{") - line.count("}")
        if "{" in line:
            opened = True
        body.append(line)
        if opened and depth == 0:
            functions[name] = body
            name = None
    return functions


def statements(body: list[str]) -> list[str]:
    """The body's lines, comments removed, with each instruction on one line: one
    written over several lines (nvcc puts a call's callee and its arguments on
    lines of their own) is joined up to its ";". Directives, braces, the end of
    a parameter list and labels stand as they are."""
    joined: list[str] = []
    parts: list[str] = []
    for line in body:
        code = line.split("//")[0].strip()
        if not code:
            continue
        if not parts and (code.startswith((".", "{", "}", ")")) or code.endswith(":")):
            joined.append(code)
            continue
        parts.append(code)
        if code.endswith(";"):
            joined.append(" ".join(parts))
            parts = []
    if parts:
        joined.append(" ".join(parts))
    return joined


def fp64_counts(functions: dict[str, list[str]], entry: str) -> tuple[int, int]:
    """(double arithmetic and comparisons, float/double conversions) of an entry
    and everything it calls, each function counted once."""
    seen = set()
    pending = [entry]
    arithmetic = conversions = 0
    while pending:
        name = pending.pop()
        if name in seen or name not in functions:
            continue
        seen.add(name)
        for code in statements(functions[name]):
            if code.startswith((".", "{", "}", "$")):
                continue
            if code.startswith("@"):
                code = code.split(None, 1)[1] if " " in code else ""
            call = CALL.search(code)
            if call:
                pending.append(call.group(1))
                continue
            opcode = code.split()[0] if code.split() else ""
            if ".f64" not in opcode or opcode.split(".")[0] in MOVES:
                continue
            if opcode.startswith("cvt"):
                conversions += 1
            else:
                arithmetic += 1
    return arithmetic, conversions


# --- ptxas ---------------------------------------------------------------------

PTXAS_ENTRY = re.compile(r"Compiling entry function '([^']+)' for 'sm_(\d+)'")
PTXAS_FRAME = re.compile(r"(\d+) bytes stack frame, (\d+) bytes spill stores, (\d+) bytes spill loads")
PTXAS_REGS = re.compile(r"Used (\d+) registers")


def ptxas_figures(log: str) -> dict[str, tuple[int, int, int]]:
    """Entry -> (registers, stack bytes, spill bytes stored + loaded)."""
    figures: dict[str, tuple[int, int, int]] = {}
    entry = None
    frame = (0, 0)
    for line in log.splitlines():
        m = PTXAS_ENTRY.search(line)
        if m:
            entry = m.group(1)
            frame = (0, 0)
            continue
        m = PTXAS_FRAME.search(line)
        if m and entry:
            frame = (int(m.group(1)), int(m.group(2)) + int(m.group(3)))
            continue
        m = PTXAS_REGS.search(line)
        if m and entry:
            figures[entry] = (int(m.group(1)), frame[0], frame[1])
            entry = None
    return figures


def compile_one(nvcc: str, source: str, arch: str, work: Path) -> tuple[str, str, str, str]:
    """PTX for one instantiation file and architecture, then ptxas on it."""
    ptx = work / f"{Path(source).stem}_{arch}.ptx"
    cmd = [nvcc, *FLAGS, *[f"-I{ROOT / i}" for i in INCLUDES], f"-arch=compute_{arch}", "-ptx",
           str(ROOT / source), "-o", str(ptx)]
    subprocess.run(cmd, check=True, capture_output=True, text=True)
    ptxas = str(Path(nvcc).with_name("ptxas"))
    out = subprocess.run([ptxas, f"-arch=sm_{arch}", "-v", "-c", str(ptx), "-o", str(work / f"{ptx.stem}.o")],
                         check=True, capture_output=True, text=True)
    return source, arch, ptx.read_text(), out.stdout + out.stderr


def main() -> int:
    nvcc = find_nvcc()
    if nvcc is None:
        print("kernel_resources: nvcc not found; no ptxas figures")
        return 0
    jobs = int(os.environ.get("SOLVER_BENCH_JOBS", "3"))
    lines: dict[str, int] = {}
    with tempfile.TemporaryDirectory(prefix="kernel_resources_") as tmp:
        work = Path(tmp)
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            futures = [pool.submit(compile_one, nvcc, s, a, work) for s in SOURCES for a in ARCHS]
            for future in concurrent.futures.as_completed(futures):
                try:
                    source, arch, ptx, log = future.result()
                except subprocess.CalledProcessError as error:
                    sys.stderr.write(error.stdout + error.stderr)
                    return 1
                model, precision = SOURCES[source]
                for entry, (regs, stack, spill) in ptxas_figures(log).items():
                    name = instance_name(entry, model, precision)
                    if name is None:
                        continue
                    lines[f"ptxas_registers_{name}_sm{arch}"] = regs
                    lines[f"ptxas_stack_bytes_{name}_sm{arch}"] = stack
                    lines[f"ptxas_spill_bytes_{name}_sm{arch}"] = spill
                if precision == "float" and arch == ARCHS[0]:
                    functions = ptx_functions(ptx)
                    for entry in functions:
                        name = instance_name(entry, model, precision)
                        if name is None:
                            continue
                        arithmetic, conversions = fp64_counts(functions, entry)
                        lines[f"ptx_fp64_instructions_{name}"] = arithmetic
                        lines[f"ptx_fp64_conversions_{name}"] = conversions
    order = {a: i for i, a in enumerate(ARCHS)}

    def key(item: str):
        arch = re.search(r"_sm(\d+)$", item)
        return (re.sub(r"_sm\d+$", "", item), order.get(arch.group(1), 0) if arch else -1)

    for name in sorted(lines, key=key):
        print(f"{name}: {lines[name]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
