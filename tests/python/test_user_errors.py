"""The mistakes users make, through `solver.custom`: each is refused with a
message that names its cause (the file, the key, the word, the array and its
size), or, when the run can go on, warned about at load."""

import contextlib
import os
import re
import struct
import threading
import time

import pytest

import solver
from conftest import ModeBitsApply, pulse_case, settings_1d, settings_2d, tube_case

LOAD_ERROR = "Error loading settings"


def logs(root):
    return str(root / "logs") + "/"


def settings_and_case(root, settings_text, case_text):
    """The settings and case files of a run in `root`, as their paths."""
    return write(root, "settings.yaml", settings_text), write(root, "case.yaml", case_text)


def write(root, name, text):
    (root / name).write_text(text)
    return str(root / name)


# Each row: (settings file, case file) written into the test's folder, and the
# texts the raised message must hold, in order. {root} is the folder.
def missing_settings(root):
    return str(root / "setings.yaml"), write(root, "case.yaml", pulse_case())


def empty_settings(root):
    return settings_and_case(root, "# nothing yet\n", pulse_case())


def case_is_a_folder(root):
    (root / "cases").mkdir()
    return write(root, "settings.yaml", settings_1d(logs(root))), str(root / "cases")


def unreadable_case(root):
    # Run with the mode bits holding for root too (see MODE_BITS).
    case = write(root, "case.yaml", pulse_case())
    os.chmod(case, 0)
    return write(root, "settings.yaml", settings_1d(logs(root))), case


def misspelt_settings_key(root):
    text = settings_1d(logs(root)).replace("thread_config", "thread_confg")
    return settings_and_case(root, text, pulse_case())


def misspelt_encoder_key(root):
    # The renderer section is read by a second reader of the settings file.
    text = settings_1d(logs(root)).replace("N_FRAMES", "N_FRAME")
    return settings_and_case(root, text, pulse_case())


def misspelt_case_key(root):
    text = pulse_case().replace("GasConstant", "GasConst")
    return settings_and_case(root, settings_1d(logs(root)), text)


def value_of_the_wrong_type(root):
    text = pulse_case().replace("gamma: 1.4", "gamma: 1.4.0")
    return settings_and_case(root, settings_1d(logs(root)), text)


def unknown_renderer(root):
    text = settings_1d(logs(root), renderer="dirct")
    return settings_and_case(root, text, pulse_case())


def unknown_buffering(root):
    text = settings_1d(logs(root), buffering="double")
    return settings_and_case(root, text, pulse_case())


def renderer_window_of_no_height(root):
    # The renderer section is read by a second reader, whose reason names the file itself.
    text = settings_1d(logs(root)).replace("    render_window: {x: 64, y: 32}", "    render_window: {x: 64, y: 0}", 1)
    return settings_and_case(root, text, pulse_case())


def windows_differ(root):
    case = tube_case().replace("render_window: {x: 64, y: 32}", "render_window: {x: 60, y: 32}")
    return settings_and_case(root, settings_2d(logs(root)), case)


def shaders_not_found(root):
    # The settings name shader files c.glsl, v.glsl and f.glsl, which are not there.
    text = settings_2d(logs(root), renderer="egl")
    return settings_and_case(root, text, tube_case())


def lattice_beyond_memory(root):
    # 40000 x 40000 cells: 114 population planes of 6.4 GB in single precision.
    return (write(root, "settings.yaml", settings_2d(logs(root))),
            write(root, "case.yaml", tube_case(nx=40000, ny=40000)))


def lattice_beyond_any_single_array(root):
    return (write(root, "settings.yaml", settings_2d(logs(root))),
            write(root, "case.yaml", tube_case(nx=200000, ny=200000)))


def normals_from_a_fifo(root):
    mask = root / "mask.bin"
    mask.write_bytes(struct.pack("<iii", 64, 16, 0) + bytes(4 * 64 * 16))  # ordinary cells only
    os.mkfifo(root / "normals.bin")
    case = tube_case().replace(
        "riemann: true", f"riemann: true\nboundary_files: {{boundary: {mask}, normals: {root / 'normals.bin'}}}")
    return settings_and_case(root, settings_2d(logs(root)), case)


def gamma_of_one(root):
    text = pulse_case().replace("gamma: 1.4", "gamma: 1.0")
    return settings_and_case(root, settings_1d(logs(root)), text)


def t_max_not_a_number(root):
    text = pulse_case().replace("T_MAX: 1.0", "T_MAX: .nan")
    return settings_and_case(root, settings_1d(logs(root)), text)


def raster_limit_infinite(root):
    text = tube_case().replace("min: 0.5, max: 1.0", "min: 0.5, max: .inf")
    return settings_and_case(root, settings_2d(logs(root)), text)


def key_given_twice(root):
    text = pulse_case().replace("T_MAX: 1.0", "T_MAX: 1.0\nT_MAX: 2.0")
    return settings_and_case(root, settings_1d(logs(root)), text)


def negative_window(root):
    text = settings_1d(logs(root)).replace("rendering:\n  render_window: {x: 64", "rendering:\n  render_window: {x: -5")
    return settings_and_case(root, text, pulse_case())


def lattice_wider_than_32_bits(root):
    return (write(root, "settings.yaml", settings_2d(logs(root))),
            write(root, "case.yaml", tube_case(nx=2**32 + 64)))


def buffer_size_negative(root):
    return settings_and_case(root, settings_1d(logs(root), buffer_size=-1), pulse_case())


def two_fields_one_video(root):
    # The encoder command ends in a space: the output is the file the encoder writes.
    case = tube_case(pressure_output="videos/../density.rgb")
    return settings_and_case(root, settings_2d(logs(root), encoder="cat > "), case)


def video_is_a_snapshot(root):
    # The event snap at 2 us writes its snapshot to results/tube_2.
    return settings_and_case(root, settings_2d(logs(root), encoder="cat > "), tube_case(pressure_output="results/tube_2"))


def video_is_a_folder(root):
    (root / "pdir").mkdir()
    return settings_and_case(root, settings_2d(logs(root), encoder="cat > "), tube_case(pressure_output="pdir"))


def video_linked_to_the_other_video_not_there_yet(root):
    (root / "p.rgb").symlink_to("density.rgb")
    return settings_and_case(root, settings_2d(logs(root), encoder="cat > "), tube_case(pressure_output="p.rgb"))


def snapshot_of_a_capture_event_at_a_timed_events_time(root):
    case = tube_case().replace("capture_events: {}", "capture_events: {first: {time: 2}}")
    return settings_and_case(root, settings_2d(logs(root), encoder="cat > "), case)


def snapshots_two_folders_under_a_file(root):
    (root / "plain").write_text("a file where a folder would be")
    return settings_and_case(root, settings_2d(logs(root)), tube_case(output="plain/a/b/tube_"))


def snapshots_in_a_folder_that_cannot_be_made(root):
    # Run with the mode bits holding for root too (see MODE_BITS).
    (root / "locked").mkdir(mode=0o500)
    return settings_and_case(root, settings_2d(logs(root)), tube_case(output="locked/results/tube_"))


def nul_in_the_snapshot_path(root):
    return settings_and_case(root, settings_2d(logs(root)), tube_case(output='"results/tube\\0hidden"'))


def nul_byte_in_a_video_output(root):
    # The YAML reader would take "<NUL>n" outside quotes for a line break.
    case = tube_case(pressure_output="pres\0nsure.rgb")
    return settings_and_case(root, settings_2d(logs(root), encoder="cat > "), case)


def nul_byte_in_the_logging_folder(root):
    text = settings_2d(logs(root)).replace("logging_folder: ", "logging_folder: \0a")
    return settings_and_case(root, text, tube_case())


def logging_folder(root, folder):
    return settings_and_case(root, settings_1d(folder), pulse_case())


def logging_folder_of_a_long_name(root):
    return logging_folder(root, logs(root) + "L" * 300 + "/")


def logging_folder_making_long_log_file_names(root):
    # A prefix of the log files' names: logs/run_rrr...PreprocessPipeline.log.
    return logging_folder(root, logs(root) + "run_" + "r" * 240)


def logging_folder_of_a_long_path(root):
    return logging_folder(root, str(root) + ("/" + "n" * 200) * 20 + "/")


def logging_folder_under_a_file(root):
    (root / "plain").write_text("a file where a folder would be")
    return logging_folder(root, str(root / "plain" / "logs") + "/")


def logging_folder_that_is_a_file(root):
    (root / "plain").write_text("a file where a folder would be")
    return logging_folder(root, str(root / "plain") + "/")


def logging_folder_that_cannot_be_written(root):
    # Run with the mode bits holding for root too (see MODE_BITS).
    (root / "locked").mkdir(mode=0o500)
    return logging_folder(root, str(root / "locked" / "logs") + "/")


def log_file(root, key, path):
    # runtime.logging.solver_log or memory_log: a path of its own, not in the logging folder.
    text = re.sub(rf"^    {key}: .*$", f"    {key}: {path}", settings_1d(logs(root)), flags=re.M)
    return settings_and_case(root, text, pulse_case())


def solver_log_under_a_file(root):
    (root / "plain").write_text("a file where a folder would be")
    return log_file(root, "solver_log", root / "plain" / "Solver.log")


def memory_log_of_a_long_name(root):
    return log_file(root, "memory_log", logs(root) + "M" * 300 + ".log")


def solver_log_of_a_long_path(root):
    return log_file(root, "solver_log", str(root) + ("/" + "n" * 200) * 20 + "/" + "S" * 100 + ".log")


def memory_log_naming_a_folder(root):
    return log_file(root, "memory_log", logs(root))


def memory_log_that_cannot_be_written(root):
    # Run with the mode bits holding for root too (see MODE_BITS).
    (root / "locked").mkdir(mode=0o500)
    return log_file(root, "memory_log", root / "locked" / "logs" / "Memory.log")


def nul_in_a_video_output(root):
    return settings_and_case(root, settings_2d(logs(root)), tube_case(pressure_output='"p\\0.rgb"'))


def inflow_of_300_cells_per_step(root):
    return settings_and_case(root, settings_2d(logs(root)), tube_case().replace("v_inf_x: 0.0", "v_inf_x: 300"))


def event_at_a_fraction_of_a_microsecond(root):
    return settings_and_case(root, settings_2d(logs(root)), tube_case(events="  snap:\n    time: 2.5"))


def event_at_a_negative_time(root):
    text = pulse_case(events="  snap:\n    time: -5\n  EXT:\n    time: 100")
    return settings_and_case(root, settings_1d(logs(root)), text)


def exit_at_a_negative_time(root):
    return settings_and_case(root, settings_1d(logs(root)), pulse_case(events="  EXT:\n    time: -5"))


def field_index_a_thousand(root):
    text = settings_1d(logs(root)).replace("selected_field: 1", "selected_field: 1e3")
    return settings_and_case(root, text, pulse_case())


def key_given_three_times(root):
    text = pulse_case().replace("T_MAX: 1.0", "T_MAX: 1.0\nT_MAX: 2.0\nT_MAX: 3.0")
    return settings_and_case(root, settings_1d(logs(root)), text)


def raster_limit_hugely_negative(root):
    text = tube_case().replace("min: 0.5, max: 1.0", "min: -1e39, max: 1.0")
    return settings_and_case(root, settings_2d(logs(root)), text)


def mask_beyond_host_memory(root):
    # A sparse mask of 2^19 x 2^19 cell words, 1 TiB, for a lattice of that size.
    side = 1 << 19
    with open(root / "mask.bin", "wb") as mask:
        mask.write(struct.pack("<iii", side, side, 0))
        mask.truncate(12 + 4 * side * side)
    (root / "normals.bin").write_bytes(b"")
    case = tube_case(nx=side, ny=side).replace(
        "riemann: true", f"riemann: true\nboundary_files: {{boundary: {root / 'mask.bin'}, normals: {root / 'normals.bin'}}}")
    return settings_and_case(root, settings_2d(logs(root)), case)


def obstacle_case(root, normals):
    """A tube with a mask of ordinary cells but one wall cell pointing at normal 0."""
    words = [0] * (64 * 16)
    words[20 * 16 + 8] = (1 << 29) | 0
    (root / "mask.bin").write_bytes(struct.pack("<iii", 64, 16, 0) + struct.pack(f"<{len(words)}I", *words))
    (root / "normals.bin").write_bytes(struct.pack("<2f", *normals))
    case = tube_case().replace(
        "riemann: true", f"riemann: true\nboundary_files: {{boundary: {root / 'mask.bin'}, normals: {root / 'normals.bin'}}}")
    return case


def normal_not_finite(root):
    case = obstacle_case(root, (float("nan"), 1.0))
    return settings_and_case(root, settings_2d(logs(root)), case)


def mask_cell_of_unknown_kind(root):
    case = obstacle_case(root, (1.0, 0.0))
    mask = bytearray((root / "mask.bin").read_bytes())
    mask[12 + 4 * 5:12 + 4 * 6] = struct.pack("<I", (5 << 29) | 1)  # cell (0, 5)
    (root / "mask.bin").write_bytes(bytes(mask))
    return settings_and_case(root, settings_2d(logs(root)), case)


REFUSED = [
    (missing_settings, [LOAD_ERROR + ". In the settings file {root}/setings.yaml: ",
                        "Reason: there is no such file (No such file or directory)"]),
    (empty_settings, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ", "Reason: the file is empty"]),
    (case_is_a_folder, [LOAD_ERROR + ". In the case file {root}/cases: ", "Reason: it is a folder, not a file"]),
    (unreadable_case, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Permission denied"]),
    (misspelt_settings_key, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                             "Thread Configuration could not be loaded",
                             'missing key "thread_config"; the map runtime has: ', '"thread_confg"']),
    (misspelt_encoder_key, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                             "Renderer configuration could not be loaded",
                             'missing key "N_FRAMES"; the map runtime.encoding has: "enabled", "args", "N_FRAME"']),
    (misspelt_case_key, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Physical Properties could not be loaded",
                         'missing key "GasConstant"; the map physics has: "temperature", "GasConst", "gamma"']),
    (value_of_the_wrong_type, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "bad conversion",
                               "(gamma: 1.4.0 on line 6)"]),
    (unknown_renderer, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                        'runtime.rendering.renderer: "dirct" is not one of the accepted words '
                        "(DIRECT, EGL, GLFW, direct, egl, glfw)"]),
    (unknown_buffering, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                         'solver.buffering.mode: "double" is not one of the accepted words (compressed, full)']),
    (renderer_window_of_no_height, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                    "Renderer configuration could not be loaded. Reason: the window 64 x 0 "
                                    "(runtime.rendering.render_window.x, .y) has a side of zero pixels"]),
    (windows_differ, ["Dispatching failed: ", "render_window (60x32)", "runtime.rendering.render_window (64x32)"]),
    (shaders_not_found, ["Dispatching failed: ", "File Not Found: v.glsl"]),
    (lattice_beyond_memory, ["cudaErrorMemoryAllocation: the 40000 x 40000 lattice needs ", " bytes ",
                             "the largest 44800000448 bytes", "nothing was allocated"]),
    (lattice_beyond_any_single_array, ["cudaErrorMemoryAllocation: the 200000 x 200000 lattice needs ",
                                       "the largest 1120000000448 bytes"]),
    (normals_from_a_fifo, ["Boundary normals file '{root}/normals.bin' is not a regular file (it is a FIFO)"]),
    (gamma_of_one, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Physical Properties could not be loaded",
                    "physics.gamma = 1 is not above 1"]),
    (t_max_not_a_number, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "T_MAX could not be loaded",
                          "T_MAX = nan is not a finite number"]),
    (raster_limit_infinite, [LOAD_ERROR + ". In the case file {root}/case.yaml: ",
                             "Fields to rasterize could not be loaded", "fields_to_rasterize.density.max = inf"]),
    (key_given_twice, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "T_MAX is given twice, on lines 13 and 14"]),
    (negative_window, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                       "rendering.render_window.x = -5 is not a whole number from 0 to 4294967295"]),
    (lattice_wider_than_32_bits, [LOAD_ERROR + ". In the case file {root}/case.yaml: ",
                                  "simulation.domain.Nx = 4294967360 is not a whole number from 0 to 4294967295"]),
    (buffer_size_negative, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                            "solver.buffering.buffer_size = -1"]),
    (normal_not_finite, ["Boundary normals file '{root}/normals.bin': normal 0 (bytes 0 to 7) is (nan, 1), "
                         "not a finite offset"]),
    (mask_cell_of_unknown_kind, ["Boundary mask file '{root}/mask.bin': cell (0, 5) ",
                                 "is of kind 5, which no boundary rule knows"]),
    (two_fields_one_video, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Output files could not be loaded",
                            "fields_to_rasterize.density.output ('density.rgb') and fields_to_rasterize.pressure.output "
                            "('videos/../density.rgb') name one file, {root}/density.rgb"]),
    (video_is_a_snapshot, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Output files could not be loaded",
                           "fields_to_rasterize.pressure.output ('results/tube_2') is the snapshot file of the event "
                           "events.snap (output.path 'results/tube_' followed by its time, 2): both would write "
                           "{root}/results/tube_2"]),
    (video_is_a_folder, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Output files could not be loaded",
                         "fields_to_rasterize.pressure.output ('pdir') is the folder {root}/pdir, not a file"]),
    (video_linked_to_the_other_video_not_there_yet, [
        LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Output files could not be loaded",
        "fields_to_rasterize.density.output ('density.rgb') and fields_to_rasterize.pressure.output ('p.rgb') name "
        "one file, {root}/density.rgb"]),
    (snapshot_of_a_capture_event_at_a_timed_events_time, [
        LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Output files could not be loaded",
        "the events events.snap and capture_events.first both write the snapshot file {root}/results/tube_2"]),
    (snapshots_two_folders_under_a_file, [
        LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Output files could not be loaded",
        "the snapshot file of the event events.snap, 'plain/a/b/tube_2' (output.path followed by its time), lies "
        "under {root}/plain, which is a file, not a folder: the snapshots cannot be written there"]),
    (snapshots_in_a_folder_that_cannot_be_made, [
        LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Output files could not be loaded",
        "the snapshot file of the event events.snap, 'locked/results/tube_2' (output.path followed by its time), "
        "cannot be written: the folder {root}/locked is not writable (Permission denied)"]),
    (nul_in_the_snapshot_path, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "The file could not be loaded",
                                'output.path = "results/tube\\0hidden" holds a NUL character (\\0)']),
    (nul_in_a_video_output, [LOAD_ERROR + ". In the case file {root}/case.yaml: ",
                             'fields_to_rasterize.pressure.output = "p\\0.rgb" holds a NUL character']),
    (nul_byte_in_a_video_output, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "The file could not be loaded",
                                  "a NUL character (\\0) on line 21 at column 26, on the line of the key "
                                  "fields_to_rasterize.pressure.output: "]),
    (nul_byte_in_the_logging_folder, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                      "The file could not be loaded", "a NUL character (\\0) on line 15 at column 21, "
                                      "on the line of the key runtime.logging.logging_folder: "]),
    (logging_folder_of_a_long_name, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                     "Logging parameters could not be loaded. Reason: runtime.logging.logging_folder "
                                     "('{root}/logs/" + "L" * 300 + "/') holds a name of 300 bytes, longer than the "
                                     "255 bytes a file system takes for a name"]),
    (logging_folder_making_long_log_file_names, [
        LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
        "Logging parameters could not be loaded. Reason: runtime.logging.logging_folder ('{root}/logs/run_" +
        "r" * 240 + "') makes the log file {root}/logs/run_" + "r" * 240 + "PreprocessPipeline.log, a name of 266 "
        "bytes, longer than the 255 bytes a file system takes for a name"]),
    (logging_folder_of_a_long_path, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                     "Logging parameters could not be loaded. Reason: runtime.logging.logging_folder "
                                     "('{root}/" + ("n" * 200 + "/") * 20 + "') makes the log file ",
                                     "PreprocessPipeline.log, a path of {long_log_path} bytes as the run opens it",
                                     ", longer than the 4095 bytes the system takes for a path (4096 with its closing "
                                     "NUL)"]),
    (logging_folder_under_a_file, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                   "Logging parameters could not be loaded. Reason: runtime.logging.logging_folder "
                                   "('{root}/plain/logs/') lies under {root}/plain, which is a file, not a folder"]),
    (logging_folder_that_is_a_file, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                     "Logging parameters could not be loaded. Reason: runtime.logging.logging_folder "
                                     "('{root}/plain/') is the file {root}/plain, not a folder"]),
    (logging_folder_that_cannot_be_written, [
        LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
        "Logging parameters could not be loaded. Reason: runtime.logging.logging_folder ('{root}/locked/logs/') "
        "cannot be written: the folder {root}/locked is not writable (Permission denied)"]),
    (solver_log_under_a_file, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                               "Logging parameters could not be loaded. Reason: runtime.logging.solver_log "
                               "('{root}/plain/Solver.log') lies under {root}/plain, which is a file, not a folder: "
                               "the log file cannot be written there"]),
    (memory_log_of_a_long_name, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                 "Logging parameters could not be loaded. Reason: runtime.logging.memory_log "
                                 "('{root}/logs/" + "M" * 300 + ".log') holds a name of 304 bytes, longer than the 255 "
                                 "bytes a file system takes for a name"]),
    (solver_log_of_a_long_path, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                 "Logging parameters could not be loaded. Reason: runtime.logging.solver_log ('{root}/" +
                                 ("n" * 200 + "/") * 20 + "S" * 100 + ".log') is a path of {long_log_path_solver} bytes as "
                                 "the run opens it", ", longer than the 4095 bytes the system takes for a path (4096 with "
                                 "its closing NUL)"]),
    (memory_log_naming_a_folder, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                                  "Logging parameters could not be loaded. Reason: runtime.logging.memory_log "
                                  "('{root}/logs/') ends in '/': it names a folder, not a file"]),
    (memory_log_that_cannot_be_written, [
        LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
        "Logging parameters could not be loaded. Reason: runtime.logging.memory_log ('{root}/locked/logs/Memory.log') "
        "cannot be written: the folder {root}/locked is not writable (Permission denied)"]),
    (inflow_of_300_cells_per_step, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "v_inf_x could not be loaded",
                                    "v_inf_x = 300 is not below 3 in magnitude: it is a speed in lattice units "
                                    "(cells per step)"]),
    (event_at_a_fraction_of_a_microsecond, [LOAD_ERROR + ". In the case file {root}/case.yaml: ",
                                            "events.snap.time = 2.5 is not a whole number of microseconds from 0 to "
                                            "2147483647"]),
    (event_at_a_negative_time, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "Events could not be loaded",
                                "events.snap.time = -5 is before the run starts: an event's time is 0 us or later"]),
    (exit_at_a_negative_time, [LOAD_ERROR + ". In the case file {root}/case.yaml: ", "events.EXT.time = -5"]),
    (field_index_a_thousand, [LOAD_ERROR + ". In the settings file {root}/settings.yaml: ",
                              "commands.selected_field = 1000 is not a field index (-1 to 6)"]),
    (key_given_three_times, [LOAD_ERROR + ". In the case file {root}/case.yaml: ",
                             "T_MAX is given 3 times, on lines 13, 14 and 15: give it once"]),
    (raster_limit_hugely_negative, [LOAD_ERROR + ". In the case file {root}/case.yaml: ",
                                    "fields_to_rasterize.density.min = -1e+39 is outside the range a run holds"]),
    (mask_beyond_host_memory, ["Boundary mask file '{root}/mask.bin': its 524288 x 524288 cell words need "
                               "1099511627776 bytes (1099.5 GB) of host memory"]),
]


class FifoWriter:
    """Opens and closes the write end of the FIFOs in a folder until stopped,
    so that a reader blocked in open() gets an empty file instead of waiting
    forever."""

    def __init__(self, root):
        self.fifos = [p for p in root.iterdir() if p.is_fifo()]
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.done.wait(0.2):
            for fifo in self.fifos:
                try:
                    os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
                except OSError:
                    pass  # no reader

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()


# Rows whose refusal rests on mode bits, which root passes: they run with the
# mode bits holding for root too.
MODE_BITS = {unreadable_case, logging_folder_that_cannot_be_written, memory_log_that_cannot_be_written,
             snapshots_in_a_folder_that_cannot_be_made}


@pytest.mark.parametrize("mistake, expected", REFUSED, ids=[m.__name__ for m, _ in REFUSED])
def test_a_mistake_is_refused_naming_its_cause(run_files, tmp_path, mistake, expected):
    settings, case = mistake(tmp_path)
    with contextlib.ExitStack() as scope:
        if mistake in MODE_BITS:
            mode_bits = scope.enter_context(ModeBitsApply())
            if mode_bits.unavailable:
                pytest.skip("mode bits cannot be made to hold for root here: " + mode_bits.unavailable)
        with FifoWriter(tmp_path), pytest.raises(RuntimeError) as raised:
            solver.custom(settings, case, str(tmp_path))
    message = str(raised.value)
    at = 0
    for text in expected:
        text = text.format(root=tmp_path, long_log_path=len(str(tmp_path)) + 20 * 201 + 1 + 22,
                           long_log_path_solver=len(str(tmp_path)) + 20 * 201 + 1 + 104)
        found = message.find(text, at)
        assert found >= 0, f"{text!r} not in {message!r}"
        at = found + len(text)
    assert message.startswith(expected[0].format(root=tmp_path))
    if message.startswith(LOAD_ERROR):
        # The file once, and last the log that holds the load's lines.
        named = settings if " settings file " in expected[0] else case
        assert message.count(named) == 1, message
        assert message.endswith(f" (log: {tmp_path}/runtime.log)"), message


# Cases the run can go on with, but that end it other than the user meant.
# Each row: the events of a one-dimensional pulse case, and the warning.
WARNED = [
    ("  snap:\n    time: 40", 'No event named "EXT" under events (there are: snap): the run ends after '
                              "N_FRAMES = 5 frames (runtime.encoding.N_FRAMES of the settings), 5 steps"),
    ("  Ext:\n    time: 100", 'No event named "EXT" under events (there are: Ext): the run ends after N_FRAMES = 5'),
    ("  EXT:\n    time: 0", "The EXT event at 0 us comes before the end of the first frame"),
    ("  snap:\n    time: 40\n  late:\n    time: 500\n  EXT:\n    time: 100",
     "The event late at 500 us comes after the EXT event at 100 us, which ends the run at "),
]


@pytest.mark.parametrize("events, warning", WARNED, ids=["no-EXT", "misspelt-EXT", "EXT-at-0", "event-after-EXT"])
def test_a_run_that_ends_other_than_asked_is_warned_about_at_load(run_files, tmp_path, capfd, events, warning):
    settings, case = run_files.write(settings_1d(logs(tmp_path), n_frames=5), pulse_case(events=events))
    solver.custom(settings, case, str(tmp_path))
    out = capfd.readouterr().out
    assert "Warning: " + warning in out
    assert warning in (tmp_path / "logs" / "Events.log").read_text()


# Without either file the run has no obstacle: the mask's wall cell, which
# points at a normal, is not used without its normals file.
@pytest.mark.parametrize("missing", ["mask", "normals"])
def test_a_boundary_file_that_is_not_there_is_warned_about_and_the_run_goes_on(run_files, tmp_path, capfd, missing):
    case = obstacle_case(tmp_path, (1.0, 0.0))
    (tmp_path / f"{missing}.bin").unlink()
    settings, case = run_files.write(settings_2d(logs(tmp_path)), case)
    solver.custom(settings, case, str(tmp_path))
    out = capfd.readouterr().out
    key = "boundary" if missing == "mask" else "normals"
    warning = (f"The boundary {missing} file '{tmp_path / (missing + '.bin')}' (boundary_files.{key}) cannot be "
               "opened (No such file or directory): the run has no obstacle")
    assert "Warning: " + warning in out
    assert warning in (tmp_path / "logs" / "Events.log").read_text()


def test_a_case_whose_EXT_event_ends_the_run_gets_no_warning(run_files, tmp_path, capfd):
    settings, case = run_files.write(settings_1d(logs(tmp_path), n_frames=5), pulse_case(events="  EXT:\n    time: 3"))
    solver.custom(settings, case, str(tmp_path))
    out = capfd.readouterr().out
    assert "No event named" not in out and "EXT event at" not in out
